// The document service's declarations: what is registered at load, and the envelopes written
// and read, checked against fixed texts.
#include "notes/soap/PHTTPRIOServiceManager.h"
#include "notes/soap/PMTOMServiceManager.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace orv::notes::soap {
namespace {

// Checks the SOAP declarations of two services and the XML written and read from them, without any
// network. Declarations register themselves as the program loads, and the first tests compare that
// registry and the operation tables with fixed lists. writeRequest then turns an interface, an
// operation name and arguments into an envelope compared as exact text, and readResponse turns
// fixed answers back into objects or plain values. This constant is the namespace of the data
// members, kept apart from each service's own namespace.
const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");

// The ns text is pasted straight after the soap declaration, so it must bring its own leading
// space. In the expected texts ns1 is the service's namespace and ns2, declared only when data
// members are written, is kDc.
QString envelope(const QString& ns, const QString& body)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"") +
           ns + QStringLiteral("><soap:Body>") + body +
           QStringLiteral("</soap:Body></soap:Envelope>");
}

// Nothing in the test registers anything, so the list is what loading the program left behind.
// Entries read "type class=wire name". The T_SALIDA pair appears twice because each unit registers
// its own, and the exact comparison also catches a repeated or moved entry.
TEST(DocumentService, IsRegisteredOnceAtLoadInItsOrder)
{
    EXPECT_EQ(
        RemotableRegistry::instance().order(),
        (QStringList{
            "interface IHTTPRIOServiceManager", "type T_SALIDA2=T_SALIDA", "type T_SALIDA=T_SALIDA",
            "interface IMTOMServiceManager", "type ObjectFileMTOM=ObjectFileMTOM",
            "type T_KEY_HEADER_ATACHMENT2=T_KEY_HEADER_ATACHMENT",
            "type T_KEY_HEADER_ATACHMENT=T_KEY_HEADER_ATACHMENT", "type T_KEY_FILE2=T_KEY_FILE",
            "type T_KEY_FILE=T_KEY_FILE", "type T_KEY_DETAIL_ATACHMENT2=T_KEY_DETAIL_ATACHMENT",
            "type T_KEY_DETAIL_ATACHMENT=T_KEY_DETAIL_ATACHMENT", "type T_SALIDA2=T_SALIDA",
            "type T_SALIDA=T_SALIDA", "type T_FILE_DATABASE2=T_FILE_DATABASE",
            "type T_FILE_DATABASE=T_FILE_DATABASE", "enum T_OPTIONS",
            "type ObjectFileSOAP=ObjectFileSOAP", "type T_INFO_FILE2=T_INFO_FILE",
            "type T_INFO_FILE=T_INFO_FILE"}));
}

// The position of an operation in the list is part of the contract, so the first, the twelfth and
// the last names are pinned along with the count. Inserting an operation in the middle shifts the
// later ones and fails here.
TEST(DocumentService, InterfacesListTheirOperationsInSlotOrder)
{
    QStringList mtom;
    for (const OperationDef& o : mtom::IMTOMServiceManager().operations)
        mtom << o.name;
    EXPECT_EQ(mtom.size(), 24);
    EXPECT_EQ(mtom.first(), "LoadFileOnNativeStorage");
    EXPECT_EQ(mtom.at(11), "LoadFileInServer");
    EXPECT_EQ(mtom.last(), "ViewListOfAttachmentsW");
    QStringList http;
    for (const OperationDef& o : httprio::IHTTPRIOServiceManager().operations)
        http << o.name;
    EXPECT_EQ(http, (QStringList{"DeleteFileByKey", "GetFileNameByKey", "GetFileUploadByKey",
                                 "LoadInIntegrationServer", "GetInterfaceInstalledOnServer",
                                 "GetURLDocumentViewerOnServer"}));
    // The action is the service namespace, the interface name and the operation name joined by
    // slashes.
    EXPECT_EQ(mtom::IMTOMServiceManager().soapAction("IsServiceOnline"),
              "Tessaline.MTOM.Documentation/IMTOMServiceManager/IsServiceOnline");
    EXPECT_EQ(httprio::IHTTPRIOServiceManager().soapAction("GetFileUploadByKey"),
              "Tessaline.HTTPRIO.Documentation/IHTTPRIOServiceManager/GetFileUploadByKey");
    // The result element is named after the operation with "Result" appended, which is the element
    // the reader looks for in an answer.
    EXPECT_EQ(mtom::IMTOMServiceManager().operation("GetFileFromStorageGUID")->result->name,
              "GetFileFromStorageGUIDResult");
    // Each unit has its own T_SALIDA pair with the same members.
    mtom::T_SALIDA a;
    // The two classes are distinct C++ types that share a wire name, so the unit is what tells
    // their definitions apart.
    httprio::T_SALIDA b;
    EXPECT_EQ(a.typeDef().unit, "PMTOMServiceManager");
    EXPECT_EQ(b.typeDef().unit, "PHTTPRIOServiceManager");
    EXPECT_EQ(a.typeDef().wireName, b.typeDef().wireName);
    EXPECT_EQ(a.typeDef().members.size(), b.typeDef().members.size());
}

// A setter marks its member as specified, and only marked members reach the XML. CODIGO_EMPLEADO
// is never set and is therefore left out, while REGISTRO is written although its value is 0.
TEST(DocumentService, OnlySpecifiedMembersAreWrittenInTheDataContractNamespace)
{
    mtom::T_KEY_FILE key;
    key.setCODIGO_EMPRESA(1);
    key.setREGISTRO(0); // zero is a value too once it is set
    key.setCODIGO_PROGRAMA("QBeNives");
    EXPECT_FALSE(key.specified("CODIGO_EMPLEADO"));
    // An object argument is passed as an empty value plus a pointer. The members come out in an
    // order of their own, not that of the setter calls: REGISTRO was set second but is written
    // last.
    EXPECT_EQ(QString::fromUtf8(writeRequest(mtom::IMTOMServiceManager(),
                                             "GetFileNameFromDataBaseW", {{{}, &key}})),
              envelope(" xmlns:ns1=\"Tessaline.MTOM.Documentation\" xmlns:ns2=\"" + kDc + "\"",
                       "<ns1:GetFileNameFromDataBaseW><ns2:P_KEY_FILE>"
                       "<ns2:CODIGO_EMPRESA>1</ns2:CODIGO_EMPRESA>"
                       "<ns2:CODIGO_PROGRAMA>QBeNives</ns2:CODIGO_PROGRAMA>"
                       "<ns2:REGISTRO>0</ns2:REGISTRO>"
                       "</ns2:P_KEY_FILE></ns1:GetFileNameFromDataBaseW>"));
}

TEST(DocumentService, PlainParametersAreUnqualifiedAndEscaped)
{
    // Arguments are matched to parameters by position. Their elements carry no prefix, and ns2 is
    // not declared because no data member is written.
    EXPECT_EQ(
        QString::fromUtf8(writeRequest(mtom::IMTOMServiceManager(), "SetImpersonationAppSettings",
                                       {{"orv"}, {"a<b&\"c\""}, {"DOM"}})),
        envelope(" xmlns:ns1=\"Tessaline.MTOM.Documentation\"",
                 "<ns1:SetImpersonationAppSettings><USER>orv</USER>"
                 "<PASSWORD>a&lt;b&amp;&quot;c&quot;</PASSWORD><DOMAIN>DOM</DOMAIN>"
                 "</ns1:SetImpersonationAppSettings>"));
    // The length is given explicitly because the literal starts with a zero byte, which would
    // otherwise end it. Bytes travel as base64: 00 FF 10 splits into the six-bit groups 0, 15, 60
    // and 16, which are A, P, 8 and Q.
    EXPECT_EQ(
        QString::fromUtf8(writeRequest(httprio::IHTTPRIOServiceManager(), "LoadInIntegrationServer",
                                       {{QByteArray("\x00\xff\x10", 3)}})),
        envelope(" xmlns:ns1=\"Tessaline.HTTPRIO.Documentation\"",
                 "<ns1:LoadInIntegrationServer><P_ObjectFileSOAP>AP8Q</P_ObjectFileSOAP>"
                 "</ns1:LoadInIntegrationServer>"));
    // An argument too many and an unknown operation name both raise before any envelope is
    // answered.
    EXPECT_THROW(writeRequest(mtom::IMTOMServiceManager(), "IsServiceOnline", {{"x"}}), Exception);
    EXPECT_THROW(writeRequest(mtom::IMTOMServiceManager(), "NoExiste", {}), Exception);
}

// Three levels use three rules: the parameter element has no prefix, the members of the file
// object use the service's namespace, and the members of the nested record use the data namespace.
TEST(DocumentService, NestedObjectsAreWrittenWithTheirOwnNamespace)
{
    mtom::ObjectFileSOAP f;
    auto info = std::make_unique<mtom::T_INFO_FILE>();
    info->setNOMBRE_ARCHIVO("acta.pdf");
    // The value does not fit in 32 bits, so it shows that the member is kept and written as a
    // 64-bit number.
    info->setIDENTIFICACION_EMPLEADO(9876543210LL);
    // The file object takes over the record, and info is empty after the move.
    f.setInfoFile(std::move(info));
    // The three bytes of "PDF" become the four base64 characters UERG in the expected text, and
    // the enumeration value is written by its name.
    f.setObjectFile("PDF");
    f.setOptionsFile(mtom::T_OPTIONS::SaveToService);
    EXPECT_EQ(f.OptionsFile(), mtom::T_OPTIONS::SaveToService);
    EXPECT_EQ(
        QString::fromUtf8(
            writeRequest(mtom::IMTOMServiceManager(), "LoadFileInServer", {{{}, &f}})),
        envelope(
            " xmlns:ns1=\"Tessaline.MTOM.Documentation\" xmlns:ns2=\"" + kDc + "\"",
            "<ns1:LoadFileInServer><parameters>"
            "<ns1:InfoFile><ns2:IDENTIFICACION_EMPLEADO>9876543210</ns2:IDENTIFICACION_EMPLEADO>"
            "<ns2:NOMBRE_ARCHIVO>acta.pdf</ns2:NOMBRE_ARCHIVO></ns1:InfoFile>"
            "<ns1:ObjectFile>UERG</ns1:ObjectFile>"
            "<ns1:OptionsFile>SaveToService</ns1:OptionsFile>"
            "</parameters></ns1:LoadFileInServer>"));

    mtom::ObjectFileMTOM m;
    auto db = std::make_unique<mtom::T_FILE_DATABASE>();
    // The trailing underscore belongs to the C++ name only: the element is written as FILE.
    // Backslashes need no escaping in XML.
    db->setFILE_("c:\\docs\\a.pdf");
    m.setInfoFile(std::move(db));
    const QString xml = QString::fromUtf8(
        writeRequest(mtom::IMTOMServiceManager(), "LoadFileOnNativeStorage", {{{}, &m}}));
    EXPECT_TRUE(xml.contains("<ns1:InfoFile><ns2:FILE>c:\\docs\\a.pdf</ns2:FILE></ns1:InfoFile>"))
        << xml.toStdString();
}

TEST(DocumentService, AnswersAreReadBack)
{
    const auto& itf = mtom::IMTOMServiceManager();
    // The answer uses other prefixes than the writer does, so elements must be recognised without
    // relying on them. The unknown OTRO member is skipped, and the character reference 237 is read
    // as í.
    const QByteArray salida =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<IsServiceOnlineResponse xmlns=\"Tessaline.MTOM.Documentation\">"
        "<IsServiceOnlineResult xmlns:a=\"" +
        kDc.toUtf8() +
        "\"><a:CODIGO_SALIDA>0</a:CODIGO_SALIDA>"
        "<a:DESCRIPCION_SALIDA>En l&#237;nea</a:DESCRIPCION_SALIDA><a:OTRO>x</a:OTRO>"
        "</IsServiceOnlineResult></IsServiceOnlineResponse></s:Body></s:Envelope>";
    Answer a = readResponse(itf, "IsServiceOnline", salida);
    // An Answer holds its object through a base type, so the cast also proves that the declared
    // result class was created.
    auto* r = dynamic_cast<mtom::T_SALIDA*>(a.object.get());
    ASSERT_NE(r, nullptr);
    // A zero that arrived counts as specified, the mirror of the writing rule.
    EXPECT_TRUE(r->specified("CODIGO_SALIDA"));
    EXPECT_EQ(r->CODIGO_SALIDA(), 0);
    EXPECT_EQ(r->DESCRIPCION_SALIDA(), QString::fromUtf8("En línea"));

    // Twelve base64 characters with two padding signs decode to seven bytes, "PDF-1.4", handed
    // over as a plain value instead of an object.
    const QByteArray bytes =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<GetFileFromStorageGUIDResponse xmlns=\"Tessaline.MTOM.Documentation\">"
        "<GetFileFromStorageGUIDResult>UERGLTEuNA==</GetFileFromStorageGUIDResult>"
        "</GetFileFromStorageGUIDResponse></s:Body></s:Envelope>";
    EXPECT_EQ(readResponse(itf, "GetFileFromStorageGUID", bytes).value.toByteArray(), "PDF-1.4");

    // This operation returns its own parameter filled in, so the result arrives in inOut rather
    // than in object. The members here inherit the service's default namespace instead of kDc and
    // are still read.
    const QByteArray inOut =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<LoadFileOnNativeStorageResponse xmlns=\"Tessaline.MTOM.Documentation\"><parameters>"
        "<InfoMessage><CODIGO_SALIDA>1</CODIGO_SALIDA><DESCRIPCION_SALIDA>Sin espacio"
        "</DESCRIPCION_SALIDA></InfoMessage></parameters></LoadFileOnNativeStorageResponse>"
        "</s:Body></s:Envelope>";
    Answer b = readResponse(itf, "LoadFileOnNativeStorage", inOut);
    auto* filled = dynamic_cast<mtom::ObjectFileMTOM*>(b.inOut.get());
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->InfoMessage(), nullptr);
    EXPECT_EQ(filled->InfoMessage()->CODIGO_SALIDA(), 1);
    // What the answer does not mention stays unset: a null pointer for a nested object, not
    // specified for a plain member.
    EXPECT_EQ(filled->InfoFile(), nullptr);
    EXPECT_FALSE(filled->specified("ObjectFile"));

    const QByteArray numero =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<GetInterfaceInstalledOnServerResponse xmlns=\"Tessaline.HTTPRIO.Documentation\">"
        "<GetInterfaceInstalledOnServerResult>3</GetInterfaceInstalledOnServerResult>"
        "</GetInterfaceInstalledOnServerResponse></s:Body></s:Envelope>";
    EXPECT_EQ(
        readResponse(httprio::IHTTPRIOServiceManager(), "GetInterfaceInstalledOnServer", numero)
            .value.toInt(),
        3);
}

// A fault becomes an exception carrying the server's faultstring as its message, so the caller
// sees the server's own words.
TEST(DocumentService, FaultsAndMalformedAnswersRaise)
{
    const auto& itf = mtom::IMTOMServiceManager();
    const QByteArray fault =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Client</faultcode><faultstring>Llave no encontrada</faultstring>"
        "</s:Fault></s:Body></s:Envelope>";
    try {
        readResponse(itf, "IsServiceOnline", fault);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Llave no encontrada");
    }
    // The three inputs fail at different depths: text that is not XML, XML that is not an
    // envelope, and an envelope whose body answers another operation.
    for (const QByteArray& malo :
         {QByteArray("no es xml"), QByteArray("<a/>"),
          QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                     "<s:Body><OtraResponse/></s:Body></s:Envelope>")})
        EXPECT_THROW(readResponse(itf, "IsServiceOnline", malo), Exception) << malo.constData();
}

} // namespace
} // namespace orv::notes::soap
