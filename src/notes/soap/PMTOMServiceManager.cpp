/*
 * Declares a SOAP storage interface as data: its operations, the object types they carry and one
 * enumeration. Loading the library runs the initializer at the end, which fills RemotableRegistry;
 * from then on the object classes can find their own definitions and the envelope code can create
 * them by name. Types refer to each other by name only, and those names are resolved when an
 * envelope is written or read. The option names are shared by the registered enumeration and the
 * ObjectFileSOAP accessors.
 */
#include "notes/soap/PMTOMServiceManager.h"

#include "notes/soap/PHTTPRIOServiceManager.h"

namespace orv::notes::soap::mtom {

namespace {

QString u(const char* s)
{
    return QString::fromLatin1(s);
}

// For members whose name in code and on the wire is the same; a member where they differ has to be
// spelled out as a MemberDef.
MemberDef m(const char* name, Kind k, const char* type = "")
{
    return {u(name), u(name), k, u(type)};
}

// Registers the pair Name2 / Name of one data-contract type.
template <class Dos, class Uno> void par(const char* wire, QList<MemberDef> members)
{
    // One definition is filled and registered twice, with only the class name and factory changed
    // in between. The wire name T_KEY_FILE gives the classes T_KEY_FILE2 and T_KEY_FILE, both
    // written as T_KEY_FILE. registerType takes its argument by value, so t still holds its
    // members for the second call.
    auto& r = RemotableRegistry::instance();
    TypeDef t;
    t.wireName = u(wire);
    t.nameSpace = dataContractNamespace();
    t.unit = u(kUnit);
    t.members = std::move(members);
    t.className = u(wire) + QLatin1Char('2');
    t.create = [] { return std::make_unique<Dos>(); };
    r.registerType(t);
    t.className = u(wire);
    t.create = [] { return std::make_unique<Uno>(); };
    r.registerType(t);
}

// For a type with a single class. Unlike the pairs, it belongs to the service namespace, so its
// members get a different prefix from those of the key and file types nested in it.
TypeDef objeto(const char* name, QList<MemberDef> members,
               std::function<std::unique_ptr<TRemotable>()> create)
{
    TypeDef t;
    t.className = u(name);
    t.wireName = u(name);
    t.nameSpace = serviceNamespace();
    t.unit = u(kUnit);
    t.members = std::move(members);
    t.create = std::move(create);
    return t;
}

// The order must match T_OPTIONS, because the enumerator's number is the index into this list:
// SaveToFile is 4 and finds "SaveToFile" at position 4. Inserting a name in only one of the two
// places would shift the options after it.
const QStringList& opciones()
{
    static const QStringList v = {u("SaveAll"),           u("SaveToData"), u("SaveToDataFile"),
                                  u("SaveToDataService"), u("SaveToFile"), u("SaveToFileService"),
                                  u("SaveToService")};
    return v;
}

} // namespace

QString serviceNamespace()
{
    return QStringLiteral("Tessaline.MTOM.Documentation");
}

QString dataContractNamespace()
{
    return QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");
}

// The member is stored as its wire text. An unset or unknown text gives -1 from indexOf, which
// qMax turns into 0, so both read as SaveAll; specified("OptionsFile") tells an unset member from
// a real SaveAll.
T_OPTIONS ObjectFileSOAP::OptionsFile() const
{
    return T_OPTIONS(qMax(0, opciones().indexOf(value(QStringLiteral("OptionsFile")).toString())));
}

// Stores the name rather than the number, so a value set here and one read from an envelope have
// the same form. The value must be a declared enumerator, since at() does no fallback.
void ObjectFileSOAP::setOptionsFile(T_OPTIONS v)
{
    setValue(QStringLiteral("OptionsFile"), opciones().at(int(v)));
}

const InterfaceDef& IMTOMServiceManager()
{
    static const InterfaceDef def = [] {
        InterfaceDef d;
        d.name = QStringLiteral("IMTOMServiceManager");
        d.unit = u(kUnit);
        d.nameSpace = serviceNamespace();
        d.soapActionPattern =
            QStringLiteral("Tessaline.MTOM.Documentation/IMTOMServiceManager/%operationName%");
        auto salida = [](const char* op) {
            return ParamDef{u(op) + QStringLiteral("Result"), Kind::Object, u("T_SALIDA"), false,
                            true};
        };
        auto bytes = [](const char* op) {
            return ParamDef{u(op) + QStringLiteral("Result"), Kind::Bytes, {}, false, false};
        };
        // The element is called P_KEY_FILE whichever key type it carries: GetFileNameFromGuidW
        // sends a T_KEY_HEADER_ATACHMENT under that name.
        auto llave = [](const char* type) {
            return QList<ParamDef>{{u("P_KEY_FILE"), Kind::Object, u(type), false, true}};
        };
        const QList<ParamDef> archivo = {{u("P_ObjectFileSOAP"), Kind::Bytes, {}, false, false}};
        // Operations are found by name, but their parameters are matched to the arguments by
        // position, so the order inside each parameter list matters. The two operations without a
        // result pass one object called "parameters" both ways; its returned state arrives in the
        // answer's inOut object.
        d.operations = {
            {u("LoadFileOnNativeStorage"),
             {{u("parameters"), Kind::Object, u("ObjectFileMTOM"), true, false}},
             std::nullopt},
            {u("LoadFileOnNativeStorageMirabel"), archivo,
             salida("LoadFileOnNativeStorageMirabel")},
            {u("MigrateFileOnNativeStorage"), archivo, salida("MigrateFileOnNativeStorage")},
            {u("ViewListOfAttachments"), {}, salida("ViewListOfAttachments")},
            {u("GetFileFromNativeStorage"), {}, bytes("GetFileFromNativeStorage")},
            {u("DropFileOnNativeStorage"), {}, salida("DropFileOnNativeStorage")},
            {u("DropAllFilesOnNativeStorage"), {}, salida("DropAllFilesOnNativeStorage")},
            {u("CreateItemsAppSettings"), {}, salida("CreateItemsAppSettings")},
            {u("SetDBConnectionAppSettings"),
             {{u("CONN"), Kind::String, {}, false, false},
              {u("PROVIDER"), Kind::String, {}, false, false}},
             salida("SetDBConnectionAppSettings")},
            {u("SetImpersonationAppSettings"),
             {{u("USER"), Kind::String, {}, false, false},
              {u("PASSWORD"), Kind::String, {}, false, false},
              {u("DOMAIN"), Kind::String, {}, false, false}},
             salida("SetImpersonationAppSettings")},
            {u("IsServiceOnline"), {}, salida("IsServiceOnline")},
            {u("LoadFileInServer"),
             {{u("parameters"), Kind::Object, u("ObjectFileSOAP"), true, false}},
             std::nullopt},
            {u("GetFileUploadFromDataBase"), {}, bytes("GetFileUploadFromDataBase")},
            {u("DeleteFileOnDataBase"), {}, salida("DeleteFileOnDataBase")},
            {u("DeleteAllFileOnDataBase"), {}, salida("DeleteAllFileOnDataBase")},
            {u("GetFileNameFromDataBase"), {}, salida("GetFileNameFromDataBase")},
            {u("GetFileNameFromGuidW"), llave("T_KEY_HEADER_ATACHMENT"),
             salida("GetFileNameFromGuidW")},
            {u("GetFileNameFromDataBaseW"), llave("T_KEY_FILE"),
             salida("GetFileNameFromDataBaseW")},
            {u("GetFileUploadFromDataBaseW"), llave("T_KEY_FILE"),
             bytes("GetFileUploadFromDataBaseW")},
            {u("DeleteFileOnDataBaseW"), llave("T_KEY_FILE"), salida("DeleteFileOnDataBaseW")},
            {u("DropFileOnNativeStorageW"), llave("T_KEY_DETAIL_ATACHMENT"),
             salida("DropFileOnNativeStorageW")},
            {u("GetFileFromNativeStorageW"), llave("T_KEY_DETAIL_ATACHMENT"),
             bytes("GetFileFromNativeStorageW")},
            {u("GetFileFromStorageGUID"), llave("T_KEY_HEADER_ATACHMENT"),
             bytes("GetFileFromStorageGUID")},
            {u("ViewListOfAttachmentsW"), llave("T_KEY_HEADER_ATACHMENT"),
             salida("ViewListOfAttachmentsW")},
        };
        return d;
    }();
    return def;
}

void registrar()
{
    auto& r = RemotableRegistry::instance();
    r.registerInterface(IMTOMServiceManager());
    // Its member types are registered further down. That works because only their names are stored
    // here; they are looked up when an object is read.
    r.registerType(
        objeto("ObjectFileMTOM",
               {m("InfoFile", Kind::Object, "T_FILE_DATABASE"),
                m("InfoMessage", Kind::Object, "T_SALIDA"), m("ObjectFile", Kind::Bytes)},
               [] { return std::make_unique<ObjectFileMTOM>(); }));
    par<T_KEY_HEADER_ATACHMENT2, T_KEY_HEADER_ATACHMENT>(
        "T_KEY_HEADER_ATACHMENT", {m("EMPRESA", Kind::Int32), m("GUID", Kind::String)});
    par<T_KEY_FILE2, T_KEY_FILE>(
        "T_KEY_FILE", {m("CODIGO_EMPLEADO", Kind::Int32), m("CODIGO_EMPRESA", Kind::Int32),
                       m("CODIGO_PROGRAMA", Kind::String), m("IDFLUJO", Kind::Int32),
                       m("REGISTRO", Kind::Int32)});
    par<T_KEY_DETAIL_ATACHMENT2, T_KEY_DETAIL_ATACHMENT>(
        "T_KEY_DETAIL_ATACHMENT",
        {m("DETAIL", Kind::Int32), m("EMPRESA", Kind::Int32), m("HEADER", Kind::Int32)});
    par<T_SALIDA2, T_SALIDA>(
        "T_SALIDA", {m("CODIGO_SALIDA", Kind::Int32), m("DESCRIPCION_SALIDA", Kind::String)});
    // FILE is already a name in the C library, so the member is FILE_ in code and FILE on the
    // wire. Lookups accept either spelling.
    par<T_FILE_DATABASE2, T_FILE_DATABASE>(
        "T_FILE_DATABASE",
        {m("EMPRESA", Kind::Int32), MemberDef{u("FILE_"), u("FILE"), Kind::String, {}},
         m("GUID", Kind::String), m("LLAVE", Kind::String), m("PROGRAMA", Kind::String),
         m("TABLA", Kind::String), m("Tipo", Kind::Int32)});
    // With the names registered, an enumeration value given as a number can be written as text: 1
    // becomes "SaveToData".
    r.registerEnum({u("T_OPTIONS"), dataContractNamespace(), opciones()});
    r.registerType(objeto("ObjectFileSOAP",
                          {m("InfoFile", Kind::Object, "T_INFO_FILE"),
                           m("InfoMessage", Kind::Object, "T_SALIDA"), m("ObjectFile", Kind::Bytes),
                           m("OptionsFile", Kind::Enum, "T_OPTIONS")},
                          [] { return std::make_unique<ObjectFileSOAP>(); }));
    // IDENTIFICACION_EMPLEADO is the one 64-bit member here. The two FECHA members are strings, so
    // their text is carried without any date conversion.
    par<T_INFO_FILE2, T_INFO_FILE>(
        "T_INFO_FILE",
        {m("CODIGO_EMPRESA", Kind::Int32), m("CODIGO_MODULO", Kind::String),
         m("CODIGO_PROGRAMA", Kind::String), m("EXTENSION", Kind::String),
         m("FECHA_DIGITALIZACION", Kind::String), m("FECHA_PRODUCCION", Kind::String),
         m("IDENTIFICACION_EMPLEADO", Kind::Int64), m("IP", Kind::String),
         m("MAQUINA", Kind::String), m("NOMBRE_ARCHIVO", Kind::String),
         m("NOMBRE_PRESENTACION", Kind::String), m("NUMERO_FOLIOS", Kind::Int32),
         m("REGISTRO", Kind::Int32), m("TIPO_DOCUMENTO", Kind::Int32), m("USUARIO", Kind::String)});
}

namespace {

// The declarations are registered once, when the library is loaded: first the integration
// interface, then the storage interface and its types.
const bool kRegistrado = [] {
    // This runs during static initialization, possibly before globals of other source files exist.
    // It works because the registry and the interface descriptions are function-local statics,
    // built on first use. The order also counts: T_SALIDA is registered by both units, and a
    // lookup without a unit returns the one entered first, here the integration interface's.
    httprio::registrar();
    registrar();
    return true;
}();

} // namespace

} // namespace orv::notes::soap::mtom
