// Reads follow the program's rights, through the gRPC API over loopback as a client sees them:
// every provider and every read path, as a user who may query and print, one who may query but
// not print, and one who may do nothing (the rights text "NNNNNNNNN"). The start-up reads of the
// screens are answered to all of them; nothing else is answered without the right.
#include "ServerFixture.h"

#include "appserver/Providers.h"
#include "appserver/grpc/AppServerService.h"
#include "notes/NotasSql.h"
#include "platform/Exceptions.h"
#include "reports/ToolsMenu.h"
#include "transport/AppServerApi.h"
#include "transport/Unassigned.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include <QRegularExpression>

#include <functional>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EInvalidOperation;
using orv::Exception;
using orv::transport::AppServerApi;
using orv::transport::DataPacket;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::ParamList;

namespace {

const QString kNoQuery = QStringLiteral("No tiene permiso para consultar registros");
const QString kNoPrint = QStringLiteral("No tiene permiso para imprimir ni exportar registros");

// What a user gets of a read.
enum class Answer
{
    Rows,    // the statement's own rows, as many as the user with every right gets
    NoRows,  // the statement's columns and no rows
    Refused, // the refusal of the query right
    NoPrint, // the refusal of the print right
};

struct User
{
    const char* code;
    const char* flags;
};

// Every right; query without print; nothing at all.
const User kAll{"TODO", "SSSSSSSSS"};
const User kQueryOnly{"SOLOCONS", "NNNSNNNNN"};
const User kNothing{"NADA", "NNNNNNNNN"};
// Only adding, only deleting (in group too).
const User kInsertOnly{"SOLOALTA", "NSNNNNNNN"};
const User kDeleteOnly{"SOLOBAJA", "NNSNNNNNS"};

class ReadRights : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        for (const User& u : {kAll, kQueryOnly, kNothing, kInsertOnly, kDeleteOnly})
            ASSERT_EQ(commandUser(database, QString::fromLatin1(u.code), QStringLiteral("C"), 1,
                                  QStringLiteral("1"), QString::fromLatin1(u.flags), kDemoPassword),
                      0);
        service = std::make_unique<AppServerService>(server, 2, false);
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        if (service)
            service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
        service.reset();
    }

    // A client of its own, logged in as `user` over gRPC.
    std::unique_ptr<AppServerApi> client(const User& user)
    {
        auto api = orv::transport::connect(QStringLiteral("DCOM"),
                                           QStringLiteral("127.0.0.1:%1").arg(port));
        const MethodResult r = api->call(
            QStringLiteral("ProgramLogin"),
            {loginRequest(QString::fromLatin1(user.code), kDemoPassword), QVariant(), QString()});
        EXPECT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
        return api;
    }

    std::unique_ptr<AppServerService> service;
    int port = 0;
};

ParamList companyParam(int company = 1)
{
    return {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, company}};
}

ParamList text(const char* name, const QString& value)
{
    return {{QString::fromLatin1(name), FieldType::String, value}};
}

struct ReadCase
{
    const char* name;
    const char* provider;
    std::function<QString()> sql;
    std::function<ParamList()> params;
    Answer queryOnly;
    Answer nothing;
    // The user with every right sees rows here: what the others get is withheld, not absent.
    bool withheld = false;
};

QString literal(const char* sql)
{
    return QString::fromUtf8(sql);
}

std::function<QString()> sqlOf(const char* sql)
{
    return [sql] { return literal(sql); };
}

const auto kNoParams = [] { return ParamList(); };

// The grades of level 1 of company 1 (the demo's first level has grades).
ParamList gradesOf(int level)
{
    return {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1},
            {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}};
}

ParamList notesOfTheForm()
{
    return {{QStringLiteral("P_FOR_NOTA"), FieldType::String, QStringLiteral("FRMBENIVES")},
            {QStringLiteral("P_USU_NOTA"), FieldType::String, QStringLiteral("%")}};
}

const ReadCase kReads[] = {
    // The screen's start-up: the main dataset opened empty under the company, the grades of no
    // level, the selected company, the report header, the Vexaflags variables, the notes.
    {"MainDatasetOpenedEmpty", "DtsPBeNives",
     sqlOf("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 AND 1=0"), kNoParams,
     Answer::NoRows, Answer::NoRows},
    {"GradesOfNoLevel", "DtsPBeDNive", sqlOf(""), [] { return gradesOf(0); }, Answer::NoRows,
     Answer::NoRows},
    {"SelectedCompany", "DtsGnEmpre",
     sqlOf("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"), [] { return companyParam(); },
     Answer::Rows, Answer::Rows},
    {"SelectedCompanyByDefault", "DtsGnEmpre", sqlOf(""), [] { return companyParam(); },
     Answer::Rows, Answer::Rows},
    {"ReportHeaderOfTheCompany", "DtsPGnEmpre",
     sqlOf("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE "
           "WHERE COD_EMPR = :PSM_COD_EMPR"),
     [] { return companyParam(); }, Answer::Rows, Answer::Rows},
    {"OwnCompanyLinks", "DtsPGnUempr", sqlOf("select * from gn_uempr where cod_usua = :P_COD_USUA"),
     [] { return text("P_COD_USUA", QStringLiteral("NADA")); }, Answer::Rows, Answer::Rows},
    {"VexaflagsVariables", "DtsPTemporal",
     sqlOf(
         " SELECT COD_VARI FROM GN_DVEXA \r\n WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "),
     [] { return text("P_COD_PROG", QStringLiteral("QBENIVES")); }, Answer::Rows, Answer::Rows},
    {"NotesOfTheForm", "DtsPExiste", [] { return orv::notes::sql::cuenta(false); }, notesOfTheForm,
     Answer::Rows, Answer::Rows},
    {"AuditBufferColumns", "DtsPTemporal", sqlOf("SELECT * FROM GN_LOGBO WHERE 1 = 0"), kNoParams,
     Answer::NoRows, Answer::NoRows},
    // The tools menu's saved definitions of the program.
    {"SavedReports", "DtsPTemporal", [] { return orv::reports::herramientas::listaReportes().sql; },
     [] { return text("P_FOR_DREP", QStringLiteral("QBeNives")); }, Answer::Rows, Answer::Rows},
    {"SavedGraphs", "DtsPTemporal", [] { return orv::reports::herramientas::listaGraficas().sql; },
     [] { return text("P_FOR_DGRA", QStringLiteral("QBeNives")); }, Answer::Rows, Answer::Rows},
    {"SavedMerges", "DtsPTemporal", [] { return orv::reports::herramientas::listaWord().sql; },
     [] { return text("P_FOR_CWOR", QStringLiteral("QBeNives")); }, Answer::Rows, Answer::Rows},

    // Queries: the user's own and every text an attacker could dress up as a start-up read.
    {"LevelsOfTheCompany", "DtsPBeNives",
     sqlOf("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1"), kNoParams,
     Answer::Rows, Answer::Refused},
    {"NeverTrueConditionNotLast", "DtsPBeNives", sqlOf("SELECT * FROM BE_NIVES WHERE 1=0 OR 1=1"),
     kNoParams, Answer::Rows, Answer::Refused},
    // Shaped like the empty opening: the server runs its own, so nothing of the text runs.
    {"NeverTrueConditionAfterAComment", "DtsPBeNives", sqlOf("SELECT * FROM BE_NIVES -- AND 1=0"),
     kNoParams, Answer::Rows, Answer::NoRows, true},
    {"RowsUnionedBeforeTheEmptyOpening", "DtsPBeNives",
     sqlOf("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 UNION SELECT * FROM BE_NIVES WHERE 1=0"),
     kNoParams, Answer::Rows, Answer::NoRows, true},
    {"GradesOfALevel", "DtsPBeDNive", sqlOf(""), [] { return gradesOf(1); }, Answer::Rows,
     Answer::NoRows, true},
    {"EveryCompany", "DtsGnEmpre", sqlOf("SELECT * FROM GN_EMPRE"), kNoParams, Answer::Rows,
     Answer::Refused},
    {"StartUpTextWithAnotherCondition", "DtsGnEmpre",
     sqlOf("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR OR 1=1"),
     [] { return companyParam(); }, Answer::Rows, Answer::Refused},
    {"AnotherUsersCompanyLinks", "DtsPGnUempr",
     sqlOf("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA"),
     [] { return text("P_COD_USUA", QStringLiteral("ADMIN")); }, Answer::Rows, Answer::Refused},
    {"AnyTableThroughTheTemporalProvider", "DtsPTemporal", sqlOf("SELECT * FROM BI_EMPLE"),
     kNoParams, Answer::Rows, Answer::Refused},
    // A report's dataset reads through the temporal provider with the design's own statement.
    {"ReportDataset", "DtsPTemporal",
     sqlOf("SELECT COD_NIVE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 ORDER BY COD_NIVE"),
     kNoParams, Answer::Rows, Answer::Refused},
    {"OtherTableThroughTheNotes", "DtsPGnNotas", sqlOf("SELECT * FROM BE_NIVES"), kNoParams,
     Answer::Rows, Answer::Refused},
    {"NoteCountWithAnotherTable", "DtsPExiste",
     [] {
         return orv::notes::sql::cuenta(false) +
                QStringLiteral(" OR EXISTS (SELECT 1 FROM BE_NIVES)");
     },
     notesOfTheForm, Answer::Rows, Answer::Refused},
    // What only printing and exporting read.
    {"ExportBuffer", "DtsPExpExcel", sqlOf("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1"), kNoParams,
     Answer::NoPrint, Answer::NoPrint},
    {"DynamicReports", "DtsPDRepo", sqlOf("SELECT * FROM GN_DREPO"), kNoParams, Answer::NoPrint,
     Answer::NoPrint},
    {"SavedGraphsThemselves", "DtsPDGraf", sqlOf("SELECT * FROM GN_DGRAF"), kNoParams,
     Answer::NoPrint, Answer::NoPrint},
};

TEST_P(ReadRights, EachReadAnswersOnlyWhatTheRightsAllow)
{
    const auto all = client(kAll);
    const auto queryOnly = client(kQueryOnly);
    const auto nothing = client(kNothing);
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        const QString provider = QString::fromLatin1(c.provider);
        const DataPacket full = all->getRecords(provider, c.sql(), c.params());
        if (c.withheld) {
            EXPECT_GT(full.rowCount(), 0);
        }
        for (const auto& [api, expected] :
             {std::pair{queryOnly.get(), c.queryOnly}, std::pair{nothing.get(), c.nothing}}) {
            try {
                const DataPacket got = api->getRecords(provider, c.sql(), c.params());
                switch (expected) {
                case Answer::Rows:
                    EXPECT_EQ(got.rowCount(), full.rowCount());
                    EXPECT_EQ(got.fields().size(), full.fields().size());
                    break;
                case Answer::NoRows:
                    EXPECT_EQ(got.rowCount(), 0);
                    EXPECT_FALSE(got.fields().isEmpty()) << "the dataset opens with its columns";
                    break;
                case Answer::Refused:
                case Answer::NoPrint:
                    ADD_FAILURE() << "answered " << got.rowCount() << " rows";
                }
            } catch (const EInvalidOperation& e) {
                EXPECT_TRUE(expected == Answer::Refused || expected == Answer::NoPrint)
                    << e.message().toStdString();
                EXPECT_EQ(e.message(), expected == Answer::NoPrint ? kNoPrint : kNoQuery);
            }
        }
    }
}

// Whatever provider a client names, a session without the query right gets no rows of a table
// from its own text: a provider added without its read rules shows up here.
TEST_P(ReadRights, NoProviderRunsTheTextOfASessionWithoutTheQueryRight)
{
    const auto all = client(kAll);
    const auto nothing = client(kNothing);
    const QString levels = QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1");
    ASSERT_FALSE(providers().isEmpty());
    for (const ProviderDef& p : providers()) {
        SCOPED_TRACE(p.name.toStdString());
        const ParamList params = p.fixedStatement.isEmpty() ? ParamList() : gradesOf(1);
        EXPECT_GT(all->getRecords(p.name, levels, params).rowCount(), 0);
        try {
            const DataPacket got = nothing->getRecords(p.name, levels, params);
            EXPECT_EQ(got.rowCount(), 0);
            EXPECT_EQ(readRule(p).withoutRight, WithoutRight::Empty)
                << "answered without the right";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.message(), readRefusal(readRule(p).right));
        }
    }
    // The columns of a table are the schema's, but never of the server's own tables.
    EXPECT_THROW(nothing->getRecords(QStringLiteral("DtsPTemporal"),
                                     QStringLiteral("SELECT * FROM orv_user_password WHERE 1=0"),
                                     {}),
                 EInvalidOperation);
}

// The statements the client's notes and tools menu send are the ones the server answers
// without the query right: a change on either side that breaks the pair shows up here.
TEST_P(ReadRights, TheClientsOwnWorkspaceStatementsAreAnsweredWithoutTheQueryRight)
{
    namespace sql = orv::notes::sql;
    const auto nothing = client(kNothing);
    const struct
    {
        const char* provider;
        QString statement;
    } reads[] = {
        {"DtsPGnNotas", sql::lista(true)},
        {"DtsPGnNotas", sql::lista(false)},
        {"DtsPGnNotas", sql::notaUnica()},
        {"DtsPGnNotas", sql::notaPorNumero()},
        {"DtsPExiste", sql::cuenta(true)},
        {"DtsPExiste", sql::cuenta(false)},
        {"DtsPGnNfile", sql::archivos().trimmed().toUpper()},
        {"DtsPGnConot", sql::detallesCorreo()},
        {"DtsPGnUsuar", sql::usuarios()},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.statement.toStdString());
        // Every parameter the statement names: numbers of notes that do not exist, texts that
        // match nothing.
        static const QRegularExpression named(QStringLiteral(":([A-Za-z_]+)"));
        ParamList params;
        QStringList seen;
        for (const QRegularExpressionMatch& m : named.globalMatch(r.statement)) {
            const QString name = m.captured(1);
            if (seen.contains(name))
                continue;
            seen << name;
            if (name.contains(QLatin1String("RMT")))
                params.push_back({name, FieldType::Integer, -1});
            else
                params.push_back({name, FieldType::String, QStringLiteral("NINGUNA")});
        }
        EXPECT_NO_THROW(nothing->getRecords(QString::fromLatin1(r.provider), r.statement, params));
    }
    EXPECT_THROW(nothing->getRecords(QStringLiteral("DtsPTemporal"), sql::validarEmpleado(),
                                     {{QStringLiteral("P_COD_EMPL"), FieldType::Float, 1.0}}),
                 EInvalidOperation)
        << "the employees of the notes are company data";
}

// The other read paths: statements, remote functions, counts of a group statement, and the rows
// that an apply sends back with a refused row.
TEST_P(ReadRights, StatementsFunctionsCountsAndAppliesReadOnlyWithTheQueryRight)
{
    const auto all = client(kAll);
    const auto queryOnly = client(kQueryOnly);
    const auto nothing = client(kNothing);

    // A statement's condition reads (how many rows it met, what its sub-select saw): a user who
    // may delete but not query runs none.
    const QString probe = QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND NOM_GRAE = "
                                         "(SELECT MAX(NOM_EMPL) FROM BI_EMPLE) AND 1=0");
    EXPECT_EQ(all->execute(QStringLiteral("DtsPBeNives"), probe, {}), 0);
    try {
        client(kDeleteOnly)->execute(QStringLiteral("DtsPBeNives"), probe, {});
        ADD_FAILURE() << "a statement ran without the query right";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), kNoQuery);
    }

    struct FunctionCase
    {
        const char* name;
        QVariantList input;
        Answer queryOnly;
        Answer nothing;
    };
    const FunctionCase functions[] = {
        {"ServerDate", {QStringLiteral("FechaServidor")}, Answer::Rows, Answer::Rows},
        {"OwnMailbox", {QStringLiteral("CuentaCorreo")}, Answer::Rows, Answer::Rows},
        {"RowExists",
         {QStringLiteral("ExisteRegistro"), QStringLiteral("BE_NIVES"), QStringLiteral("COD_EMPR"),
          1},
         Answer::Rows,
         Answer::Refused},
        {"OwnPrintRights", {QStringLiteral("ProgramasUsuario")}, Answer::Rows, Answer::Rows},
        // The levels screen's: a visit answers the previous one, the changes since it name rows
        // and who changed them, a near-duplicate names a grade.
        {"LastVisit", {QStringLiteral("RegistraVisita")}, Answer::Rows, Answer::Refused},
        {"ChangesOfOthers",
         {QStringLiteral("CambiosDeOtros"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
         Answer::Rows,
         Answer::Refused},
        {"NearDuplicateName",
         {QStringLiteral("NombreParecido"), 2, QStringLiteral("NU"), QStringLiteral("tercero")},
         Answer::Rows,
         Answer::Refused},
    };
    for (const FunctionCase& f : functions) {
        SCOPED_TRACE(f.name);
        const MethodResult full =
            all->call(QStringLiteral("Generic"), {QVariant(f.input), QVariant()});
        EXPECT_EQ(full.result.toInt(), 0)
            << full.args.value(1).toList().value(0).toString().toStdString();
        for (const auto& [api, expected] :
             {std::pair{queryOnly.get(), f.queryOnly}, std::pair{nothing.get(), f.nothing}}) {
            const MethodResult r =
                api->call(QStringLiteral("Generic"), {QVariant(f.input), QVariant()});
            const QString error = r.args.value(1).toList().value(0).toString();
            if (expected == Answer::Rows) {
                EXPECT_EQ(r.result.toInt(), 0) << error.toStdString();
            } else {
                EXPECT_EQ(r.result.toInt(), 1);
                EXPECT_EQ(error, expected == Answer::NoPrint ? kNoPrint : kNoQuery);
            }
        }
    }

    // The count that a group delete asks first: how many rows meet the condition.
    const QVariantList count{
        QVariantList{QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1")},
        orv::transport::unassigned(), QString()};
    const MethodResult counted = all->call(QStringLiteral("ContarSQL"), count);
    EXPECT_EQ(counted.result.toInt(), 0) << counted.args.value(2).toString().toStdString();
    EXPECT_GT(counted.args.value(1).toLongLong(), 0);
    const MethodResult refused = nothing->call(QStringLiteral("ContarSQL"), count);
    EXPECT_EQ(refused.result.toInt(), 1);
    EXPECT_EQ(refused.args.value(2).toString(), kNoQuery);
    EXPECT_FALSE(refused.args.value(1).isValid() && refused.args.value(1).toLongLong() > 0);
    // The group delete itself answers how many rows its condition met: a user who may delete in
    // group but not query is refused it before anything is deleted.
    const QString probe1 = QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND NOM_GRAE "
                                          "LIKE 'Z%'");
    const QVariantList groupDelete{
        QVariantList{probe1, QVariant(), QVariant(), QVariant(),
                     QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), probe1}},
        orv::transport::unassigned(), QString()};
    const MethodResult deleted =
        client(kDeleteOnly)->call(QStringLiteral("EjecutarSQL"), groupDelete);
    EXPECT_EQ(deleted.result.toInt(), 1);
    EXPECT_EQ(deleted.args.value(2).toString(), kNoQuery);

    // A user who may insert but not query adds a level that is there already: the refusal says
    // why, and only a user who may query is shown the row the server has.
    const DataPacket first = all->getRecords(
        QStringLiteral("DtsPBeNives"),
        QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1'"), {});
    ASSERT_GT(first.rowCount(), 0);
    orv::transport::Delta d = gradesDelta();
    const QVariantList values{QStringLiteral("SOLOALTA"),
                              QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 0))),
                              QStringLiteral("A"),
                              1,
                              first.value(0, first.indexOf(QStringLiteral("COD_NIVE"))),
                              QStringLiteral("-1"),
                              QStringLiteral("Repetido")};
    d.rows = {{orv::transport::UpdateKind::Insert, {}, values, {}}};
    for (const auto& [user, shown] : {std::pair{kAll, true}, std::pair{kInsertOnly, false}}) {
        SCOPED_TRACE(user.code);
        const orv::transport::ApplyResult r =
            client(user)->applyUpdates(QStringLiteral("DtsPBeNives"), d, {});
        ASSERT_EQ(r.errorCount, 1);
        EXPECT_EQ(!r.errors[0].currentValues.isEmpty(), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadRights, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
