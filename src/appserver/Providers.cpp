#include "appserver/Providers.h"

#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QRegularExpression>

namespace orv::appserver {

// Compares without regard to case or outer spaces and answers a pointer into this definition's own
// list, so it lives as long as the definition does. A provider with a main table may still write
// nothing: DtsPExiste names GN_NOTAS but has no writable entry, so it gets nullptr.
const ProviderTable* ProviderDef::writeRule(const QString& t) const
{
    for (const ProviderTable& w : writable)
        if (w.table.compare(t.trimmed(), Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

namespace {

QList<ProviderDef> buildProviders()
{
    const auto saved = WritePolicy::SavedDefinitions;
    const auto parts = WritePolicy::NoteParts;
    const QString byCompany =
        QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
    return {
        {QStringLiteral("DtsPBeNives"),
         QStringLiteral("BE_NIVES"),
         {{QStringLiteral("BE_NIVES"), WritePolicy::ProgramRights}},
         {},
         {}},
        // The grades of a level: every row of the company and level but the level's own.
        {QStringLiteral("DtsPBeDNive"),
         QStringLiteral("BE_NIVES"),
         {{QStringLiteral("BE_NIVES"), WritePolicy::ProgramRights}},
         QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR AND "
                        "COD_NIVE = :PIN_COD_NIVE AND COD_GRAE <> '-1' ORDER BY COD_GRAE"),
         {}},
        {QStringLiteral("DtsPGnEmpre"), QStringLiteral("GN_EMPRE"), {}, {}, byCompany},
        {QStringLiteral("DtsGnEmpre"), QStringLiteral("GN_EMPRE"), {}, {}, byCompany},
        {QStringLiteral("DtsPTemporal"),
         {},
         {{QStringLiteral("GN_LOGBO"), WritePolicy::AppendOnly},
          {QStringLiteral("GN_DREPO"), saved}},
         {},
         {}},
        {QStringLiteral("DtsPExpExcel"), {}, {}, {}, {}},
        {QStringLiteral("DtsPGnUempr"),
         QStringLiteral("GN_UEMPR"),
         {},
         {},
         QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA")},
        {QStringLiteral("DtsPGnNotas"),
         QStringLiteral("GN_NOTAS"),
         {{QStringLiteral("GN_NOTAS"), WritePolicy::NoteAuthor}},
         {},
         {}},
        {QStringLiteral("DtsPExiste"), QStringLiteral("GN_NOTAS"), {}, {}, {}},
        {QStringLiteral("DtsPGnUsuar"),
         QStringLiteral("GN_USUAR"),
         {},
         {},
         QStringLiteral("SELECT COD_USUA, NOM_USUA FROM GN_USUAR")},
        {QStringLiteral("DtsPGnConot"),
         QStringLiteral("GN_CONOT"),
         {{QStringLiteral("GN_CONOT"), parts}},
         {},
         {}},
        {QStringLiteral("DtsPGnNfile"),
         QStringLiteral("GN_NFILE"),
         {{QStringLiteral("GN_NFILE"), parts}},
         {},
         {}},
        {QStringLiteral("DtsPDRepo"),
         QStringLiteral("GN_DREPO"),
         {{QStringLiteral("GN_DREPO"), saved}},
         {},
         {}},
        // Saved graphs of the graphs library.
        {QStringLiteral("DtsPDGraf"),
         QStringLiteral("GN_DGRAF"),
         {{QStringLiteral("GN_DGRAF"), saved}},
         {},
         {}},
        {QStringLiteral("DtsPCWord"),
         QStringLiteral("GN_CWORD"),
         {{QStringLiteral("GN_CWORD"), saved}},
         {},
         {}},
    };
}

} // namespace

const QList<ProviderDef>& providers()
{
    static const QList<ProviderDef> list = buildProviders();
    return list;
}

bool readsFromStandby(const ProviderDef& provider)
{
    static const QStringList names{QStringLiteral("DtsPGnEmpre"), QStringLiteral("DtsGnEmpre"),
                                   QStringLiteral("DtsPGnUempr"), QStringLiteral("DtsPGnUsuar")};
    return names.contains(provider.name, Qt::CaseInsensitive);
}

// Returns the first entry that matches, so a second entry with the same name in another case would
// never be reached.
const ProviderDef* findProvider(const QString& name)
{
    for (const ProviderDef& p : providers())
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

namespace {

// The company of the selector and of the screen's report header, by its code.
const QString kCompanyByCode =
    QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
const QString kCompanyHeader =
    QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE "
                   "WHERE COD_EMPR = :PSM_COD_EMPR");
// The header of the notes' printout, by the same code.
const QString kNotesHeader =
    QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM "
                   "GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
const QString kUserCompanies =
    QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA");
const QString kUsers = QStringLiteral("SELECT COD_USUA, NOM_USUA FROM GN_USUAR");

// The notes the notes button and the notes form read: the user's own workspace, open to every
// session of the program whatever it may query.
const QString kNoteColumns =
    QStringLiteral("FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, "
                   "CUM_ALER, TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, "
                   "DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, "
                   "ACT_USUA, ACT_HORA, ACT_ESTA");

QList<FreeRead> noteReads()
{
    const QString select =
        QStringLiteral("SELECT ") + kNoteColumns + QStringLiteral(" FROM GN_NOTAS WHERE ");
    return {
        {select + QStringLiteral(
                      "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA "
                      "AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE "
                      ":PST_CON_CAMP) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) "
                      "LIKE :PST_FOR_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND "
                      "UPPER(CON_CAMP) LIKE :PST_CON_CAMP) ORDER BY RMT_NOTA"),
         {}},
        {select + QStringLiteral(
                      "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA "
                      "AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND "
                      "UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(CAM_NOTA) IS NULL) "
                      "ORDER BY RMT_NOTA"),
         {}},
        {select + QStringLiteral("UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE "
                                 ":P_USU_NOTA AND RMT_NOTA = :P_RMT_NOTA"),
         {}},
        {QStringLiteral("SELECT ") + kNoteColumns +
             QStringLiteral(" FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = :FOR_NOTA AND "
                            "RMT_NOTA = :RMT_NOTA"),
         {}},
    };
}

// Whether a form (or one of its records) has notes: the notes button asks it as the screen
// starts and on every record it shows.
QList<FreeRead> noteCounts()
{
    const QString count = QStringLiteral("SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE ");
    return {
        {count + QStringLiteral(
                     "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND "
                     "UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) OR "
                     "(TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(CAM_NOTA) "
                     "LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)"),
         {}},
        {count + QStringLiteral("(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE "
                                ":P_USU_NOTA AND CAM_NOTA IS NULL) OR (TIP_ALER LIKE 'G' AND "
                                "UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND CAM_NOTA IS NULL)"),
         {}},
    };
}

// The ad-hoc reads the screens make whatever the user may query: the program's Vexaflags
// variables (every company change), the lists of the program's saved reports, graphs and merges
// (the tools menu), and the next number of a note.
QList<FreeRead> temporalReads()
{
    return {
        {QStringLiteral("SELECT COD_VARI FROM GN_DVEXA WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = "
                        ":P_COD_PROG"),
         {}},
        {QStringLiteral("SELECT * FROM GN_DREPO WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP)"), {}},
        {QStringLiteral("SELECT * FROM GN_DGRAF WHERE FOR_DGRA = :P_FOR_DGRA"), {}},
        {QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :P_FOR_CWOR"), {}},
    };
}

// A statement as the free reads are compared: blanks collapsed, upper case. Two texts that
// differ only there run the same way, and the server runs its own copy in any case.
QString comparable(const QString& statement)
{
    return statement.simplified().toUpper();
}

bool isEmptyOpen(const QString& comparableText)
{
    QString t = comparableText;
    t.replace(QStringLiteral(" = "), QStringLiteral("="));
    return t.endsWith(QLatin1String(" AND 1=0")) || t.endsWith(QLatin1String(" WHERE 1=0"));
}

QString emptyStatement(const QString& table)
{
    return QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table);
}

// "SELECT * FROM table WHERE 1=0": the columns of a table of the schema, which a screen reads
// to build a buffer (the audit log's) before it writes anything.
QString tableColumns(const QString& comparableText)
{
    static const QRegularExpression shape(
        QStringLiteral("^SELECT \\* FROM ([A-Z0-9_]+) WHERE 1 ?= ?0$"));
    const QRegularExpressionMatch m = shape.match(comparableText);
    if (!m.hasMatch())
        return {};
    const TableDef* table = findTable(m.captured(1));
    return table && !table->internal ? emptyStatement(table->name) : QString();
}

bool namesUser(const transport::ParamList& params, const QString& name, const QString& user)
{
    for (const transport::Param& p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value.toString().trimmed().compare(user, Qt::CaseInsensitive) == 0;
    return false;
}

// What each provider answers without the right its reads need (the query right unless said).
QHash<QString, ReadRule> buildReadRules()
{
    QHash<QString, ReadRule> rules;
    const auto rule = [&](const char* provider) -> ReadRule& {
        return rules[QString::fromLatin1(provider).toUpper()];
    };
    rule("DtsPBeNives").withoutRight = WithoutRight::EmptyOpen;
    // The grades follow the level on screen: a session that may not query has only the levels
    // it adds, and is shown none of their grades.
    rule("DtsPBeDNive").withoutRight = WithoutRight::Empty;
    rule("DtsPGnEmpre").freeReads = {
        {kCompanyByCode, {}}, {kCompanyHeader, {}}, {kNotesHeader, {}}};
    rule("DtsGnEmpre").freeReads = {{kCompanyByCode, {}}};
    rule("DtsPTemporal").freeReads = temporalReads();
    rule("DtsPGnUempr").freeReads = {{kUserCompanies, QStringLiteral("P_COD_USUA")}};
    rule("DtsPGnNotas").freeReads = noteReads();
    rule("DtsPExiste").freeReads = noteCounts();
    // The notes form lists the users for the alternate user, in its own spelling.
    rule("DtsPGnUsuar").freeReads = {
        {kUsers, {}}, {QStringLiteral("select cod_usua,nom_usua from gn_usuar"), {}}};
    rule("DtsPGnConot").freeReads = {{QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = "
                                                     ":FOR_NOTA AND RMT_NOTA = :RMT_NOTA"),
                                      {}}};
    rule("DtsPGnNfile").freeReads = {
        {QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
                        "DES_FILE FROM GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND "
                        "RMT_NOTA = :PIN_RMT_NOTA"),
         {}}};
    // The exports, the dynamic reports and the graphs print what the screen shows.
    for (const char* printing : {"DtsPExpExcel", "DtsPDRepo", "DtsPDGraf"})
        rule(printing).right = ReadRight::Print;
    return rules;
}

} // namespace

const ReadRule& readRule(const ProviderDef& p)
{
    // One rule per provider, in the order of providers(), looked up once.
    static const QList<ReadRule> byProvider = [] {
        const QHash<QString, ReadRule> named = buildReadRules();
        QList<ReadRule> list;
        for (const ProviderDef& d : providers())
            list.push_back(named.value(d.name.toUpper()));
        return list;
    }();
    const QList<ProviderDef>& all = providers();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (&all[i] == &p)
            return byProvider[i];
    static const ReadRule strict;
    return strict;
}

QString readStatement(const ProviderDef& p, const Rights& rights, const QString& user,
                      const QString& commandText, const transport::ParamList& params)
{
    QString sql = p.fixedStatement;
    if (sql.isEmpty())
        sql = commandText.trimmed().isEmpty() ? p.defaultStatement : commandText;
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(
            QStringLiteral("El proveedor %1 no recibió ninguna sentencia").arg(p.name));
    const ReadRule& rule = readRule(p);
    if (mayRead(rights, rule.right))
        return sql;

    // Without the right, only a statement of the server's own runs, never the client's text.
    if (rule.withoutRight == WithoutRight::Empty && !p.table.isEmpty())
        return emptyStatement(p.table);
    const QString asked = comparable(sql);
    for (const FreeRead& f : rule.freeReads) {
        if (comparable(f.statement) != asked)
            continue;
        if (!f.userParam.isEmpty() && !namesUser(params, f.userParam, user))
            break;
        return f.statement;
    }
    if (QString columns = tableColumns(asked); !columns.isEmpty())
        return columns;
    if (rule.withoutRight == WithoutRight::EmptyOpen && !p.table.isEmpty() && isEmptyOpen(asked))
        return emptyStatement(p.table);
    throw EInvalidOperation(readRefusal(rule.right));
}

} // namespace orv::appserver
