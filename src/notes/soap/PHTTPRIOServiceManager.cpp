/*
 * Describes a SOAP interface and its result type as plain data and enters them in
 * RemotableRegistry, where the generic envelope code finds them by name. The interface description
 * is built once on first use; registrar adds it together with the two result classes, which differ
 * only in class name and factory.
 */
#include "notes/soap/PHTTPRIOServiceManager.h"

#include "notes/soap/PMTOMServiceManager.h"

namespace orv::notes::soap::httprio {

namespace {

QString u(const char* s)
{
    return QString::fromLatin1(s);
}

// Fills in what both result classes share. The caller must still set create, because the envelope
// reader refuses a type without a factory.
TypeDef salida(const char* className)
{
    TypeDef t;
    t.className = u(className);
    t.wireName = QStringLiteral("T_SALIDA");
    t.nameSpace = mtom::dataContractNamespace();
    t.unit = u(kUnit);
    t.members = {{u("CODIGO_SALIDA"), u("CODIGO_SALIDA"), Kind::Int32, {}},
                 {u("DESCRIPCION_SALIDA"), u("DESCRIPCION_SALIDA"), Kind::String, {}}};
    return t;
}

} // namespace

const InterfaceDef& IHTTPRIOServiceManager()
{
    static const InterfaceDef def = [] {
        InterfaceDef d;
        d.name = QStringLiteral("IHTTPRIOServiceManager");
        d.unit = u(kUnit);
        d.nameSpace = QStringLiteral("Tessaline.HTTPRIO.Documentation");
        d.soapActionPattern = QStringLiteral(
            "Tessaline.HTTPRIO.Documentation/IHTTPRIOServiceManager/%operationName%");
        // The name follows the rule the reader applies: DeleteFileByKey answers in
        // DeleteFileByKeyResult. Only object results carry the last flag and a type name.
        auto resultado = [](const char* op, Kind k, const char* type = "") {
            return ParamDef{u(op) + QStringLiteral("Result"), k, u(type), false, k == Kind::Object};
        };
        d.operations = {
            {u("DeleteFileByKey"), {}, resultado("DeleteFileByKey", Kind::Object, "T_SALIDA")},
            {u("GetFileNameByKey"), {}, resultado("GetFileNameByKey", Kind::Object, "T_SALIDA")},
            {u("GetFileUploadByKey"), {}, resultado("GetFileUploadByKey", Kind::Bytes)},
            {u("LoadInIntegrationServer"),
             {{u("P_ObjectFileSOAP"), Kind::Bytes, {}, false, false}},
             resultado("LoadInIntegrationServer", Kind::Object, "T_SALIDA")},
            {u("GetInterfaceInstalledOnServer"),
             {},
             resultado("GetInterfaceInstalledOnServer", Kind::Int32)},
            {u("GetURLDocumentViewerOnServer"),
             {},
             resultado("GetURLDocumentViewerOnServer", Kind::Object, "T_SALIDA")},
        };
        return d;
    }();
    return def;
}

// The registry appends without looking for duplicates, so a second call would enter everything
// twice.
void registrar()
{
    auto& r = RemotableRegistry::instance();
    r.registerInterface(IHTTPRIOServiceManager());
    TypeDef dos = salida("T_SALIDA2");
    dos.create = [] { return std::make_unique<T_SALIDA2>(); };
    r.registerType(dos);
    TypeDef uno = salida("T_SALIDA");
    uno.create = [] { return std::make_unique<T_SALIDA>(); };
    r.registerType(uno);
}

} // namespace orv::notes::soap::httprio
