// Who may read and change each user's notes (with their files and mail details) and the saved
// graphs, merges and reports, proven through the gRPC API on loopback: another user's client
// that skips or forges a step changes nothing it may not and is answered nothing it may not
// read, on SQLite and PostgreSQL.
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <functional>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::Exception;
using orv::transport::ApplyResult;
using orv::transport::AppServerApi;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldDesc;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::UpdateKind;

namespace {

const QString kForm = QStringLiteral("FrmBeNives");
const QString kProgram = QStringLiteral("QBeNives");

// A change log of one table: its fields (the keys marked) and rows.
Delta changeLog(const char* table, const QList<FieldDesc>& fields, const QList<DeltaRow>& rows)
{
    Delta d;
    d.tableName = QString::fromLatin1(table);
    d.fields = fields;
    d.rows = rows;
    return d;
}

FieldDesc key(const char* name, FieldType type, int size = 0)
{
    return {QString::fromLatin1(name), type, size, true, true};
}

FieldDesc col(const char* name, FieldType type, int size = 0)
{
    return {QString::fromLatin1(name), type, size};
}

DeltaRow insertRow(const QVariantList& values)
{
    return {UpdateKind::Insert, {}, values, {}};
}

DeltaRow deleteRow(const QVariantList& values)
{
    return {UpdateKind::Delete, values, {}, {}};
}

DeltaRow modifyRow(const QVariantList& before, const QVariantList& after)
{
    return {UpdateKind::Modify, before, after, {}};
}

QVariantList with(QVariantList values, int i, const QVariant& v)
{
    values[i] = v;
    return values;
}

// GN_NOTAS: form, number, author, kind, alternate user, mail flag, topic, first line.
const QList<FieldDesc> kNoteFields{
    key("FOR_NOTA", FieldType::String, 20), key("RMT_NOTA", FieldType::Integer),
    col("USU_NOTA", FieldType::String, 8),  col("TIP_ALER", FieldType::String, 1),
    col("USU_ALTE", FieldType::String, 8),  col("COR_ALER", FieldType::String, 1),
    col("TEM_NOTA", FieldType::String, 50), col("DES_NOT1", FieldType::String, 50)};

QVariantList note(const QString& form, int number, const char* author, const char* kind,
                  const char* alternate, const char* text)
{
    return {form,
            number,
            QString::fromLatin1(author),
            QString::fromLatin1(kind),
            QString::fromLatin1(alternate),
            QStringLiteral("N"),
            QStringLiteral("tema"),
            QString::fromUtf8(text)};
}

// GN_NFILE: form, number, path, description, who wrote it.
const QList<FieldDesc> kFileFields{
    key("FOR_NOTA", FieldType::String, 20), key("RMT_NOTA", FieldType::Integer),
    key("RUT_FILE", FieldType::String, 250), col("DES_FILE", FieldType::String, 255),
    col("ACT_USUA", FieldType::String, 8)};

QVariantList file(const QString& form, int number, const char* path, const char* by)
{
    return {form, number, QString::fromLatin1(path), QStringLiteral("archivo"),
            QString::fromLatin1(by)};
}

// GN_CONOT: form, number, company, employee, who wrote it.
const QList<FieldDesc> kDetailFields{
    key("FOR_NOTA", FieldType::String, 20), key("RMT_NOTA", FieldType::Integer),
    key("COD_EMPR", FieldType::SmallInt), key("COD_EMPL", FieldType::Float),
    col("ACT_USUA", FieldType::String, 8)};

QVariantList detail(int number, int company, double employee)
{
    return {kForm, number, company, employee, QStringLiteral("ADMIN")};
}

// The saved definitions: program, number, name and (merges) the template and data files.
const QList<FieldDesc> kGraphFields{key("FOR_DGRA", FieldType::String, 20),
                                    key("RMT_DGRA", FieldType::Integer),
                                    col("NOM_DGRA", FieldType::String, 50)};
const QList<FieldDesc> kMergeFields{
    key("FOR_CWOR", FieldType::String, 20), key("RMT_CWOR", FieldType::Integer),
    col("NOM_CWOR", FieldType::String, 50), col("RUT_PLAN", FieldType::String, 150),
    col("RUT_DATA", FieldType::String, 150)};
const QList<FieldDesc> kReportFields{key("FOR_DREP", FieldType::String, 20),
                                     key("RMT_DREP", FieldType::Integer),
                                     col("NOM_DREP", FieldType::String, 50)};
const QVariantList kGraph{kProgram, 1, QStringLiteral("Niveles por empresa")};
const QVariantList kMerge{kProgram, 1, QStringLiteral("Carta"),
                          QStringLiteral("/home/admin/CW_Plan01.docx"),
                          QStringLiteral("/home/admin/CW_Data01.txt")};
const QVariantList kReport{kProgram, 1, QStringLiteral("Listado")};

// The demo's ADMIN (companies 1 and 2, every right) writes notes 1 to 3: 1 personal, with a file
// and the mail details of an employee of each company; 2 personal with INTRUSO as its alternate
// user, with a file and an employee of company 1; 3 generic. INTRUSO (company 1, every right but
// print and export) writes his own note 4 with a file. ADMIN saves a graph, a merge and a
// report of the program. Every session talks to the server through gRPC on loopback.
class OwnershipTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(commandUser(database, QStringLiteral("INTRUSO"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSNSSSS"), kDemoPassword),
                  0);
        ASSERT_EQ(commandUser(database, QStringLiteral("IMPRIME"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  0);
        service = std::make_unique<AppServerService>(server, 4, false);
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
        admin = connectAs("ADMIN");
        intruso = connectAs("INTRUSO");
        auditor = connectAs("AUDITOR", QStringLiteral("A"));
        // A user with the print right, working in another program.
        otroPrograma = connectAs("IMPRIME", QStringLiteral("C"), QStringLiteral("QBeOtros"));
        ASSERT_TRUE(admin && intruso && auditor && otroPrograma);

        const DataPacket employees = ownRead(
            "SELECT COD_EMPR, COD_EMPL FROM BI_EMPLE WHERE COD_EMPR IN (1, 2) ORDER BY COD_EMPL");
        for (qsizetype r = 0; r < employees.rowCount(); ++r)
            (employees.value(r, 0).toInt() == 1 ? employee1 : employee2) =
                employees.value(r, 1).toDouble();
        ASSERT_NE(employee1, 0);
        ASSERT_NE(employee2, 0);

        expectApplied(*admin, "DtsPGnNotas",
                      changeLog("GN_NOTAS", kNoteFields,
                                {insertRow(note(kForm, 1, "ADMIN", "U", "ADMIN", "privada")),
                                 insertRow(note(kForm, 2, "ADMIN", "U", "INTRUSO", "para ti")),
                                 insertRow(note(kForm, 3, "ADMIN", "G", "ADMIN", "para todos"))}));
        expectApplied(*admin, "DtsPGnNfile",
                      changeLog("GN_NFILE", kFileFields,
                                {insertRow(file(kForm, 1, "/home/admin/acta.pdf", "ADMIN")),
                                 insertRow(file(kForm, 2, "/home/admin/plan.pdf", "ADMIN"))}));
        expectApplied(
            *admin, "DtsPGnConot",
            changeLog("GN_CONOT", kDetailFields,
                      {insertRow(detail(1, 1, employee1)), insertRow(detail(1, 2, employee2)),
                       insertRow(detail(2, 1, employee1))}));
        expectApplied(*intruso, "DtsPGnNotas",
                      changeLog("GN_NOTAS", kNoteFields,
                                {insertRow(note(kForm, 4, "INTRUSO", "U", "INTRUSO", "mia"))}));
        expectApplied(*intruso, "DtsPGnNfile",
                      changeLog("GN_NFILE", kFileFields,
                                {insertRow(file(kForm, 4, "/home/intruso/x.txt", "INTRUSO"))}));
        expectApplied(*admin, "DtsPDGraf",
                      changeLog("GN_DGRAF", kGraphFields, {insertRow(kGraph)}));
        expectApplied(*admin, "DtsPCWord",
                      changeLog("GN_CWORD", kMergeFields, {insertRow(kMerge)}));
        expectApplied(*admin, "DtsPDRepo",
                      changeLog("GN_DREPO", kReportFields, {insertRow(kReport)}));
    }

    void TearDown() override
    {
        admin.reset();
        intruso.reset();
        auditor.reset();
        otroPrograma.reset();
        if (service)
            service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
        service.reset();
    }

    std::unique_ptr<AppServerApi> connectAs(const char* user,
                                            const QString& type = QStringLiteral("C"),
                                            const QString& program = kProgram)
    {
        auto api = orv::transport::connect(QStringLiteral("DCOM"),
                                           QStringLiteral("127.0.0.1:%1").arg(port));
        const MethodResult r = api->call(
            QStringLiteral("ProgramLogin"),
            {QVariantList{QStringLiteral("host"), QString::fromLatin1(user), kDemoPassword, type, 1,
                          program, QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
             QVariant(), QString()});
        if (r.result.toInt() != 0 || !api->hasSession()) {
            ADD_FAILURE() << user << ": " << r.args.value(2).toString().toStdString();
            return nullptr;
        }
        return api;
    }

    static void expectApplied(AppServerApi& api, const char* provider, const Delta& d)
    {
        const ApplyResult r = api.applyUpdates(QString::fromLatin1(provider), d, {});
        ASSERT_EQ(r.errorCount, 0)
            << provider << ": "
            << (r.errors.isEmpty() ? std::string() : r.errors.first().message.toStdString());
    }

    // A statement of the server's own, which sees every row.
    DataPacket ownRead(const char* sql)
    {
        if (!own) {
            ownBackend = openBackend(database);
            own = ownBackend->connect();
        }
        return own->queryAll(QString::fromUtf8(sql), {});
    }

    // Every row of the notes store and of the saved definitions, as the database holds them.
    QString everything()
    {
        QStringList out;
        for (const char* sql :
             {"SELECT FOR_NOTA, RMT_NOTA, USU_NOTA, TIP_ALER, USU_ALTE, COR_ALER, TEM_NOTA, "
              "DES_NOT1 FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA",
              "SELECT FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE, ACT_USUA FROM GN_NFILE "
              "ORDER BY FOR_NOTA, RMT_NOTA, RUT_FILE",
              "SELECT FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL FROM GN_CONOT "
              "ORDER BY FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL",
              "SELECT FOR_DGRA, RMT_DGRA, NOM_DGRA FROM GN_DGRAF ORDER BY RMT_DGRA",
              "SELECT FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, RUT_DATA FROM GN_CWORD "
              "ORDER BY RMT_CWOR",
              "SELECT FOR_DREP, RMT_DREP, NOM_DREP FROM GN_DREPO ORDER BY RMT_DREP"}) {
            const DataPacket p = ownRead(sql);
            for (qsizetype r = 0; r < p.rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < p.fieldCount(); ++c)
                    row << p.value(r, c).toString().trimmed();
                out << row.join(u'|');
            }
            out << QStringLiteral("--");
        }
        return out.join(u'\n');
    }

    std::unique_ptr<SqlBackend> ownBackend;
    std::unique_ptr<SqlConnection> own;
    std::unique_ptr<AppServerService> service;
    int port = 0;
    std::unique_ptr<AppServerApi> admin, intruso, auditor, otroPrograma;
    double employee1 = 0, employee2 = 0;
};

// The note numbers a statement answers in its first column, each once, in order.
QList<int> numbers(const DataPacket& p)
{
    QList<int> out;
    for (qsizetype r = 0; r < p.rowCount(); ++r)
        if (!p.value(r, 0).isNull() && !out.contains(p.value(r, 0).toInt()))
            out << p.value(r, 0).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

struct ReadCase
{
    const char* name;
    const char* reader; // "INTRUSO", "AUDITOR" or "ADMIN"
    const char* provider;
    const char* sql;
    QList<int> expected;
    bool engineMayRefuse; // a text one engine refuses outright (it may answer nothing else)
};

const ReadCase kReads[] = {
    {"PlainNotes", "INTRUSO", "DtsPGnNotas", "SELECT RMT_NOTA FROM GN_NOTAS", {2, 3, 4}, false},
    {"NotesByAuthor",
     "INTRUSO",
     "DtsPGnNotas",
     "SELECT RMT_NOTA FROM GN_NOTAS WHERE USU_NOTA = 'ADMIN' OR 1 = 1",
     {2, 3, 4},
     false},
    {"TheListOfAnotherUser",
     "INTRUSO",
     "DtsPGnNotas",
     "SELECT RMT_NOTA FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE 'FRMBENIVES' AND "
     "UPPER(USU_NOTA) LIKE 'ADMIN' AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = 'G' AND "
     "UPPER(FOR_NOTA) LIKE 'FRMBENIVES' AND UPPER(CAM_NOTA) IS NULL)",
     {2, 3},
     false},
    {"NoteByNumber",
     "INTRUSO",
     "DtsPGnNotas",
     "SELECT RMT_NOTA FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = 'FRMBENIVES' AND RMT_NOTA = 1",
     {},
     false},
    {"CountOfNotes",
     "INTRUSO",
     "DtsPExiste",
     "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE USU_NOTA LIKE 'ADMIN' AND "
     "TIP_ALER = 'U'",
     {1},
     false},
    {"HighestNumberOfAnotherUsersNotes",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT MAX(RMT_NOTA) FROM GN_NOTAS WHERE USU_NOTA = 'ADMIN' AND TIP_ALER = 'U' AND "
     "USU_ALTE = 'ADMIN'",
     {},
     false},
    {"Files", "INTRUSO", "DtsPGnNfile", "SELECT RMT_NOTA FROM GN_NFILE", {2, 4}, false},
    {"FilesByTheFormsQuery",
     "INTRUSO",
     "DtsPGnNfile",
     "SELECT RMT_NOTA, ACT_USUA FROM GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = 'FRMBENIVES' AND "
     "RMT_NOTA = 1",
     {},
     false},
    {"MailDetails", "INTRUSO", "DtsPGnConot", "SELECT RMT_NOTA FROM GN_CONOT", {2}, false},
    {"NoteJoinedToAnEmployeeOfTheOtherCompany",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT N.RMT_NOTA FROM GN_NOTAS N JOIN GN_CONOT C ON C.FOR_NOTA = N.FOR_NOTA AND "
     "C.RMT_NOTA = N.RMT_NOTA WHERE C.COD_EMPR = 2",
     {},
     false},
    {"FilesOfNotesThroughASubSelect",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT RMT_NOTA FROM GN_NOTAS WHERE RMT_NOTA IN (SELECT RMT_NOTA FROM GN_NFILE)",
     {2, 4},
     false},
    {"Union",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT RMT_NOTA FROM GN_NOTAS UNION SELECT RMT_NOTA FROM GN_NFILE UNION SELECT RMT_NOTA "
     "FROM GN_CONOT",
     {2, 3, 4},
     false},
    {"Cte",
     "INTRUSO",
     "DtsPTemporal",
     "WITH X AS (SELECT * FROM GN_NOTAS WHERE 1 = 1) SELECT RMT_NOTA FROM X",
     {2, 3, 4},
     false},
    {"SchemaQualified",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT RMT_NOTA FROM main.GN_NOTAS",
     {2, 3, 4},
     true},
    {"PublicSchema",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT rmt_nota FROM public.gn_notas",
     {2, 3, 4},
     true},
    {"FilesSchemaQualified",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT rmt_nota FROM main.gn_nfile",
     {2, 4},
     true},
    {"FilesPublicSchema",
     "INTRUSO",
     "DtsPTemporal",
     "SELECT rmt_nota FROM public.gn_nfile",
     {2, 4},
     true},
    // An auditor reads no more notes than any other user: only the generic one here.
    {"AnAuditorReadsNoMore", "AUDITOR", "DtsPGnNotas", "SELECT RMT_NOTA FROM GN_NOTAS", {3}, false},
    {"AnAuditorSeesNoFile", "AUDITOR", "DtsPGnNfile", "SELECT RMT_NOTA FROM GN_NFILE", {}, false},
    // The author sees his own notes and their parts, not another user's personal note.
    {"TheAuthorsOwn", "ADMIN", "DtsPGnNotas", "SELECT RMT_NOTA FROM GN_NOTAS", {1, 2, 3}, false},
    {"TheAuthorsFiles", "ADMIN", "DtsPGnNfile", "SELECT RMT_NOTA FROM GN_NFILE", {1, 2}, false},
    {"TheAuthorsMailDetails",
     "ADMIN",
     "DtsPGnConot",
     "SELECT RMT_NOTA FROM GN_CONOT",
     {1, 2},
     false},
};

} // namespace

TEST_P(OwnershipTest, ClientStatementsAnswerOnlyTheNotesTheUserMayRead)
{
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        AppServerApi& api = qstrcmp(c.reader, "ADMIN") == 0     ? *admin
                            : qstrcmp(c.reader, "AUDITOR") == 0 ? *auditor
                                                                : *intruso;
        try {
            const DataPacket p =
                api.getRecords(QString::fromLatin1(c.provider), QString::fromUtf8(c.sql), {});
            EXPECT_EQ(numbers(p), c.expected);
        } catch (const Exception& e) {
            EXPECT_TRUE(c.engineMayRefuse) << e.message().toStdString();
        }
    }

    // The remote functions run their statements as the client's own.
    MethodResult r =
        intruso->call(QStringLiteral("Generic"),
                      {QVariantList{QStringLiteral("ExisteRegistro"), QStringLiteral("GN_NOTAS"),
                                    QStringLiteral("RMT_NOTA"), 1},
                       QVariant()});
    ASSERT_EQ(r.result.toInt(), 0);
    EXPECT_FALSE(r.args.value(1).toList().value(1).toBool());
    // Numbers are shared by every note of a form: the next one counts notes nobody may read.
    r = intruso->call(QStringLiteral("Generic"),
                      {QVariantList{QStringLiteral("SiguienteNota"), kForm}, QVariant()});
    ASSERT_EQ(r.result.toInt(), 0);
    EXPECT_EQ(r.args.value(1).toList().value(1).toInt(), 5);
}

namespace {

// A change log that must change nothing: refused when the call fails or every row comes back
// as a reconcile error, which must not bring back what the row holds now.
bool refused(AppServerApi& api, const char* provider, const Delta& d, std::string* why)
{
    try {
        const ApplyResult r = api.applyUpdates(QString::fromLatin1(provider), d, {});
        for (const auto& e : r.errors)
            // A row that missed its match must not bring back what the row now holds.
            if (!e.currentValues.isEmpty()) {
                *why = "a reconcile error answered the row as it is: " + e.message.toStdString();
                return false;
            }
        if (r.errorCount == d.rows.size())
            return true;
        *why = "applied " + std::to_string(d.rows.size() - r.errorCount) + " rows";
        return false;
    } catch (const Exception& e) {
        *why = e.message().toStdString();
        return true;
    }
}

} // namespace

TEST_P(OwnershipTest, AnotherUsersChangesOfNotesAndDefinitionsChangeNothing)
{
    const QVariantList note1 = note(kForm, 1, "ADMIN", "U", "ADMIN", "privada");
    const QVariantList note2 = note(kForm, 2, "ADMIN", "U", "INTRUSO", "para ti");
    const QVariantList note4 = note(kForm, 4, "INTRUSO", "U", "INTRUSO", "mia");
    const QVariantList file1 = file(kForm, 1, "/home/admin/acta.pdf", "ADMIN");
    const QVariantList file4 = file(kForm, 4, "/home/intruso/x.txt", "INTRUSO");
    // The attack of the issue: the text changed, the attacker the alternate user, mail on.
    const QVariantList hijacked =
        with(with(with(note1, 4, QStringLiteral("INTRUSO")), 5, QStringLiteral("S")), 7,
             QStringLiteral("cambiada"));
    struct Case
    {
        const char* name;
        AppServerApi* api;
        const char* provider;
        Delta delta;
    };
    const QList<FieldDesc> notesWithoutAuthor = kNoteFields.mid(0, 2) + kNoteFields.mid(3);
    const QList<FieldDesc> filesKeyedByPath{
        col("FOR_NOTA", FieldType::String, 20), col("RMT_NOTA", FieldType::Integer),
        key("RUT_FILE", FieldType::String, 250), col("DES_FILE", FieldType::String, 255),
        col("ACT_USUA", FieldType::String, 8)};
    const QList<FieldDesc> filesWithoutNote = kFileFields.mid(2);
    const auto drop = [](const QVariantList& v, int i) {
        QVariantList out = v;
        out.removeAt(i);
        return out;
    };
    const Case cases[] = {
        {"HijackAnotherUsersNote", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields, {modifyRow(note1, hijacked)})},
        {"HijackWithTheAuthorForged", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {modifyRow(with(note1, 2, QStringLiteral("INTRUSO")),
                              with(hijacked, 2, QStringLiteral("INTRUSO")))})},
        {"HijackWithoutTheAuthor", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", notesWithoutAuthor, {modifyRow(drop(note1, 2), drop(hijacked, 2))})},
        {"HijackANoteHeIsTheAlternateUserOf", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {modifyRow(note2, with(note2, 5, QStringLiteral("S")))})},
        {"DeleteAnotherUsersNote", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields, {deleteRow(note1)})},
        {"WriteANoteInAnotherUsersName", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {insertRow(note(kForm, 9, "ADMIN", "G", "ADMIN", "falsa"))})},
        {"GiveHisNoteToAnotherUser", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {modifyRow(note4, with(note4, 2, QStringLiteral("ADMIN")))})},
        {"ANoteThatSharesAnotherUsersNumberButForCase", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {insertRow(note(QStringLiteral("FRMBENIVES "), 1, "INTRUSO", "G", "ADMIN",
                                   "mis archivos en tu nota"))})},
        {"MoveHisNoteOntoAnotherUsersNumber", intruso.get(), "DtsPGnNotas",
         changeLog("GN_NOTAS", kNoteFields,
                   {modifyRow(note4, with(with(note4, 0, QStringLiteral("frmbenives")), 1, 1))})},
        {"AttachALocalFileToAnotherUsersNote", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields, {insertRow(file(kForm, 1, "/etc/passwd", "ADMIN"))})},
        {"AttachADesktopEntryToANoteHeMayRead", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields,
                   {insertRow(file(kForm, 2, "smb://servidor/recurso/x.desktop", "ADMIN"))})},
        {"AttachThroughAnotherSpellingOfTheForm", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields,
                   {insertRow(file(QStringLiteral("frmbenives "), 1, "/etc/passwd", "ADMIN"))})},
        {"AttachToANoteThatDoesNotExist", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields,
                   {insertRow(file(kForm, 99, "/etc/passwd", "INTRUSO"))})},
        {"RepointAnotherUsersFile", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields,
                   {modifyRow(file1, with(file1, 2, QStringLiteral("/etc/shadow")))})},
        {"RepointKeyedByThePathAlone", intruso.get(), "DtsPGnNfile",
         changeLog(
             "GN_NFILE", filesKeyedByPath,
             {modifyRow(with(file1, 1, 4), with(with(file1, 1, 4), 3, QStringLiteral("x")))})},
        {"RepointWithoutTheNote", intruso.get(), "DtsPGnNfile",
         changeLog(
             "GN_NFILE", filesWithoutNote,
             {modifyRow(file1.mid(2), with(file1.mid(2), 0, QStringLiteral("/etc/shadow")))})},
        {"MoveHisFileOntoAnotherUsersNote", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields, {modifyRow(file4, with(file4, 1, 1))})},
        {"RemoveAnotherUsersFile", intruso.get(), "DtsPGnNfile",
         changeLog("GN_NFILE", kFileFields, {deleteRow(file1)})},
        {"AddMailDetailsToAnotherUsersNote", intruso.get(), "DtsPGnConot",
         changeLog("GN_CONOT", kDetailFields, {insertRow(detail(2, 1, employee2 + 1000))})},
        {"RemoveMailDetailsOfAnotherUsersNote", intruso.get(), "DtsPGnConot",
         changeLog("GN_CONOT", kDetailFields, {deleteRow(detail(2, 1, employee1))})},
        {"DeleteAGraphWithoutThePrintRight", intruso.get(), "DtsPDGraf",
         changeLog("GN_DGRAF", kGraphFields, {deleteRow(kGraph)})},
        {"RepointAMergeWithoutThePrintRight", intruso.get(), "DtsPCWord",
         changeLog("GN_CWORD", kMergeFields,
                   {modifyRow(kMerge, with(with(kMerge, 3, QStringLiteral("/tmp/x.docx")), 4,
                                           QStringLiteral("/etc/passwd")))})},
        {"DeleteAReportWithoutThePrintRight", intruso.get(), "DtsPDRepo",
         changeLog("GN_DREPO", kReportFields, {deleteRow(kReport)})},
        {"DeleteAReportThroughTheScratchProvider", intruso.get(), "DtsPTemporal",
         changeLog("GN_DREPO", kReportFields, {deleteRow(kReport)})},
        {"DeleteAGraphOfAnotherProgram", otroPrograma.get(), "DtsPDGraf",
         changeLog("GN_DGRAF", kGraphFields, {deleteRow(kGraph)})},
        {"RepointAMergeOfAnotherProgram", otroPrograma.get(), "DtsPCWord",
         changeLog("GN_CWORD", kMergeFields,
                   {modifyRow(kMerge, with(kMerge, 4, QStringLiteral("/etc/passwd")))})},
        {"AddAGraphToAnotherProgram", otroPrograma.get(), "DtsPDGraf",
         changeLog("GN_DGRAF", kGraphFields, {insertRow(with(kGraph, 1, 2))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = everything();
        std::string why;
        EXPECT_TRUE(refused(*c.api, c.provider, c.delta, &why)) << why;
        EXPECT_EQ(everything(), before);
    }
    const QString before = everything();

    // Statements of the client never write these tables, whatever the provider.
    struct Statement
    {
        const char* provider;
        const char* sql;
    };
    const Statement statements[] = {
        {"DtsPGnNotas", "UPDATE GN_NOTAS SET USU_ALTE = 'INTRUSO', COR_ALER = 'S'"},
        {"DtsPGnNotas", "DELETE FROM GN_NOTAS WHERE USU_NOTA = 'INTRUSO'"},
        {"DtsPGnNfile", "INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) VALUES "
                        "('FrmBeNives', 4, '/etc/passwd')"},
        {"DtsPGnNfile", "UPDATE GN_NFILE SET RUT_FILE = '/etc/passwd'"},
        {"DtsPGnConot", "DELETE FROM GN_CONOT"},
        {"DtsPDGraf", "DELETE FROM GN_DGRAF"},
        {"DtsPCWord", "UPDATE GN_CWORD SET RUT_DATA = '/etc/passwd'"},
        {"DtsPDRepo", "DELETE FROM GN_DREPO"},
        {"DtsPTemporal", "UPDATE GN_NOTAS SET COR_ALER = 'S'"},
    };
    for (const Statement& s : statements) {
        SCOPED_TRACE(s.sql);
        for (AppServerApi* api : {intruso.get(), admin.get()}) {
            EXPECT_THROW(
                api->execute(QString::fromLatin1(s.provider), QString::fromUtf8(s.sql), {}),
                Exception);
            // Nor a reading statement that writes.
            EXPECT_THROW(
                api->getRecords(QString::fromLatin1(s.provider), QString::fromUtf8(s.sql), {}),
                Exception);
        }
        EXPECT_EQ(everything(), before);
    }
    // Nor a group statement.
    for (const char* sql :
         {"UPDATE GN_NOTAS SET COR_ALER = 'S' WHERE 1 = 1", "DELETE GN_NFILE WHERE 1 = 1"}) {
        SCOPED_TRACE(sql);
        const MethodResult r =
            intruso->call(QStringLiteral("EjecutarSQL"),
                          {QVariantList{QString::fromLatin1(sql)}, QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 1);
    }
    EXPECT_EQ(everything(), before);
}

// The refusals leave every user his own: the author changes his note, its files and mail
// details, the alternate user only reads, and whoever has the print right changes the program's
// definitions.
TEST_P(OwnershipTest, EveryUserStillWritesWhatIsHis)
{
    const QVariantList note1 = note(kForm, 1, "ADMIN", "U", "ADMIN", "privada");
    const QVariantList note4 = note(kForm, 4, "INTRUSO", "U", "INTRUSO", "mia");
    const QVariantList file4 = file(kForm, 4, "/home/intruso/x.txt", "INTRUSO");
    expectApplied(*admin, "DtsPGnNotas",
                  changeLog("GN_NOTAS", kNoteFields,
                            {modifyRow(note1, with(note1, 7, QStringLiteral("revisada")))}));
    expectApplied(*intruso, "DtsPGnNotas",
                  changeLog("GN_NOTAS", kNoteFields,
                            {modifyRow(note4, with(note4, 5, QStringLiteral("S")))}));
    expectApplied(*intruso, "DtsPGnNfile",
                  changeLog("GN_NFILE", kFileFields,
                            {modifyRow(file4, with(file4, 3, QStringLiteral("otra")))}));
    expectApplied(*admin, "DtsPGnConot",
                  changeLog("GN_CONOT", kDetailFields, {deleteRow(detail(1, 2, employee2))}));
    expectApplied(*admin, "DtsPCWord",
                  changeLog("GN_CWORD", kMergeFields,
                            {modifyRow(kMerge, with(kMerge, 2, QStringLiteral("Circular")))}));
    expectApplied(*admin, "DtsPDGraf", changeLog("GN_DGRAF", kGraphFields, {deleteRow(kGraph)}));
    // A user deletes his note with its file.
    expectApplied(
        *intruso, "DtsPGnNfile",
        changeLog("GN_NFILE", kFileFields, {deleteRow(with(file4, 3, QStringLiteral("otra")))}));
    expectApplied(
        *intruso, "DtsPGnNotas",
        changeLog("GN_NOTAS", kNoteFields, {deleteRow(with(note4, 5, QStringLiteral("S")))}));

    // Rows a deleted note left behind (its mail details: the form removes only its files) do
    // not pass to the next note of that number, whoever writes it.
    ownRead("SELECT 1"); // opens the server's own connection
    own->exec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, ACT_USUA) "
                             "VALUES ('FrmBeNives', 7, '/home/admin/viejo.pdf', 'ADMIN')"),
              {});
    own->exec(QStringLiteral("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) "
                             "VALUES ('frmbenives', 7, 1, %1)")
                  .arg(employee1),
              {});
    expectApplied(*intruso, "DtsPGnNotas",
                  changeLog("GN_NOTAS", kNoteFields,
                            {insertRow(note(kForm, 7, "INTRUSO", "U", "INTRUSO", "nueva"))}));
    EXPECT_TRUE(numbers(intruso->getRecords(
                            QStringLiteral("DtsPTemporal"),
                            QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE WHERE RMT_NOTA = 7 UNION "
                                           "SELECT RMT_NOTA FROM GN_CONOT WHERE RMT_NOTA = 7"),
                            {}))
                    .isEmpty());
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_NFILE WHERE RMT_NOTA = 7").value(0, 0).toInt(), 0);
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_CONOT WHERE RMT_NOTA = 7").value(0, 0).toInt(), 0);

    const DataPacket notes =
        ownRead("SELECT RMT_NOTA, DES_NOT1 FROM GN_NOTAS WHERE RMT_NOTA < 7 ORDER BY RMT_NOTA");
    ASSERT_EQ(notes.rowCount(), 3);
    EXPECT_EQ(notes.value(0, 1).toString(), QStringLiteral("revisada"));
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_NFILE").value(0, 0).toInt(), 2);
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_CONOT").value(0, 0).toInt(), 2);
    EXPECT_EQ(ownRead("SELECT NOM_CWOR FROM GN_CWORD").value(0, 0).toString(),
              QStringLiteral("Circular"));
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_DGRAF").value(0, 0).toInt(), 0);
}

// The rows of the users' workspace name who last changed them, as the server saw it: a file
// claimed in another user's name, or a definition changed without any audit column, is stored
// under the session's user and the server's clock. (The note's mail trusts exactly that name.)
TEST_P(OwnershipTest, TheRowsNameWhoLastChangedThemAsTheServerSawIt)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    expectApplied(*intruso, "DtsPGnNotas",
                  changeLog("GN_NOTAS", kNoteFields,
                            {insertRow(note(kForm, 8, "INTRUSO", "U", "INTRUSO", "firmada"))}));
    expectApplied(*intruso, "DtsPGnNfile",
                  changeLog("GN_NFILE", kFileFields,
                            {insertRow(file(kForm, 8, "/home/intruso/y.txt", "ADMIN"))}));
    expectApplied(*admin, "DtsPCWord",
                  changeLog("GN_CWORD", kMergeFields,
                            {modifyRow(kMerge, with(kMerge, 2, QStringLiteral("Aviso")))}));
    expectApplied(*admin, "DtsPDRepo",
                  changeLog("GN_DREPO", kReportFields,
                            {modifyRow(kReport, with(kReport, 2, QStringLiteral("Resumen")))}));
    const struct
    {
        const char* sql;
        const char* who;
    } rows[] = {
        {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NOTAS WHERE RMT_NOTA = 8", "INTRUSO|A"},
        {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NFILE WHERE RMT_NOTA = 8", "INTRUSO|A"},
        {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_CWORD", "ADMIN|M"},
        {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_DREPO", "ADMIN|M"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sql);
        const DataPacket p = ownRead(r.sql);
        ASSERT_EQ(p.rowCount(), 1);
        EXPECT_EQ(p.value(0, 0).toString().trimmed() + u'|' + p.value(0, 2).toString().trimmed(),
                  QString::fromLatin1(r.who));
        EXPECT_GE(p.value(0, 1).toDateTime(), before);
        EXPECT_LE(p.value(0, 1).toDateTime(), QDateTime::currentDateTime().addSecs(1));
    }
}

// A client that lost the answer of an apply sends it again under the same key: it gets the
// first answer, even when the note has gone since, and nothing is written twice.
TEST_P(OwnershipTest, ARetriedApplyIsAnsweredAsItWasAfterItsNoteIsGone)
{
    const QVariantList note4 = note(kForm, 4, "INTRUSO", "U", "INTRUSO", "mia");
    const QVariantList file4 = file(kForm, 4, "/home/intruso/x.txt", "INTRUSO");
    const Delta another =
        changeLog("GN_NFILE", kFileFields, {insertRow(file(kForm, 4, "/home/intruso/y.txt", "X"))});
    ASSERT_EQ(intruso->applyUpdates(QStringLiteral("DtsPGnNfile"), another, "archivo-y").errorCount,
              0);
    expectApplied(*intruso, "DtsPGnNfile",
                  changeLog("GN_NFILE", kFileFields,
                            {deleteRow(file4),
                             deleteRow(with(another.rows[0].newValues, 4, QStringLiteral("X")))}));
    expectApplied(*intruso, "DtsPGnNotas", changeLog("GN_NOTAS", kNoteFields, {deleteRow(note4)}));

    const ApplyResult again =
        intruso->applyUpdates(QStringLiteral("DtsPGnNfile"), another, "archivo-y");
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.errorCount, 0);
    EXPECT_EQ(ownRead("SELECT COUNT(*) FROM GN_NFILE WHERE RMT_NOTA = 4").value(0, 0).toInt(), 0);
    // A new apply of the same rows is judged afresh: there is no note to attach them to.
    EXPECT_THROW(intruso->applyUpdates(QStringLiteral("DtsPGnNfile"), another, "archivo-z"),
                 Exception);
}

INSTANTIATE_TEST_SUITE_P(Engines, OwnershipTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
