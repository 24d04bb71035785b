#include "appserver/Schema.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QDateTime>

namespace orv::appserver {

using transport::FieldType;

// An engine name other than "PG" is treated as SQLite.
Dialect dialectOf(const SqlConnection& connection)
{
    return connection.engineName() == u"PG" ? Dialect::Postgres : Dialect::Sqlite;
}

// Ignores case but does not trim, unlike findTable, so a name with outer spaces is not found. The
// pointer leads into this table's column list.
const ColumnDef* TableDef::column(const QString& n) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool TableDef::isKey(const QString& n) const
{
    return primaryKey.contains(n, Qt::CaseInsensitive);
}

// True only when the three columns that audit() adds are all present; one or two of them are not
// enough.
bool TableDef::hasAuditColumns() const
{
    return column(QStringLiteral("ACT_USUA")) && column(QStringLiteral("ACT_HORA")) &&
           column(QStringLiteral("ACT_ESTA"));
}

namespace {

ColumnDef str(const char* name, int size, bool notNull = false)
{
    return {QString::fromLatin1(name), FieldType::String, size, notNull, {}};
}
ColumnDef since(ColumnDef c, int version)
{
    c.since = version;
    return c;
}
ColumnDef secret(ColumnDef c)
{
    c.secret = true;
    return c;
}
ColumnDef memo(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Memo, 0, false, {}};
}
ColumnDef smallint(const char* name, bool notNull = false, const char* def = "")
{
    return {QString::fromLatin1(name), FieldType::SmallInt, 0, notNull, QString::fromLatin1(def)};
}
ColumnDef integer(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), FieldType::Integer, 0, notNull, {}};
}
ColumnDef bigint(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), FieldType::LargeInt, 0, notNull, {}};
}
ColumnDef flt(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), FieldType::Float, 0, notNull, {}};
}
ColumnDef stamp(const char* name, bool notNull = false)
{
    return {QString::fromLatin1(name), FieldType::DateTime, 0, notNull, {}};
}
ColumnDef date(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Date, 0, false, {}};
}
ColumnDef blob(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Blob, 0, false, {}};
}

// The audit columns of the suite: user, moment and change mark ("A" added, "M" modified).
QList<ColumnDef> audit(bool required)
{
    // The flag makes all three columns NOT NULL together. BE_NIVES is the one table that asks for
    // it.
    return {str("ACT_USUA", 8, required), stamp("ACT_HORA", required),
            str("ACT_ESTA", 1, required)};
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;
    // Companies. The currency texts feed the amount in words; EMP_DEFA marks the default one.
    t.push_back({QStringLiteral("GN_EMPRE"),
                 QList<ColumnDef>{smallint("COD_EMPR", true), str("INI_EMPR", 10),
                                  str("NOM_EMPR", 80, true), flt("NIT_EMPR"), smallint("PAI_EMPR"),
                                  blob("BMP_REPO"), str("EMP_DEFA", 1), str("UNI_DADE", 30),
                                  str("UNI_DADS", 30), str("CEN_TAVO", 30), str("TER_MINA", 30),
                                  str("FOR_CTVO", 10)} +
                     audit(false),
                 {QStringLiteral("COD_EMPR")}});
    // Users of the suite. TIP_USUA is the type letter (C, D, A); BLO_USUA "S" blocks the login.
    t.push_back(
        {QStringLiteral("GN_USUAR"),
         QList<ColumnDef>{str("COD_USUA", 8, true), str("NOM_USUA", 60), str("TIP_USUA", 1, true),
                          smallint("COD_EMPR"), str("USU_MBOX", 100), secret(str("PAS_MBOX", 100)),
                          str("BLO_USUA", 1)} +
             audit(false),
         {QStringLiteral("COD_USUA")}});
    // Companies a user may work in.
    t.push_back(
        {QStringLiteral("GN_UEMPR"),
         QList<ColumnDef>{str("COD_USUA", 8, true), smallint("COD_EMPR", true)} + audit(false),
         {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")}});
    t.push_back(
        {QStringLiteral("GN_PROGR"),
         QList<ColumnDef>{str("COD_PROG", 20, true), str("NOM_PROG", 80), str("RTF_HELP", 150)} +
             audit(false),
         {QStringLiteral("COD_PROG")}});
    // Levels and grades: a level in use is the row whose COD_GRAE and NOM_GRAE are "-1".
    t.push_back(
        {QStringLiteral("BE_NIVES"),
         audit(true) + QList<ColumnDef>{smallint("COD_EMPR", true), integer("CAS_CONT"),
                                        integer("COD_NIVE", true), str("COD_GRAE", 16, true),
                                        str("NOM_GRAE", 128, true)},
         {QStringLiteral("COD_EMPR"), QStringLiteral("COD_NIVE"), QStringLiteral("COD_GRAE")}});
    // Audit log: clients address its columns by position, so the order is part of the format.
    t.push_back(
        {QStringLiteral("GN_LOGBO"),
         QList<ColumnDef>{str("LOG_TIPO", 1, true), str("LOG_USUA", 8), stamp("LOG_FECH"),
                          str("LOG_TABL", 100), memo("LOG_REGI"), str("LOG_IPAD", 255),
                          str("LOG_MAQU", 60), flt("COD_EMPL"), since(smallint("COD_EMPR"), 2)},
         {}});
    t.push_back(
        {QStringLiteral("GN_NOTAS"),
         QList<ColumnDef>{str("FOR_NOTA", 20, true), integer("RMT_NOTA", true), str("CAM_NOTA", 8),
                          str("CON_CAMP", 255),      str("ALE_NOTA", 1),        str("TIP_ALER", 1),
                          stamp("FEC_ALER"),         str("CUM_ALER", 1),        str("TEM_NOTA", 50),
                          str("PRI_ALER", 1),        str("COR_ALER", 1),        str("USU_NOTA", 8),
                          str("USU_ALTE", 8),        stamp("FEC_NOTA"),         str("DES_NOT1", 50),
                          str("DES_NOT2", 50),       str("DES_NOT3", 50),       str("DES_NOT4", 50),
                          str("DES_NOT5", 50),       str("MOS_NOTA", 1),        memo("LIT_NOTA")} +
             audit(false),
         {QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA")}});
    t.push_back(
        {QStringLiteral("GN_CONOT"),
         audit(false) + QList<ColumnDef>{str("FOR_NOTA", 20, true), integer("RMT_NOTA", true),
                                         smallint("COD_EMPR", true), flt("COD_EMPL", true)},
         {QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"), QStringLiteral("COD_EMPR"),
          QStringLiteral("COD_EMPL")}});
    t.push_back(
        {QStringLiteral("GN_NFILE"),
         audit(false) + QList<ColumnDef>{str("FOR_NOTA", 20, true), integer("RMT_NOTA", true),
                                         str("RUT_FILE", 250, true), str("DES_FILE", 255)},
         {QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"), QStringLiteral("RUT_FILE")}});
    t.push_back({QStringLiteral("GN_DREPO"),
                 audit(false) + QList<ColumnDef>{str("FOR_DREP", 20, true),
                                                 integer("RMT_DREP", true), str("NOM_DREP", 50),
                                                 str("RUT_DREP", 150), blob("REP_PLAN")},
                 {QStringLiteral("FOR_DREP"), QStringLiteral("RMT_DREP")}});
    t.push_back(
        {QStringLiteral("GN_DGRAF"),
         audit(false) + QList<ColumnDef>{str("FOR_DGRA", 20, true), integer("RMT_DGRA", true),
                                         str("NOM_DGRA", 50), blob("DEF_DGRA")},
         {QStringLiteral("FOR_DGRA"), QStringLiteral("RMT_DGRA")}});
    t.push_back(
        {QStringLiteral("GN_CWORD"),
         audit(false) + QList<ColumnDef>{str("FOR_CWOR", 20, true), integer("RMT_CWOR", true),
                                         str("NOM_CWOR", 50), str("RUT_PLAN", 150),
                                         str("RUT_DATA", 150), str("CAM_GENE", 255)},
         {QStringLiteral("FOR_CWOR"), QStringLiteral("RMT_CWOR")}});
    // Flag codes per program and their values per company and country (0 = all).
    t.push_back(
        {QStringLiteral("GN_DVEXA"),
         QList<ColumnDef>{str("COD_PROG", 20, true), str("COD_VARI", 8, true)} + audit(false),
         {QStringLiteral("COD_PROG"), QStringLiteral("COD_VARI")}});
    t.push_back(
        {QStringLiteral("GN_VEXAF"),
         QList<ColumnDef>{str("COD_VARI", 8, true), memo("DES_VARI"), str("VAL_VARI", 20, true),
                          smallint("EMP_VARI", true, "0"), smallint("PAI_VARI", true, "0")} +
             audit(false),
         {QStringLiteral("COD_VARI"), QStringLiteral("EMP_VARI"), QStringLiteral("PAI_VARI")}});
    // Screen rules per program.
    t.push_back({QStringLiteral("GN_REGLA"),
                 QList<ColumnDef>{str("COD_PROG", 20, true), integer("RMT_REGL", true),
                                  str("NOM_REGL", 50), memo("DES_REGL"), str("ACT_REGL", 1)} +
                     audit(false),
                 {QStringLiteral("COD_PROG"), QStringLiteral("RMT_REGL")}});
    // Employees' biodata and contracts.
    t.push_back({QStringLiteral("BI_EMPLE"),
                 QList<ColumnDef>{smallint("COD_EMPR", true), flt("COD_EMPL", true),
                                  str("NOM_EMPL", 60), str("APE_EMPL", 60), str("TIP_DOCU", 2),
                                  str("COD_INTE", 20), str("SEX_EMPL", 1), str("NAC_IONA", 30),
                                  date("FEC_NACI"), str("EST_CIVI", 1)} +
                     audit(false),
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL")}});
    t.push_back(
        {QStringLiteral("NM_CONTR"),
         QList<ColumnDef>{
             smallint("COD_EMPR", true), flt("COD_EMPL", true), integer("NRO_CONT", true),
             str("COD_CARG", 10),        str("COD_CCOS", 10),   str("COD_CENP", 10),
             str("COD_AREA", 10),        str("COD_GPRO", 10),   str("COD_TNOM", 10),
             str("TIP_CONT", 2),         str("TIP_SALA", 2),    str("FOR_PAGO", 2),
             str("COD_ARBO", 10),        str("IDE_ARBO", 20),   str("COD_NIV1", 10),
             str("COD_NIV2", 10),        str("COD_NIV3", 10),   str("COD_NIV4", 10),
             str("COD_NIV5", 10),        str("COD_NIV6", 10),   str("COD_NIV7", 10),
             integer("RMT_NIVE"),        date("FEC_INGR"),      str("IND_ACTI", 1)} +
             audit(false),
         {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")}});
    // Employees' studies: the level and grade (BE_NIVES) each one reached, numbered per
    // employee. A level's own studies carry the grade "-1", as the level's row does.
    TableDef studies{
        QStringLiteral("BI_ESTUD"),
        QList<ColumnDef>{smallint("COD_EMPR", true), flt("COD_EMPL", true),
                         integer("NRO_ESTU", true), integer("COD_NIVE", true),
                         str("COD_GRAE", 16, true), date("FEC_INIC"), date("FEC_FINA")} +
            audit(false),
        {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_ESTU")}};
    studies.since = 4;
    t.push_back(studies);

    // The server's own tables.
    TableDef pwd{
        QStringLiteral("orv_user_password"),
        QList<ColumnDef>{str("cod_usua", 8, true), str("pwd_hash", 255, true), stamp("act_hora")},
        {QStringLiteral("cod_usua")},
        true};
    TableDef rights{QStringLiteral("orv_user_rights"),
                    {str("cod_usua", 8, true), str("cod_prog", 20, true), str("flg_dere", 9, true)},
                    {QStringLiteral("cod_usua"), QStringLiteral("cod_prog")},
                    true};
    TableDef apply{QStringLiteral("orv_apply_log"),
                   {str("apply_key", 128, true), str("cod_usua", 8, true), memo("result"),
                    stamp("act_hora", true)},
                   {QStringLiteral("apply_key")},
                   true};
    TableDef exits{QStringLiteral("orv_program_exit"),
                   {str("cod_usua", 8, true), str("cod_prog", 20, true), stamp("exit_time", true)},
                   {},
                   true};
    t.push_back(pwd);
    t.push_back(rights);
    t.push_back(apply);
    t.push_back(exits);

    // The structured change log: one row per operation, one per column of each row it changed.
    TableDef operations{QStringLiteral("orv_change_op"),
                        {bigint("op_id", true), str("op_kind", 1, true), str("cod_usua", 8, true),
                         stamp("op_time", true), smallint("cod_empr"), str("tabl", 100, true),
                         str("reason", 255), bigint("reverts"), str("address", 255),
                         str("machine", 60)},
                        {QStringLiteral("op_id")},
                        true,
                        3};
    TableDef changes{QStringLiteral("orv_change"),
                     {bigint("op_id", true), integer("seq", true), str("kind", 1, true),
                      str("tabl", 100, true), smallint("cod_empr"), memo("row_key"),
                      str("col", 30, true), smallint("col_type", true), memo("old_value"),
                      memo("new_value")},
                     {QStringLiteral("op_id"), QStringLiteral("seq"), QStringLiteral("col")},
                     true,
                     3};
    t.push_back(operations);
    t.push_back(changes);

    // The companies that require the reason of deletes, group changes and reverts ("S").
    TableDef rules{QStringLiteral("orv_company_rule"),
                   {smallint("cod_empr", true), str("reason_required", 1, true)},
                   {QStringLiteral("cod_empr")},
                   true,
                   5};
    t.push_back(rules);
    // When each user last opened each program in each company, by the server's clock, so that
    // a screen can tell what other users changed since.
    t.push_back(
        {QStringLiteral("orv_last_visit"),
         {str("cod_usua", 8, true), str("cod_prog", 20, true), smallint("cod_empr", true),
          stamp("visit_time", true)},
         {QStringLiteral("cod_usua"), QStringLiteral("cod_prog"), QStringLiteral("cod_empr")},
         true,
         6});
    return t;
}

} // namespace

const QList<TableDef>& schemaTables()
{
    // Built on first use and constant afterwards, so the TableDef and ColumnDef pointers given out
    // by the lookups stay valid. DeltaLayout relies on this, as it keeps such pointers.
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Finds internal tables too, so a caller acting for a client has to test the internal mark itself,
// as existeRegistro does.
const TableDef* findTable(const QString& name)
{
    const QString n = name.trimmed();
    for (const TableDef& t : schemaTables())
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isCompanyTable(const TableDef& table)
{
    return !table.internal && table.column(QStringLiteral("COD_EMPR")) &&
           table.name.compare(QLatin1String("GN_USUAR"), Qt::CaseInsensitive) != 0 &&
           !isAuditLogTable(table.name);
}

QList<const TableDef*> companyTables()
{
    QList<const TableDef*> out;
    for (const TableDef& t : schemaTables())
        if (isCompanyTable(t))
            out.push_back(&t);
    return out;
}

QStringList serverWrittenTables()
{
    return {QString::fromLatin1(kAuditLogTable), QStringLiteral("GN_NOTAS"),
            QStringLiteral("GN_NFILE"),          QStringLiteral("GN_CONOT"),
            QStringLiteral("GN_DREPO"),          QStringLiteral("GN_DGRAF"),
            QStringLiteral("GN_CWORD")};
}

bool isAuditLogTable(const QString& table)
{
    return table.trimmed().compare(QLatin1String(kAuditLogTable), Qt::CaseInsensitive) == 0;
}

QStringList notePartTables()
{
    return {QStringLiteral("GN_NFILE"), QStringLiteral("GN_CONOT")};
}

bool isServerWrittenTable(const QString& table)
{
    return serverWrittenTables().contains(table.trimmed(), Qt::CaseInsensitive);
}

// An unknown table or column answers false, so a false result does not prove that the column
// exists.
bool isSecretColumn(const QString& table, const QString& column)
{
    const TableDef* t = findTable(table);
    const ColumnDef* c = t ? t->column(column) : nullptr;
    return c && c->secret;
}

// Tables without a secret column get no entry. With the present definitions the result is a single
// pair, GN_USUAR with PAS_MBOX; pwd_hash does not carry the mark, and its table is internal
// instead.
QList<QPair<QString, QStringList>> secretColumns()
{
    QList<QPair<QString, QStringList>> out;
    for (const TableDef& t : schemaTables()) {
        QStringList columns;
        for (const ColumnDef& c : t.columns)
            if (c.secret)
                columns << c.name;
        if (!columns.isEmpty())
            out.push_back({t.name, columns});
    }
    return out;
}

QString columnTypeSql(const ColumnDef& c, Dialect dialect)
{
    switch (c.type) {
    case FieldType::String:
    case FieldType::WideString:
        // A text column without a length cannot be a VARCHAR(n) and becomes TEXT.
        return c.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(c.size) : QStringLiteral("TEXT");
    case FieldType::Memo:
    case FieldType::WideMemo:
        return QStringLiteral("TEXT");
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
    case FieldType::Currency:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::BCD:
        return QStringLiteral("NUMERIC(18,4)");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Blob:
        // The one type whose name depends on the dialect, since PostgreSQL has no BLOB type.
        return dialect == Dialect::Postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    // Leaves the switch for the TEXT fallback below. As there is no default label, a compiler can
    // warn when a new field type is not handled here.
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("TEXT");
}

namespace {

QString columnSql(const ColumnDef& c, Dialect dialect)
{
    QString col = c.name + QLatin1Char(' ') + columnTypeSql(c, dialect);
    if (!c.defaultValue.isEmpty())
        col += QStringLiteral(" DEFAULT ") + c.defaultValue;
    if (c.notNull)
        col += QStringLiteral(" NOT NULL");
    return col;
}

} // namespace

QString createTableSql(const TableDef& table, Dialect dialect, int version)
{
    QStringList parts;
    for (const ColumnDef& c : table.columns) {
        if (c.since > version)
            continue;
        parts << columnSql(c, dialect);
    }
    if (!table.primaryKey.isEmpty())
        parts
            << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

namespace {

// Version 1: every table of the system and of the server. Later changes of the definitions
// above go into new migrations with their own ALTER statements.
QStringList migration1(Dialect dialect)
{
    QStringList s;
    for (const TableDef& t : schemaTables())
        if (t.since == 1)
            s << createTableSql(t, dialect, 1);
    s << QStringLiteral(
        "CREATE INDEX orv_program_exit_user ON orv_program_exit (cod_usua, cod_prog)");
    s << QStringLiteral("CREATE INDEX gn_logbo_tabl ON GN_LOGBO (LOG_TABL, LOG_FECH)");
    return s;
}

// The columns a later version added to the tables, after the columns already there.
QStringList addedColumns(int version, Dialect dialect)
{
    QStringList s;
    for (const TableDef& t : schemaTables())
        for (const ColumnDef& c : t.columns)
            if (c.since == version && t.since < version)
                s << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                         .arg(t.name, columnSql(c, dialect));
    return s;
}

// The tables a later version created.
QStringList addedTables(int version, Dialect dialect)
{
    QStringList s;
    for (const TableDef& t : schemaTables())
        if (t.since == version)
            s << createTableSql(t, dialect, version);
    return s;
}

// Version 2: the company of an audit entry, so that an auditor reads his companies' entries.
QStringList migration2(Dialect dialect)
{
    return addedColumns(2, dialect);
}

// Version 3: the structured change log. Operations are numbered by a sequence on PostgreSQL
// (concurrent operations each take their own) and by the largest number plus one on SQLite,
// whose writers take turns.
//
// Every audited commit writes into these tables, and on SQLite each table and index a commit
// touches costs it a page written to the log, so they keep as few as the reads need: on SQLite
// the operation's number is the table's own row number and the changes are stored in the order
// of their key. The changes after a moment are the ones with the largest numbers (an
// operation's number is taken as it commits); a record's history is found by its key.
QStringList migration3(Dialect dialect)
{
    QStringList s = addedTables(3, dialect);
    if (dialect == Dialect::Sqlite)
        for (QString& create : s) {
            if (create.startsWith(QLatin1String("CREATE TABLE orv_change_op ")))
                create.replace(QStringLiteral("op_id BIGINT"), QStringLiteral("op_id INTEGER"));
            else if (create.startsWith(QLatin1String("CREATE TABLE orv_change ")))
                create += QStringLiteral(" WITHOUT ROWID");
        }
    if (dialect == Dialect::Postgres)
        s << QStringLiteral("CREATE SEQUENCE orv_change_op_seq");
    s << QStringLiteral("CREATE INDEX orv_change_row ON orv_change (tabl, row_key)");
    return s;
}

// Version 4: the employees' studies, and the index that counts them per level and grade.
QStringList migration4(Dialect dialect)
{
    QStringList s = addedTables(4, dialect);
    s << QStringLiteral("CREATE INDEX bi_estud_nivel ON BI_ESTUD (COD_EMPR, COD_NIVE, COD_GRAE)");
    return s;
}

// Version 5: the companies' rules about the reason of a change.
QStringList migration5(Dialect dialect)
{
    return addedTables(5, dialect);
}

// Version 6: when each user last opened each program in each company, and the levels and
// grades of a company by the moment of their last change, so that the rows changed since a
// visit are found without reading the whole company (a large one holds a million grades).
QStringList migration6(Dialect dialect)
{
    return addedTables(6, dialect)
           << QStringLiteral("CREATE INDEX be_nives_act_hora ON BE_NIVES (COD_EMPR, ACT_HORA)");
}

// Version 7: the notes by their place, as the notes button looks for them after every scroll:
// form and record key in upper case, compared by equality. The field's name comes after them:
// it is compared as a pattern, since field names hold the "_" wildcard; the author, kind and
// alternate user follow, who may read each note.
//
// On SQLite the apply log becomes a table without row ids: its rows are found by their key
// alone, and a table of its own key keeps them in one tree instead of a table and the index of
// its key, one page less to write at the commit of every apply.
QStringList migration7(Dialect dialect)
{
    QStringList s{
        QStringLiteral("CREATE INDEX gn_notas_lugar ON GN_NOTAS (UPPER(FOR_NOTA), UPPER(CON_CAMP), "
                       "UPPER(CAM_NOTA), USU_NOTA, TIP_ALER, USU_ALTE)")};
    if (dialect == Dialect::Sqlite) {
        const TableDef* log = findTable(QStringLiteral("orv_apply_log"));
        TableDef rebuilt = *log;
        rebuilt.name = QStringLiteral("orv_apply_log_nueva");
        QStringList columns;
        for (const ColumnDef& c : log->columns)
            columns << c.name;
        s << createTableSql(rebuilt, dialect, 7) + QStringLiteral(" WITHOUT ROWID")
          << QStringLiteral("INSERT INTO orv_apply_log_nueva (%1) SELECT %1 FROM orv_apply_log")
                 .arg(columns.join(QStringLiteral(", ")))
          << QStringLiteral("DROP TABLE orv_apply_log")
          << QStringLiteral("ALTER TABLE orv_apply_log_nueva RENAME TO orv_apply_log");
    }
    return s;
}

} // namespace

const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> list = {
        {1, QStringLiteral("tablas del sistema y del servidor"), &migration1},
        {2, QStringLiteral("empresa de las pistas de auditoría"), &migration2},
        {3, QStringLiteral("registro estructurado de cambios"), &migration3},
        {4, QStringLiteral("estudios de los empleados"), &migration4},
        {5, QStringLiteral("empresas que exigen el motivo de los cambios"), &migration5},
        {6, QStringLiteral("última visita de cada usuario a cada programa"), &migration6},
        {7, QStringLiteral("notas por su lugar; registro de aplicaciones por su clave"),
         &migration7},
    };
    return list;
}

int latestSchemaVersion()
{
    return migrations().back().version;
}

namespace {

QString createVersionTable(Dialect dialect)
{
    // IF NOT EXISTS lets this run on each call. The primary key on version stops a migration from
    // being recorded twice.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version INTEGER NOT NULL PRIMARY KEY, "
                          "description VARCHAR(200), applied_at TIMESTAMP NOT NULL)")
        .arg(QLatin1String(kSchemaVersionTable));
}

int readVersion(SqlConnection& c)
{
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT MAX(version) AS v FROM %1").arg(QLatin1String(kSchemaVersionTable)),
        {});
    // MAX over an empty table still answers one row, holding NULL. That is the state of a new
    // database and counts as version 0.
    if (p.rowCount() == 0 || p.value(0, 0).isNull())
        return 0;
    return p.value(0, 0).toInt();
}

} // namespace

// Asking for the version also creates the version table when it is missing, so the connection
// needs the right to do so.
int schemaVersion(SqlConnection& c)
{
    c.exec(createVersionTable(dialectOf(c)), {});
    return readVersion(c);
}

int migrate(SqlConnection& c)
{
    const Dialect dialect = dialectOf(c);
    c.exec(createVersionTable(dialect), {});
    // Every version is applied that the database has not recorded, not only those above its
    // highest: a database made by a build that lacked a version in between still gets it.
    const auto missing = [&c] {
        const transport::DataPacket p = c.queryAll(
            QStringLiteral("SELECT version FROM %1").arg(QLatin1String(kSchemaVersionTable)), {});
        QList<int> applied;
        for (int r = 0; r < p.rowCount(); ++r)
            applied << p.value(r, 0).toInt();
        QList<const Migration*> out;
        for (const Migration& m : migrations())
            if (!applied.contains(m.version))
                out << &m;
        return out;
    };
    if (missing().isEmpty())
        return readVersion(c);

    c.begin();
    try {
        if (dialect == Dialect::Postgres) {
            // Serialises concurrent first opens; SQLite's BEGIN IMMEDIATE already does.
            c.queryAll(QStringLiteral("SELECT pg_advisory_xact_lock(720100)"), {});
        }
        const int before = readVersion(c);
        for (const Migration* m : missing()) {
            for (const QString& statement : m->statements(dialect))
                c.exec(statement, {});
            c.exec(QStringLiteral("INSERT INTO %1 (version, description, applied_at) "
                                  "VALUES (:V, :D, :T)")
                       .arg(QLatin1String(kSchemaVersionTable)),
                   {{QStringLiteral("V"), FieldType::Integer, m->version},
                    {QStringLiteral("D"), FieldType::String, m->description},
                    {QStringLiteral("T"), FieldType::DateTime, QDateTime::currentDateTime()}});
        }
        c.commit();
        return before;
    } catch (...) {
        if (c.inTransaction())
            c.rollback();
        throw;
    }
}

} // namespace orv::appserver
