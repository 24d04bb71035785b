/*
 * Runs three commands that bring a database's schema up to date, save one user, or load
 * demonstration data, each returning an exit code. Every command body runs inside guarded, so the
 * code beneath it reports a failure by throwing and the text is printed in one place. The user and
 * demo commands check their arguments first, then open a migrated connection, then make all their
 * writes under one Tx, which rolls back unless commit was reached. Migration comes before that
 * transaction begins, so the rollback does not cover it. The insert helpers open no transaction of
 * their own and count on the caller's.
 */
#include "appserver/Commands.h"

#include "appserver/ChangeReasons.h"
#include "appserver/DatabaseText.h"
#include "appserver/Passwords.h"
#include "appserver/Rights.h"
#include "appserver/Schema.h"
#include "appserver/SessionGrant.h"
#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace orv::appserver {

using transport::FieldType;
using transport::ParamList;

namespace {

// Errors go to stderr and results to stdout, so a script can capture one without the other.
// Qt::endl flushes, so the text is out before the process ends.
void printError(const QString& text)
{
    QTextStream err(stderr);
    err << QStringLiteral("Error: ") << text << Qt::endl;
}

void printInfo(const QString& text)
{
    QTextStream out(stdout);
    out << text << Qt::endl;
}

// Turns the outcome of a command body into its exit code: 0 when it returns, 1 when it throws.
// Locals of the body, a Tx included, are destroyed before the handler prints, so a rollback has
// already happened when the user reads the error. An exception of a type outside the two handlers
// passes through.
template <typename F> int guarded(F&& f)
{
    try {
        f();
        return 0;
    } catch (const Exception& e) {
        printError(e.message());
    } catch (const std::exception& e) {
        // what() gives plain bytes, which are read in the system's local encoding; the handler
        // above needs no conversion because its message is already a QString.
        printError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}

// Gives a connection whose tables are at the latest schema version, so callers can write at once.
// It must be called before a Tx is opened.
std::unique_ptr<SqlConnection> openMigrated(const QString& database)
{
    std::unique_ptr<SqlBackend> backend = openBackend(database);
    std::unique_ptr<SqlConnection> c = backend->connect();
    migrate(*c);
    // The connection keeps no reference to its backend object.
    return c;
}

// Reads a comma-separated list of company codes, keeping the order of first appearance: "3, 1,,3"
// gives 3 and 1. An empty text gives an empty list, which the caller has to deal with.
QList<int> parseCompanies(const QString& text)
{
    QList<int> list;
    // SkipEmptyParts drops only parts with no characters at all. In "1, ,2" the middle part is a
    // blank, which trims to nothing, fails toInt and is refused.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        // 32767 is the top of a 16-bit integer, as the codes are bound as SmallInt. Text that is
        // not a number leaves ok false and is refused here too.
        if (!ok || v <= 0 || v > 32767)
            throw EConvertError(
                QStringLiteral("Código de empresa no válido: %1").arg(part.trimmed()));
        // A repeated code is dropped because writeUser inserts one GN_UEMPR row for each entry.
        if (!list.contains(v))
            list << v;
    }
    return list;
}

// The values writeUser stores as they are, so whoever fills it must have checked them. commandDemo
// fills it by position: swapping two fields of the same type, such as rights and name, would still
// compile and store them crossed.
struct UserSpec
{
    QString code;
    QChar type;
    // The user's main company. writeUser does not check that it is also in companies; commandUser
    // adds it when it is absent.
    int company = 0;
    QList<int> companies;
    QString rights;
    // May stay empty, and then writeUser stores the code as the name.
    QString name;
};

// Writes a user with its companies, rights and password hash in the connection's transaction.
void writeUser(SqlConnection& c, const UserSpec& u, const QString& hash)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ParamList key{{QStringLiteral("U"), FieldType::String, u.code}};
    // Each of the four tables is cleared of the user and then filled again, so the same call
    // creates a new user or replaces an existing one whole. Outside a transaction, a failure
    // between a DELETE and its INSERT would leave the user without that part.
    c.exec(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = :U"), key);
    // The row is written anew with BLO_USUA 'N' and the name from the spec. commandUser sets no
    // name, so saving an existing user through it puts the code in NOM_USUA.
    c.exec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA, COD_EMPR, "
                          "BLO_USUA, ACT_USUA, ACT_HORA, ACT_ESTA) "
                          "VALUES (:U, :N, :T, :E, 'N', 'ORVANE', :H, 'A')"),
           {{QStringLiteral("U"), FieldType::String, u.code},
            {QStringLiteral("N"), FieldType::String, u.name.isEmpty() ? u.code : u.name},
            {QStringLiteral("T"), FieldType::String, QString(u.type)},
            {QStringLiteral("E"), FieldType::SmallInt, u.company},
            {QStringLiteral("H"), FieldType::DateTime, now}});
    // Companies that are missing from the new list are lost here, since the list replaces the old
    // one and is not merged with it.
    c.exec(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = :U"), key);
    for (int e : u.companies)
        c.exec(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR, ACT_USUA, ACT_HORA, "
                              "ACT_ESTA) VALUES (:U, :E, 'ORVANE', :H, 'A')"),
               {{QStringLiteral("U"), FieldType::String, u.code},
                {QStringLiteral("E"), FieldType::SmallInt, e},
                {QStringLiteral("H"), FieldType::DateTime, now}});
    // Removes the user's rows for every cod_prog, not just '*', so rights given for single
    // programs do not survive a save. One '*' row with the new flags takes their place.
    c.exec(QStringLiteral("DELETE FROM orv_user_rights WHERE cod_usua = :U"), key);
    c.exec(QStringLiteral("INSERT INTO orv_user_rights (cod_usua, cod_prog, flg_dere) "
                          "VALUES (:U, '*', :R)"),
           {{QStringLiteral("U"), FieldType::String, u.code},
            {QStringLiteral("R"), FieldType::String, u.rights}});
    c.exec(QStringLiteral("DELETE FROM orv_user_password WHERE cod_usua = :U"), key);
    c.exec(QStringLiteral("INSERT INTO orv_user_password (cod_usua, pwd_hash, act_hora) "
                          "VALUES (:U, :P, :H)"),
           {{QStringLiteral("U"), FieldType::String, u.code},
            {QStringLiteral("P"), FieldType::String, hash},
            {QStringLiteral("H"), FieldType::DateTime, now}});
}

// Throws at the first code that has no row in GN_EMPRE. It runs before writeUser in the same
// transaction, so an unknown company stops the command before anything of the user is deleted.
void requireCompanies(SqlConnection& c, const QList<int>& companies)
{
    for (int e : companies) {
        const transport::DataPacket p =
            c.queryAll(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = :E"),
                       {{QStringLiteral("E"), FieldType::SmallInt, e}});
        // COUNT(*) without grouping always gives one row, so cell (0, 0) exists even when no
        // company matches.
        if (p.value(0, 0).toLongLong() == 0)
            throw EDatabaseError(QStringLiteral("La empresa %1 no existe").arg(e));
    }
}

// Ties a transaction to a scope: it begins in the constructor and is rolled back in the destructor
// unless it was committed. It holds only a reference, so it must be declared after the
// connection's owner, as both commands do, to be destroyed before it.
class Tx
{
public:
    explicit Tx(SqlConnection& c) : m_c(c) { m_c.begin(); }
    ~Tx()
    {
        // After a successful commit no transaction is open and nothing is left to do. When commit
        // itself throws and leaves one open, it is still rolled back here.
        if (m_c.inTransaction()) {
            // The destructor often runs while another exception unwinds the stack, and a second
            // one escaping from it would end the process. Swallowing it also keeps the first error
            // as the one reported.
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    void commit() { m_c.commit(); }

private:
    SqlConnection& m_c;
};

// Level n is at index n - 1. The texts are UTF-8 and have to be read with fromUtf8 to keep their
// accents. They only go into the names of the large data's grades.
const char* const kLevels[12] = {"1. Preescolar",
                                 "2. Primaria",
                                 "3. Primaria Internacional",
                                 "4. Secundaria",
                                 "5. Secundaria Internacional",
                                 "6. Téncico / Tecnológico",
                                 "7. Universitario",
                                 "8. Postgrado",
                                 "9. Pilotaje",
                                 "10. Educación Inclusiva",
                                 "11. Apoyos Pedagógicos y Terapéuticos",
                                 "12. No Escolarizado"};

// Adds one grade of a level. ON CONFLICT DO NOTHING, which both engines accept, lets the demo be
// loaded again: a row that is already there keeps its name and time and raises no error.
void insertLevelRow(SqlConnection& c, int company, int level, const QString& code,
                    const QString& name, const QDateTime& now)
{
    c.exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                          "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('ADMIN', :H, 'A', :E, :N, :G, "
                          ":M) ON CONFLICT DO NOTHING"),
           {{QStringLiteral("H"), FieldType::DateTime, now},
            {QStringLiteral("E"), FieldType::SmallInt, company},
            {QStringLiteral("N"), FieldType::Integer, level},
            {QStringLiteral("G"), FieldType::String, code},
            {QStringLiteral("M"), FieldType::String, name}});
}

// `rows` grades of company 99, level by level in turn, in statements of many rows each.
void insertLargeGrades(SqlConnection& c, int rows, const QDateTime& now)
{
    // Named parameters are looked up one by one (in SQLite and in the PostgreSQL rewriting), so
    // a statement costs the square of its parameters: forty rows a statement is the sweet spot.
    constexpr int kBatch = 40;
    for (int start = 0; start < rows; start += kBatch) {
        // The last statement takes what is left: 100 rows go out as 40, 40 and 20.
        const int n = std::min(kBatch, rows - start);
        QStringList values;
        ParamList params{{QStringLiteral("H"), FieldType::DateTime, now}};
        // One time shared by all rows of the statement plus three values for each row, so a full
        // batch binds 121 parameters.
        params.reserve(1 + 3 * n);
        for (int k = 0; k < n; ++k) {
            const int i = start + k;
            // Level and code depend only on the row's index, so a repeated load produces the same
            // rows again. Index 0 falls on level 1, 11 on level 12, and 12 on level 1 again.
            const int level = i % 12 + 1;
            // k numbers the parameters within the statement and starts again at 0 in each batch,
            // while i counts over the whole load and makes the codes unique.
            values << QStringLiteral("('ADMIN', :H, 'A', 99, :N%1, :G%1, :M%1)").arg(k);
            params.push_back({QStringLiteral("N%1").arg(k), FieldType::Integer, level});
            // The index is padded with zeros to eight digits, so codes sort as text in the order
            // of their numbers: index 12 gives G00000012, named "Grado 13 de 1. Preescolar".
            params.push_back({QStringLiteral("G%1").arg(k), FieldType::String,
                              QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0'))});
            params.push_back({QStringLiteral("M%1").arg(k), FieldType::String,
                              QStringLiteral("Grado %1 de %2")
                                  .arg(i + 1)
                                  .arg(QString::fromUtf8(kLevels[level - 1]))});
        }
        c.exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                              "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ") +
                   values.join(QStringLiteral(", ")) + QStringLiteral(" ON CONFLICT DO NOTHING"),
               params);
    }
}

// Adds a company unless it exists already; an existing one keeps its data, even when the values
// given here differ. The default mark is stored as S or N.
void insertCompany(SqlConnection& c, int code, const QString& shortName, const QString& name,
                   double nit, bool isDefault, const QDateTime& now)
{
    c.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, "
                          "PAI_EMPR, EMP_DEFA, UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO, "
                          "ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (:C, :I, :N, :T, 1, :D, 'PESO', "
                          "'PESOS', 'CENTAVOS', 'MCTE', '$U', 'ADMIN', :H, 'A') "
                          "ON CONFLICT DO NOTHING"),
           {{QStringLiteral("C"), FieldType::SmallInt, code},
            {QStringLiteral("I"), FieldType::String, shortName},
            {QStringLiteral("N"), FieldType::String, name},
            {QStringLiteral("T"), FieldType::Float, nit},
            {QStringLiteral("D"), FieldType::String,
             isDefault ? QStringLiteral("S") : QStringLiteral("N")},
            {QStringLiteral("H"), FieldType::DateTime, now}});
}

// Writes an employee and its contract number 1, which share company and employee code. Each insert
// skips an existing row on its own, so a missing contract is added even when the employee is
// already there.
void insertEmployee(SqlConnection& c, int company, double code, const QString& name,
                    const QString& surname, const QString& sex, const QDate& born,
                    const QString& job, const QString& status, const QDate& hired)
{
    // COD_INTE gets the code as whole-number text. The cast to qint64 matters because
    // QString::number on a double keeps six significant digits and would turn a longer code into
    // exponent form.
    c.exec(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, "
                          "TIP_DOCU, COD_INTE, SEX_EMPL, NAC_IONA, FEC_NACI, EST_CIVI) VALUES "
                          "(:E, :C, :N, :A, 'CC', :I, :S, 'COLOMBIANA', :F, 'S') "
                          "ON CONFLICT DO NOTHING"),
           {{QStringLiteral("E"), FieldType::SmallInt, company},
            {QStringLiteral("C"), FieldType::Float, code},
            {QStringLiteral("N"), FieldType::String, name},
            {QStringLiteral("A"), FieldType::String, surname},
            {QStringLiteral("I"), FieldType::String, QString::number(qint64(code))},
            {QStringLiteral("S"), FieldType::String, sex},
            {QStringLiteral("F"), FieldType::Date, born}});
    c.exec(QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, COD_CARG, "
                          "COD_CCOS, COD_CENP, COD_AREA, TIP_CONT, TIP_SALA, FOR_PAGO, "
                          "FEC_INGR, IND_ACTI) VALUES (:E, :C, 1, :J, '100', '01', 'ADM', 'I', "
                          "'B', 'Q', :F, :S) ON CONFLICT DO NOTHING"),
           {{QStringLiteral("E"), FieldType::SmallInt, company},
            {QStringLiteral("C"), FieldType::Float, code},
            {QStringLiteral("J"), FieldType::String, job},
            {QStringLiteral("F"), FieldType::Date, hired},
            {QStringLiteral("S"), FieldType::String, status}});
}

// One study of an employee: its level and grade, with the years it went on.
void insertStudy(SqlConnection& c, int company, double employee, int number, int level,
                 const QString& grade, int fromYear, int toYear, const QDateTime& now)
{
    // Only years are given: a study starts on 1 February of the first and ends on 30 November of
    // the last, so 2003 to 2003 is a valid span of ten months.
    c.exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, "
                          "COD_GRAE, FEC_INIC, FEC_FINA, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES "
                          "(:E, :C, :R, :N, :G, :I, :F, 'ADMIN', :H, 'A') ON CONFLICT DO NOTHING"),
           {{QStringLiteral("E"), FieldType::SmallInt, company},
            {QStringLiteral("C"), FieldType::Float, employee},
            {QStringLiteral("R"), FieldType::Integer, number},
            {QStringLiteral("N"), FieldType::Integer, level},
            {QStringLiteral("G"), FieldType::String, grade},
            {QStringLiteral("I"), FieldType::Date, QDate(fromYear, 2, 1)},
            {QStringLiteral("F"), FieldType::Date, QDate(toYear, 11, 30)},
            {QStringLiteral("H"), FieldType::DateTime, now}});
}

} // namespace

// Calls migrate directly instead of through openMigrated because it needs the version the database
// had before, which migrate returns. When that equals the latest version there was nothing to
// upgrade, and the message says so.
int commandInit(const QString& database)
{
    return guarded([&] {
        std::unique_ptr<SqlBackend> backend = openBackend(database);
        std::unique_ptr<SqlConnection> c = backend->connect();
        const int before = migrate(*c);
        if (before == latestSchemaVersion())
            printInfo(QStringLiteral("La base de datos ya está en la versión %1")
                          .arg(latestSchemaVersion()));
        else
            printInfo(QStringLiteral("Base de datos actualizada de la versión %1 a la %2")
                          .arg(before)
                          .arg(latestSchemaVersion()));
    });
}

// All arguments are checked and the password is hashed before the database is opened, so a
// mistyped argument neither migrates nor touches it.
int commandUser(const QString& database, const QString& code, const QString& type, int company,
                const QString& companies, const QString& rights, const QString& password)
{
    return guarded([&] {
        // The code is checked as typed, before trimmed() runs, because trimming would silently
        // remove a tab or line break at either end.
        if (hasControlCharacter(code))
            throw EConvertError(QString::fromUtf8(kControlCharacterInCode));
        UserSpec u;
        u.code = code.trimmed().toUpper();
        // The length is measured on the trimmed, uppercased text that will be stored; uppercasing
        // can lengthen it, as "ß" becomes "SS".
        if (u.code.isEmpty() || u.code.size() > 8)
            throw EConvertError(
                QStringLiteral("El código de usuario debe tener entre 1 y 8 caracteres"));
        const QString t = type.trimmed().toUpper();
        if (t != u"C" && t != u"D" && t != u"A")
            throw EConvertError(
                QStringLiteral("Tipo de usuario no válido: %1 (C, D o A)").arg(type));
        u.type = t[0];
        if (company <= 0 || company > 32767)
            throw EConvertError(QStringLiteral("Código de empresa no válido: %1").arg(company));
        u.company = company;
        u.companies = parseCompanies(companies);
        // The main company always belongs to the user's companies. With company 1 and the list
        // "2,3" the user gets 1, 2 and 3; with "2,1" the list stays as it is.
        if (!u.companies.contains(company))
            u.companies.prepend(company);
        u.rights = rights.trimmed().toUpper();
        // Rights left blank take this default. It is set before isValidFlags, so it passes the
        // same check as flags that were typed.
        if (u.rights.isEmpty())
            u.rights = QStringLiteral("NNNSSNNNN");
        if (!isValidFlags(u.rights))
            throw EConvertError(
                QStringLiteral("Los permisos deben ser nueve letras S o N: %1").arg(rights));
        if (password.isEmpty())
            throw EConvertError(QStringLiteral("La clave no puede ser vacía"));
        const QString hash = hashPassword(password);

        std::unique_ptr<SqlConnection> c = openMigrated(database);
        // From here until commit any exception undoes the whole save, and an existing user keeps
        // its former data.
        Tx tx(*c);
        requireCompanies(*c, u.companies);
        writeUser(*c, u, hash);
        tx.commit();
        printInfo(QStringLiteral("Usuario %1 guardado").arg(u.code));
    });
}

// Can be run repeatedly on one database, with two different effects: companies, grades, employees
// and studies already present are left alone, while the four users are replaced, passwords and
// rights included.
int commandDemo(const QString& database, int rows, const QString& password)
{
    return guarded([&] {
        if (password.isEmpty())
            throw EConvertError(QStringLiteral("La clave no puede ser vacía"));
        if (rows < 0)
            throw EConvertError(QStringLiteral("El número de filas no puede ser negativo"));
        std::unique_ptr<SqlConnection> c = openMigrated(database);
        const QDateTime now = QDateTime::currentDateTime();
        const QString hash = hashPassword(password); // one hash shared by the demo users

        // Everything below is one transaction, the large data too, so a failure in the last batch
        // leaves no demo rows behind.
        Tx tx(*c);
        insertCompany(*c, 1, QStringLiteral("ORVDEMO"), QStringLiteral("ORVANE DEMO S.A."),
                      900123456, true, now);
        insertCompany(*c, 2, QStringLiteral("ORVIND"), QStringLiteral("ORVANE INDUSTRIAL LTDA."),
                      900654321, false, now);
        insertCompany(*c, 99, QStringLiteral("ORVMASIV"), QStringLiteral("ORVANE DATOS MASIVOS"),
                      900999999, false, now);
        // The industrial company wants to know why its records are deleted or changed in group.
        setReasonRequired(*c, 2, true);
        c->exec(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG, RTF_HELP) VALUES "
                               "('QBeNives', 'Niveles Educativos', 'QBeNives.rtf') "
                               "ON CONFLICT DO NOTHING"),
                {});

        // Company 99 is created in any case, but ADMIN gets access to it only when it is filled.
        // As writeUser replaces the list, a later run with 0 rows takes 99 away from ADMIN while
        // its grades stay.
        QList<int> adminCompanies{1, 2};
        if (rows > 0)
            adminCompanies << 99;
        writeUser(*c,
                  {QStringLiteral("ADMIN"), u'C', 1, adminCompanies, QStringLiteral("SSSSSSSSS"),
                   QStringLiteral("Administrador")},
                  hash);
        writeUser(*c,
                  {QStringLiteral("AUDITOR"),
                   u'A',
                   1,
                   {1, 2},
                   QStringLiteral("NNNSSNNNN"),
                   QStringLiteral("Auditor")},
                  hash);
        writeUser(*c,
                  {QStringLiteral("CONSULTA"),
                   u'C',
                   1,
                   {1, 2},
                   QStringLiteral("NNNSSNNNN"),
                   QStringLiteral("Consulta")},
                  hash);
        writeUser(*c,
                  {QStringLiteral("DIRECTOR"),
                   u'D',
                   1,
                   {1, 2},
                   QStringLiteral("SSSSSSSSS"),
                   QStringLiteral("Director")},
                  hash);

        // Levels in use with their grades.
        const QString minusOne = QStringLiteral("-1");
        // A compact literal form for the tables below; code and name are UTF-8 and are converted
        // when inserted.
        struct Grade
        {
            int level;
            const char* code;
            const char* name;
        };
        const Grade grades1[] = {
            {1, "PJ", "Pre-jardín"}, {1, "JA", "Jardín"},   {1, "TR", "Transición"},
            {2, "01", "Primero"},    {2, "02", "Segundo"},  {2, "03", "Tercero"},
            {2, "04", "Cuarto"},     {2, "05", "Quinto"},   {4, "06", "Sexto"},
            {4, "07", "Séptimo"},    {4, "08", "Octavo"},   {4, "09", "Noveno"},
            {4, "10", "Décimo"},     {4, "11", "Undécimo"}, {7, "S1", "Semestre 1"},
            {7, "S2", "Semestre 2"}};
        // Each level used by the grades also gets a row with "-1" as code and name. A grade added
        // below for a new level needs that level in this list too; company 1 ends up with 4 such
        // rows and 16 grades.
        for (int level : {1, 2, 4, 7})
            insertLevelRow(*c, 1, level, minusOne, minusOne, now);
        for (const Grade& g : grades1)
            insertLevelRow(*c, 1, g.level, QString::fromUtf8(g.code), QString::fromUtf8(g.name),
                           now);
        const Grade grades2[] = {{2, "01", "Primero"},         {2, "02", "Segundo"},
                                 {3, "01", "Grade 1"},         {3, "02", "Grade 2"},
                                 {8, "ES", "Especialización"}, {8, "MA", "Maestría"}};
        for (int level : {2, 3, 8})
            insertLevelRow(*c, 2, level, minusOne, minusOne, now);
        for (const Grade& g : grades2)
            insertLevelRow(*c, 2, g.level, QString::fromUtf8(g.code), QString::fromUtf8(g.name),
                           now);

        insertEmployee(*c, 1, 1010, QStringLiteral("ANA MARÍA"), QStringLiteral("GÓMEZ RUIZ"),
                       QStringLiteral("F"), QDate(1985, 3, 14), QStringLiteral("GER"),
                       QStringLiteral("A"), QDate(2010, 2, 1));
        insertEmployee(*c, 1, 1020, QStringLiteral("CARLOS"), QStringLiteral("PÉREZ DÍAZ"),
                       QStringLiteral("M"), QDate(1990, 7, 2), QStringLiteral("ANA"),
                       QStringLiteral("A"), QDate(2015, 6, 16));
        insertEmployee(*c, 1, 1030, QStringLiteral("LUISA"), QStringLiteral("MARTÍNEZ"),
                       QStringLiteral("F"), QDate(1978, 11, 30), QStringLiteral("AUX"),
                       QStringLiteral("I"), QDate(2001, 9, 3));
        insertEmployee(*c, 2, 2010, QStringLiteral("JORGE"), QStringLiteral("RAMÍREZ"),
                       QStringLiteral("M"), QDate(1982, 1, 20), QStringLiteral("OPE"),
                       QStringLiteral("A"), QDate(2012, 4, 10));
        insertEmployee(*c, 2, 2020, QStringLiteral("SOFÍA"), QStringLiteral("LÓPEZ"),
                       QStringLiteral("F"), QDate(1995, 5, 5), QStringLiteral("OPE"),
                       QStringLiteral("P"), QDate(2019, 1, 15));

        // The studies the demo employees reached: several levels and grades of each company
        // are in use, the others not.
        struct Study
        {
            int company;
            double employee;
            int level;
            const char* grade;
            int from;
            int to;
        };
        // Every study names a level and grade that the tables above give to the same company, so a
        // change to those grades has to be followed here.
        const Study studies[] = {{1, 1010, 7, "S1", 2003, 2003}, {1, 1010, 7, "S2", 2004, 2004},
                                 {1, 1020, 7, "S1", 2008, 2008}, {1, 1030, 7, "S1", 1997, 1997},
                                 {2, 2010, 2, "02", 1990, 1990}, {2, 2020, 2, "01", 2002, 2002},
                                 {2, 2020, 2, "02", 2003, 2003}};
        // Counts the studies of each employee. A missing key starts at 0 and is incremented before
        // use, so the two studies of 1010 get numbers 1 and 2. The key leaves out the company,
        // which works because no employee code appears in both companies. Reordering the table
        // would change the numbers and so the rows a repeated run matches.
        QHash<double, int> numbers;
        for (const Study& st : studies)
            insertStudy(*c, st.company, st.employee, ++numbers[st.employee], st.level,
                        QString::fromUtf8(st.grade), st.from, st.to, now);

        // Large data: `rows` grades of company 99 spread over the twelve levels, many rows a
        // statement so that a million rows load in seconds on either engine.
        if (rows > 0) {
            // All twelve levels get their "-1" row, since insertLargeGrades goes through all of
            // them in turn once there are at least twelve rows.
            for (int level = 1; level <= 12; ++level)
                insertLevelRow(*c, 99, level, minusOne, minusOne, now);
            insertLargeGrades(*c, rows, now);
        }
        // The success message follows the commit, so it appears only once the data is stored.
        tx.commit();
        printInfo(QStringLiteral("Datos de demostración cargados en %1")
                      .arg(printableDatabase(database)));
    });
}

} // namespace orv::appserver
