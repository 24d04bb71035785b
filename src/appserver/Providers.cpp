#include "appserver/Providers.h"

#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QRegularExpression>

namespace orv::appserver {

const ProviderTable* ProviderDef::writeRule(const QString& t) const
{
    for (const ProviderTable& w : writable)
        if (w.table.compare(t.trimmed(), Qt::CaseInsensitive) == 0)
            return &w;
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
        {QStringLiteral("SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS WHERE (FOR_NOTA = "
                        ":P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA)"),
         {}},
    };
}

QList<ProviderDef> buildProviders()
{
    QList<ProviderDef> list;
    list.reserve(16); // each entry is filled in before the next one is added
    const auto add = [&](const char* name, const char* table) -> ProviderDef& {
        ProviderDef& p = list.emplace_back();
        p.name = QString::fromLatin1(name);
        p.table = QString::fromLatin1(table);
        return p;
    };
    const auto writes = [](ProviderDef& p, WritePolicy policy) {
        p.writable.push_back({p.table, policy});
    };

    ProviderDef& levels = add("DtsPBeNives", "BE_NIVES");
    writes(levels, WritePolicy::ProgramRights);
    levels.withoutRight = WithoutRight::EmptyOpen;

    // The grades of a level: every row of the company and level but the level's own.
    ProviderDef& grades = add("DtsPBeDNive", "BE_NIVES");
    writes(grades, WritePolicy::ProgramRights);
    grades.fixedStatement =
        QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR AND "
                       "COD_NIVE = :PIN_COD_NIVE AND COD_GRAE <> '-1' ORDER BY COD_GRAE");
    grades.withoutRight = WithoutRight::Empty;

    ProviderDef& header = add("DtsPGnEmpre", "GN_EMPRE");
    header.defaultStatement = kCompanyByCode;
    header.freeReads = {{kCompanyByCode, {}}, {kCompanyHeader, {}}, {kNotesHeader, {}}};

    ProviderDef& company = add("DtsGnEmpre", "GN_EMPRE");
    company.defaultStatement = kCompanyByCode;
    company.freeReads = {{kCompanyByCode, {}}};

    ProviderDef& temporal = add("DtsPTemporal", "");
    temporal.writable = {{QStringLiteral("GN_LOGBO"), WritePolicy::AppendOnly},
                         {QStringLiteral("GN_DREPO"), WritePolicy::SavedDefinitions}};
    temporal.freeReads = temporalReads();

    // The exports, the dynamic reports and the graphs print what the screen shows.
    add("DtsPExpExcel", "").readRight = ReadRight::Print;

    ProviderDef& links = add("DtsPGnUempr", "GN_UEMPR");
    links.defaultStatement = kUserCompanies;
    links.freeReads = {{kUserCompanies, QStringLiteral("P_COD_USUA")}};

    ProviderDef& notes = add("DtsPGnNotas", "GN_NOTAS");
    writes(notes, WritePolicy::OwnData);
    notes.freeReads = noteReads();

    add("DtsPExiste", "GN_NOTAS").freeReads = noteCounts();

    ProviderDef& users = add("DtsPGnUsuar", "GN_USUAR");
    users.defaultStatement = kUsers;
    // The notes form lists the users for the alternate user, in its own spelling.
    users.freeReads = {{kUsers, {}},
                       {QStringLiteral("select cod_usua,nom_usua from gn_usuar"), {}}};

    ProviderDef& mail = add("DtsPGnConot", "GN_CONOT");
    writes(mail, WritePolicy::OwnData);
    mail.freeReads = {{QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND "
                                      "RMT_NOTA = :RMT_NOTA"),
                       {}}};

    ProviderDef& files = add("DtsPGnNfile", "GN_NFILE");
    writes(files, WritePolicy::OwnData);
    files.freeReads = {{QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, "
                                       "RUT_FILE, DES_FILE FROM GN_NFILE WHERE "
                                       "UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = "
                                       ":PIN_RMT_NOTA"),
                        {}}};

    ProviderDef& reports = add("DtsPDRepo", "GN_DREPO");
    writes(reports, WritePolicy::SavedDefinitions);
    reports.readRight = ReadRight::Print;

    // Saved graphs of the graphs library.
    ProviderDef& graphs = add("DtsPDGraf", "GN_DGRAF");
    writes(graphs, WritePolicy::OwnData);
    graphs.readRight = ReadRight::Print;

    writes(add("DtsPCWord", "GN_CWORD"), WritePolicy::OwnData);
    return list;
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

} // namespace

const QList<ProviderDef>& providers()
{
    static const QList<ProviderDef> list = buildProviders();
    return list;
}

const ProviderDef* findProvider(const QString& name)
{
    for (const ProviderDef& p : providers())
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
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
    if (mayRead(rights, p.readRight))
        return sql;

    // Without the right, only a statement of the server's own runs, never the client's text.
    if (p.withoutRight == WithoutRight::Empty && !p.table.isEmpty())
        return emptyStatement(p.table);
    const QString asked = comparable(sql);
    for (const FreeRead& f : p.freeReads) {
        if (comparable(f.statement) != asked)
            continue;
        if (!f.userParam.isEmpty() && !namesUser(params, f.userParam, user))
            break;
        return f.statement;
    }
    if (QString columns = tableColumns(asked); !columns.isEmpty())
        return columns;
    if (p.withoutRight == WithoutRight::EmptyOpen && !p.table.isEmpty() && isEmptyOpen(asked))
        return emptyStatement(p.table);
    throw EInvalidOperation(readRefusal(p.readRight));
}

} // namespace orv::appserver
