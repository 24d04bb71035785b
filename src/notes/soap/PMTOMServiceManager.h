#pragma once

#include "notes/soap/RemotableMembers.h"

/// The client declarations of the document service's storage interface IMTOMServiceManager and
/// its data types. Nothing in the module calls it; the declarations are registered when the
/// library loads and can write and read its envelopes.
namespace orv::notes::soap::mtom {

inline constexpr const char* kUnit = "PMTOMServiceManager";
/// The namespaces of the service.
QString serviceNamespace();      // "Tessaline.MTOM.Documentation"
QString dataContractNamespace(); // ".../2004/07/MTOMServiceManager"

enum class T_OPTIONS
{
    SaveAll,
    SaveToData,
    SaveToDataFile,
    SaveToDataService,
    SaveToFile,
    SaveToFileService,
    SaveToService
};

ORV_SOAP_PAIR_BEGIN(T_SALIDA, kUnit)
ORV_SOAP_INT(CODIGO_SALIDA)
ORV_SOAP_STRING(DESCRIPCION_SALIDA)
ORV_SOAP_PAIR_END(T_SALIDA, kUnit)

ORV_SOAP_PAIR_BEGIN(T_KEY_HEADER_ATACHMENT, kUnit)
ORV_SOAP_INT(EMPRESA)
ORV_SOAP_STRING(GUID)
ORV_SOAP_PAIR_END(T_KEY_HEADER_ATACHMENT, kUnit)

ORV_SOAP_PAIR_BEGIN(T_KEY_FILE, kUnit)
ORV_SOAP_INT(CODIGO_EMPLEADO)
ORV_SOAP_INT(CODIGO_EMPRESA)
ORV_SOAP_STRING(CODIGO_PROGRAMA)
ORV_SOAP_INT(IDFLUJO)
ORV_SOAP_INT(REGISTRO)
ORV_SOAP_PAIR_END(T_KEY_FILE, kUnit)

ORV_SOAP_PAIR_BEGIN(T_KEY_DETAIL_ATACHMENT, kUnit)
ORV_SOAP_INT(DETAIL)
ORV_SOAP_INT(EMPRESA)
ORV_SOAP_INT(HEADER)
ORV_SOAP_PAIR_END(T_KEY_DETAIL_ATACHMENT, kUnit)

ORV_SOAP_PAIR_BEGIN(T_FILE_DATABASE, kUnit)
ORV_SOAP_INT(EMPRESA)
ORV_SOAP_STRING(FILE_) // "FILE" on the wire
ORV_SOAP_STRING(GUID)
ORV_SOAP_STRING(LLAVE)
ORV_SOAP_STRING(PROGRAMA)
ORV_SOAP_STRING(TABLA)
ORV_SOAP_INT(Tipo)
ORV_SOAP_PAIR_END(T_FILE_DATABASE, kUnit)

ORV_SOAP_PAIR_BEGIN(T_INFO_FILE, kUnit)
ORV_SOAP_INT(CODIGO_EMPRESA)
ORV_SOAP_STRING(CODIGO_MODULO)
ORV_SOAP_STRING(CODIGO_PROGRAMA)
ORV_SOAP_STRING(EXTENSION)
ORV_SOAP_STRING(FECHA_DIGITALIZACION)
ORV_SOAP_STRING(FECHA_PRODUCCION)
ORV_SOAP_INT64(IDENTIFICACION_EMPLEADO)
ORV_SOAP_STRING(IP)
ORV_SOAP_STRING(MAQUINA)
ORV_SOAP_STRING(NOMBRE_ARCHIVO)
ORV_SOAP_STRING(NOMBRE_PRESENTACION)
ORV_SOAP_INT(NUMERO_FOLIOS)
ORV_SOAP_INT(REGISTRO)
ORV_SOAP_INT(TIPO_DOCUMENTO)
ORV_SOAP_STRING(USUARIO)
ORV_SOAP_PAIR_END(T_INFO_FILE, kUnit)

class ObjectFileMTOM final : public TRemotable
{
public:
    ObjectFileMTOM() : TRemotable(RemotableRegistry::instance().typeByClass("ObjectFileMTOM")) {}
    ORV_SOAP_OBJECT(InfoFile, T_FILE_DATABASE2)
    ORV_SOAP_OBJECT(InfoMessage, T_SALIDA2)
    ORV_SOAP_BYTES(ObjectFile)
};

class ObjectFileSOAP final : public TRemotable
{
public:
    ObjectFileSOAP() : TRemotable(RemotableRegistry::instance().typeByClass("ObjectFileSOAP")) {}
    ORV_SOAP_OBJECT(InfoFile, T_INFO_FILE2)
    ORV_SOAP_OBJECT(InfoMessage, T_SALIDA2)
    ORV_SOAP_BYTES(ObjectFile)
    T_OPTIONS OptionsFile() const;
    void setOptionsFile(T_OPTIONS v);
};

/// The interface as registered.
const InterfaceDef& IMTOMServiceManager();

/// Registers the interface and, in order, ObjectFileMTOM, the key, result and file types,
/// T_OPTIONS, ObjectFileSOAP and T_INFO_FILE (once).
void registrar();

} // namespace orv::notes::soap::mtom
