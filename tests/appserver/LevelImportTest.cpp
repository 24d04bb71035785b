// The import of levels and grades from a file, through the server's remote function as any client
// (the screen or one that skips it) calls it: the verdict of every row, the apply in one
// transaction with its audit entries, the rights and the company of the session, and a row
// changed on the server between the preview and the apply.
#include "ServerFixture.h"

#include "appserver/LevelImport.h"
#include "appserver/SqlBackend.h"
#include "transport/DataPacket.h"

#include <QRegularExpression>

namespace orv::appserver::test {
namespace {

using transport::DataPacket;
using transport::MethodResult;

// Builds one row in the order the import reads it: line, level code, grade code, grade name, level
// name. This overload takes names that have to be computed, such as 129 repeated letters or text
// with decomposed accents.
QVariantList fila(int line, const char* level, const char* grade, const QString& name,
                  const char* levelName = "")
{
    return {line, QString::fromUtf8(level), QString::fromUtf8(grade), name,
            QString::fromUtf8(levelName)};
}

// A literal name matches this overload exactly, so it is read here as UTF-8 and handed on.
QVariantList fila(int line, const char* level, const char* grade, const char* name,
                  const char* levelName = "")
{
    return fila(line, level, grade, QString::fromUtf8(name), levelName);
}

// One row's answer, reduced to the fields the tests check. The code is N for new, C for changed, U
// for unchanged and R for refused; reason explains an R, while warning can accompany a row that is
// accepted.
struct Veredicto
{
    int line;
    QString code;
    QString reason;
    QString warning;
    QString oldName;
    bool createsLevel;
};

// Calls the server's function directly, with no transport between, and checks its answers against
// what a separate connection reads from the database.
class LevelImportServer : public ServerFixture
{
protected:
    // Mode "V" previews and "A" applies. With createLevels false, a grade whose level does not
    // exist is refused instead of adding the level.
    MethodResult importar(const QByteArray& token, const char* mode, const QVariantList& rows,
                          bool createLevels = false)
    {
        // call() takes the token by reference, so it gets a copy and the caller's token stays as
        // it was.
        QByteArray t = token;
        return server->call(
            t, QStringLiteral("Generic"),
            {QVariantList{QStringLiteral("ImportaNiveles"), QString::fromLatin1(mode), createLevels,
                          QStringLiteral("niveles.xlsx"), rows},
             QVariant()});
    }
    // The verdicts of a successful call, by line.
    QMap<int, Veredicto> veredictos(const MethodResult& r)
    {
        // The function returns a value, so it cannot use ASSERT; a failed call is recorded here
        // and normally yields an empty map, because the answer then has no row list at index 3.
        EXPECT_EQ(r.result.toInt(), 0)
            << r.args.value(1).toList().value(0).toString().toStdString();
        QMap<int, Veredicto> out;
        for (const QVariant& v : r.args.value(1).toList().value(3).toList()) {
            const QVariantList f = v.toList();
            // Keyed by the line number the row claimed: two rows with the same line would leave
            // one verdict. Fields 6 and 8 are the old name and whether the row adds its level.
            out.insert(f[0].toInt(), {f[0].toInt(), f[1].toString(), f[2].toString(),
                                      f[3].toString(), f[6].toString(), f[8].toBool()});
        }
        return out;
    }
    QString error(const MethodResult& r) { return r.args.value(1).toList().value(0).toString(); }

    // The database as the server has it, read past every session.
    DataPacket query(const QString& sql)
    {
        // A new connection for each query, so only committed work is seen.
        return openBackend(database)->connect()->queryAll(sql, {});
    }
    // Returns the name stored for a grade, or "(ninguno)" when there is no such row, which keeps a
    // missing grade apart from one with an empty name. The grade is pasted into the SQL, so pass
    // plain literals.
    QString nombre(int company, int level, const char* grade)
    {
        const DataPacket p = query(QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = "
                                                  "%1 AND COD_NIVE = %2 AND COD_GRAE = '%3'")
                                       .arg(company)
                                       .arg(level)
                                       .arg(QString::fromLatin1(grade)));
        return p.rowCount() == 1 ? p.value(0, 0).toString() : QStringLiteral("(ninguno)");
    }
    // Gives the table as text, one line per row in key order, so two states can be compared as
    // strings. User and state stamps are included, so rewriting a row with the same name under
    // another user also shows; the time stamp ACT_HORA is not.
    QString snapshot()
    {
        const DataPacket p = query(QStringLiteral(
            "SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_USUA, ACT_ESTA FROM BE_NIVES "
            "ORDER BY COD_EMPR, COD_NIVE, COD_GRAE"));
        QStringList out;
        for (qsizetype i = 0; i < p.rowCount(); ++i) {
            QStringList row;
            for (int c = 0; c < 6; ++c)
                row << p.value(i, c).toString();
            out << row.join(u'|');
        }
        return out.join(u'\n');
    }
    qint64 entries()
    {
        return query(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO")).value(0, 0).toLongLong();
    }
    // Creates a user for companies 1 and 2 with the nine given flags and returns the token of a
    // new session.
    QByteArray userWith(const char* code, const char* rights)
    {
        EXPECT_EQ(commandUser(database, QString::fromLatin1(code), QStringLiteral("C"), 1,
                              QStringLiteral("1,2"), QString::fromLatin1(rights), kDemoPassword),
                  0);
        return login(QString::fromLatin1(code));
    }
};

// Company 1 of the demo has levels 1, 2, 4 and 7; level 2 holds grades 01 to 05 (Primero ...
// Quinto), level 1 PJ, JA and TR.
QVariantList archivoDePrueba()
{
    // Both big tests use these 27 rows, and the counts they expect (8 new, 2 changed) depend on
    // them. Order matters: row 11 repeats the key of row 2, row 16 needs the level added by row
    // 15, and row 26 differs from row 25 only in case. Row 28 has the key of row 19 but is not a
    // repeat, because row 19 was refused. Rows 13 and 24 give no level code and are placed by
    // level name.
    return {
        fila(2, "2", "06", "Sexto"),
        fila(3, "2", "01", "Primero"),
        fila(4, "2", "02", "Segundo grado"),
        fila(5, "2", "03", " tercero  "),
        fila(6, "", "04", "Cuarto"),
        fila(7, "13", "01", "Primero"),
        fila(8, "dos", "01", "Primero"),
        fila(9, "2", "0123456789ABCDEFG", "Largo"),
        fila(10, "2", "07", QString(129, u'x')),
        fila(11, "2", "06", "Sexto bis"),
        fila(12, "3", "01", "Primero"),
        fila(13, "", "X1", "Extra", "universitario"),
        fila(14, "4", "", ""),
        fila(15, "5", "", "", "5. Secundaria Internacional"),
        fila(16, "5", "A", "Grado A"),
        fila(17, "2", "08", "-1"),
        fila(18, "2", "-1", "Menos uno"),
        fila(19, "1", "JA", ""),
        fila(20, "1", "", "Jardín"),
        fila(21, "2", "09", "Quínto"),
        fila(22, "2", "10", "Décimo", "Secundaria"),
        fila(23, "2", "11", "Once\tonce"),
        fila(24, "", "12", "Doce", "2"),
        fila(25, "2", "a1", "Grado a"),
        fila(26, "2", "A1", "Grado A"),
        fila(27, "4", "07", QStringLiteral("Séptimo").normalized(QString::NormalizationForm_D)),
        fila(28, "1", "JA", QStringLiteral("Jardín").normalized(QString::NormalizationForm_D)),
    };
}

TEST_P(LevelImportServer, EveryRowGetsItsVerdictAndThePreviewWritesNothing)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QString before = snapshot();
    const qint64 logged = entries();
    const MethodResult r = importar(admin, "V", archivoDePrueba());
    const QMap<int, Veredicto> v = veredictos(r);

    struct Caso
    {
        int line;
        const char* code;
        const char* reason; // a part of it
        const char* warning;
        const char* oldName;
    };
    // "-1" is refused as grade code and as grade name (17, 18) because a level's own row is stored
    // with -1 in both. Row 5 is trimmed to "tercero", which differs from "Tercero" only in case,
    // so it is a change with a warning. Rows 27 and 28 carry decomposed accents and still count as
    // equal to the stored names.
    const Caso casos[] = {
        {2, "N", "", "", ""},
        {3, "U", "", "", "Primero"},
        {4, "C", "", "", "Segundo"},
        {5, "C", "", "Solo cambian tildes, mayúsculas o espacios", "Tercero"},
        {6, "R", "Falta el código del nivel", "", ""},
        {7, "R", "Código de nivel inválido: «13» (debe ser un número del 1 al 12)", "", ""},
        {8, "R", "Código de nivel inválido: «dos»", "", ""},
        {9, "R", "Código de grado demasiado largo: 17 caracteres (máximo 16)", "", ""},
        {10, "R", "Nombre del grado demasiado largo: 129 caracteres (máximo 128)", "", ""},
        {11, "R", "Repetido en el archivo (fila 2)", "", ""},
        {12, "R", "Grado sin nivel: el nivel 3 no existe", "", ""},
        {13, "N", "", "", ""},
        {14, "U", "", "", ""},
        {15, "N", "", "", ""},
        {16, "N", "", "", ""},
        {17, "R", "Nombre del grado inválido: «-1»", "", ""},
        {18, "R", "Código de grado inválido: «-1»", "", ""},
        {19, "R", "Falta el nombre del grado", "", ""},
        {20, "R", "Falta el código del grado", "", ""},
        {21, "N", "", "El nombre se parece al del grado «05» (Quinto)", ""},
        {22, "R", "El nombre del nivel «Secundaria» no corresponde al código 2 (2. Primaria)", "",
         ""},
        {23, "R", "Nombre del grado inválido", "", ""},
        {24, "N", "", "", ""},
        {25, "N", "", "", ""},
        {26, "N", "", "El código se parece al de la fila 25 del archivo", ""},
        {27, "U", "", "", "Séptimo"},
        {28, "U", "", "", "Jardín"},
    };
    // One verdict per row, 27 in all; the loop below can then look up each line without meeting a
    // missing one.
    ASSERT_EQ(v.size(), int(std::size(casos)));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.line);
        const Veredicto& got = v[c.line];
        EXPECT_EQ(got.code, QString::fromLatin1(c.code)) << got.reason.toStdString();
        // Any text contains the empty string, so the second half is what catches a reason on an
        // accepted row: the reason must be empty exactly when the expected one is.
        EXPECT_TRUE(got.reason.contains(QString::fromUtf8(c.reason)) &&
                    got.reason.isEmpty() == !*c.reason)
            << got.reason.toStdString();
        EXPECT_EQ(got.warning, QString::fromUtf8(c.warning));
        EXPECT_EQ(got.oldName, QString::fromUtf8(c.oldName));
    }
    // Elements 1 and 2 count rows added and changed. They stay 0 here although the verdicts hold
    // eight N and two C, since a preview writes none of them.
    EXPECT_EQ(r.args[1].toList().value(1).toInt(), 0);
    EXPECT_EQ(r.args[1].toList().value(2).toInt(), 0);
    EXPECT_EQ(snapshot(), before) << "a preview writes nothing";
    EXPECT_EQ(entries(), logged);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM orv_change_op")).value(0, 0).toInt(), 0);
}

TEST_P(LevelImportServer, TheApplyWritesTheAcceptedRowsOnlyWithTheirEntries)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Each snapshot line starts with the company, so this keeps the lines of company 2 for
    // comparison after the import.
    const QString company2 =
        snapshot().split(u'\n').filter(QRegularExpression("^2\\|")).join(u'\n');
    const MethodResult r = importar(admin, "A", archivoDePrueba());
    const QMap<int, Veredicto> v = veredictos(r);
    EXPECT_EQ(v[4].code, "C");
    EXPECT_EQ(v[12].code, "R");
    EXPECT_EQ(r.args[1].toList().value(1).toInt(), 8) << "06, X1, level 5, 5/A, 09, 12, a1, A1";
    EXPECT_EQ(r.args[1].toList().value(2).toInt(), 2) << "02 and 03";

    EXPECT_EQ(nombre(1, 2, "06"), "Sexto");
    EXPECT_EQ(nombre(1, 2, "02"), "Segundo grado");
    // The file has " tercero  "; the spaces are trimmed before storing, and the warning does not
    // hold the row back.
    EXPECT_EQ(nombre(1, 2, "03"), "tercero");
    EXPECT_EQ(nombre(1, 7, "X1"), "Extra");
    // Row 15 gave a level without a grade, which is stored as a row with -1 as both code and name.
    EXPECT_EQ(nombre(1, 5, "-1"), "-1");
    EXPECT_EQ(nombre(1, 5, "A"), "Grado A");
    EXPECT_EQ(nombre(1, 2, "09"), "Quínto");
    EXPECT_EQ(nombre(1, 3, "01"), "(ninguno)") << "a refused row is not written";
    EXPECT_EQ(nombre(1, 2, "08"), "(ninguno)");
    EXPECT_EQ(nombre(1, 2, "11"), "(ninguno)");
    // Sorted by grade, the first row is 02, changed and stamped M, and the second is 06, added and
    // stamped A.
    const DataPacket stamps = query(QStringLiteral(
        "SELECT ACT_USUA, ACT_ESTA FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
        "COD_GRAE IN ('02', '06') ORDER BY COD_GRAE"));
    ASSERT_EQ(stamps.rowCount(), 2);
    EXPECT_EQ(stamps.value(0, 0).toString(), "ADMIN");
    EXPECT_EQ(stamps.value(0, 1).toString(), "M");
    EXPECT_EQ(stamps.value(1, 1).toString(), "A");
    EXPECT_EQ(snapshot().split(u'\n').filter(QRegularExpression("^2\\|")).join(u'\n'), company2)
        << "another company is never touched";

    const DataPacket log = query(QStringLiteral(
        "SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, COD_EMPR FROM GN_LOGBO ORDER BY LOG_REGI"));
    // The count covers the whole table, so it also relies on the log being empty before the
    // import: two renamed grades and one entry for the file make three. The eight new rows are
    // listed inside the import's entry, not logged one by one.
    ASSERT_EQ(log.rowCount(), 3) << "one edit entry per changed grade and the import's own";
    QStringList texts;
    for (qsizetype i = 0; i < log.rowCount(); ++i) {
        EXPECT_EQ(log.value(i, 0).toString(), "E");
        EXPECT_EQ(log.value(i, 1).toString(), "ADMIN");
        EXPECT_EQ(log.value(i, 2).toString(), "BE_NIVES");
        EXPECT_EQ(log.value(i, 4).toInt(), 1);
        texts << log.value(i, 3).toString();
    }
    // Joined into one text so the checks do not depend on how each engine sorts the entries.
    const QString all = texts.join(u'\n');
    // The closing line break pins the end of the new name; a longer name would not match.
    EXPECT_TRUE(all.contains(u"Nombre: Anterior = Segundo, Actual = Segundo grado\r\n"))
        << all.toStdString();
    EXPECT_TRUE(all.contains(u"Importación de niveles y grados desde niveles.xlsx: 8 nuevos, 2 "
                             "cambiados\r\n"));
    EXPECT_TRUE(all.contains(u"Nuevo: Cód. Nivel = 2, Código = 06, Nombre = Sexto\r\n"));
    EXPECT_TRUE(all.contains(u"Nuevo: Cód. Nivel = 5, Código = -1, Nombre = -1\r\n"));

    // The structured log keeps the import as one operation of kind "I" with its ten rows.
    const DataPacket ops =
        query(QStringLiteral("SELECT op_id, op_kind, cod_usua, cod_empr, tabl FROM orv_change_op"));
    ASSERT_EQ(ops.rowCount(), 1);
    EXPECT_EQ(ops.value(0, 1).toString(), "I");
    EXPECT_EQ(ops.value(0, 2).toString(), "ADMIN");
    EXPECT_EQ(ops.value(0, 3).toInt(), 1);
    EXPECT_EQ(ops.value(0, 4).toString(), "BE_NIVES");
    // Distinct, because one row can take several records, one for each column; 8 new and 2 changed
    // rows give 10.
    EXPECT_EQ(
        query(QStringLiteral("SELECT COUNT(DISTINCT seq) FROM orv_change")).value(0, 0).toInt(),
        10);
    // Kind E leaves out the names of the added rows, so just 02 and 03 remain, in key order.
    const DataPacket renamed = query(QStringLiteral(
        "SELECT kind, old_value, new_value, row_key FROM orv_change WHERE col = 'NOM_GRAE' AND "
        "kind = 'E' ORDER BY row_key"));
    ASSERT_EQ(renamed.rowCount(), 2);
    EXPECT_EQ(renamed.value(0, 1).toString(), "Segundo");
    EXPECT_EQ(renamed.value(0, 2).toString(), "Segundo grado");
    // The key is kept as a JSON array of strings: company, level, grade.
    EXPECT_EQ(renamed.value(0, 3).toString(), "[\"1\",\"2\",\"02\"]");

    // The same file again: nothing left to do, nothing written or logged.
    const QString after = snapshot();
    // Row 2 was N the first time and is U now, since 06 exists with the same name. An apply that
    // finds nothing to write must leave no log entry and no operation either.
    const MethodResult again = importar(admin, "A", archivoDePrueba());
    const QMap<int, Veredicto> w = veredictos(again);
    EXPECT_EQ(w[2].code, "U");
    EXPECT_EQ(w[4].code, "U");
    EXPECT_EQ(snapshot(), after);
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM orv_change_op")).value(0, 0).toInt(), 1);
}

TEST_P(LevelImportServer, AGradeMayAddItsMissingLevelWhenAsked)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Company 1 has no level 3. Without the flag such a row is refused, as row 12 of the shared
    // file is.
    const QVariantList rows{fila(2, "3", "01", "Primero"), fila(3, "3", "02", "Segundo")};
    QMap<int, Veredicto> v = veredictos(importar(admin, "V", rows, true));
    EXPECT_EQ(v[2].code, "N");
    EXPECT_TRUE(v[2].createsLevel);
    // The first row already accounts for the new level, so the second is just a new grade.
    EXPECT_FALSE(v[3].createsLevel) << "the level is added once";
    veredictos(importar(admin, "A", rows, true));
    // The level gets its own row beside the two grades.
    EXPECT_EQ(nombre(1, 3, "-1"), "-1");
    EXPECT_EQ(nombre(1, 3, "02"), "Segundo");
}

TEST_P(LevelImportServer, TheSessionsRightsDecideEveryRow)
{
    // One new grade, one rename and one row equal to what is stored, so each right is tried on its
    // own and the last row needs neither.
    const QVariantList rows{fila(2, "2", "06", "Sexto"), fila(3, "2", "02", "Segundo grado"),
                            fila(4, "2", "01", "Primero")};
    struct Caso
    {
        const char* user;
        const char* rights; // nine flags; empty for a demo user
        const char* nuevo;
        const char* cambiado;
    };
    // INSERTA and EDITA differ only in the first two flags: the first allows changing, the second
    // allows adding. CONSULTA has neither.
    const Caso casos[] = {
        {"INSERTA", "NSNSSNNNN", "N", "R"},
        {"EDITA", "SNNSSNNNN", "R", "C"},
        {"CONSULTA", "", "R", "R"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.user);
        // Empty flags mean the user already exists in the demo and is only logged in.
        const QByteArray t =
            *c.rights ? userWith(c.user, c.rights) : login(QString::fromLatin1(c.user));
        const QMap<int, Veredicto> v = veredictos(importar(t, "A", rows));
        EXPECT_EQ(v[2].code, QString::fromLatin1(c.nuevo)) << v[2].reason.toStdString();
        EXPECT_EQ(v[3].code, QString::fromLatin1(c.cambiado)) << v[3].reason.toStdString();
        EXPECT_EQ(v[4].code, "U");
        if (v[2].code == u"R") {
            EXPECT_EQ(v[2].reason, "No tiene permiso para insertar registros");
        }
        if (v[3].code == u"R") {
            EXPECT_EQ(v[3].reason, "No tiene permiso para modificar registros");
        }
        // The table must agree with the verdict in both directions: N or C means written, R means
        // not written.
        EXPECT_EQ(nombre(1, 2, "06") == u"Sexto", v[2].code == u"N");
        EXPECT_EQ(nombre(1, 2, "02") == u"Segundo grado", v[3].code == u"C");
        // Put back what this user changed, for the next one.
        openBackend(database)->connect()->exec(
            QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                           "COD_GRAE = '06'"),
            {});
        // Each user must find 06 absent and 02 named "Segundo". Otherwise EDITA would get U for
        // the 06 left by INSERTA, and CONSULTA would get U for the rename left by EDITA, where R
        // is expected.
        openBackend(database)->connect()->exec(
            QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Segundo' WHERE COD_EMPR = 1 AND "
                           "COD_NIVE = 2 AND COD_GRAE = '02'"),
            {});
    }

    // Without the query right the function is not run at all.
    const QByteArray ciego = userWith("CIEGO", "SSSNNNNNN");
    // CIEGO holds the flags for changing and adding but not the one for querying, and the call
    // fails as a whole instead of giving verdicts by row.
    const MethodResult r = importar(ciego, "A", rows);
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(error(r), "No tiene permiso para consultar registros");
    EXPECT_EQ(nombre(1, 2, "06"), "(ninguno)");
}

TEST_P(LevelImportServer, ImportsIntoTheSessionsCompanyOnly)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    QByteArray t = admin;
    // The switch is made with a copy of the token and the import below uses the original, so the
    // current company must be held by the session on the server.
    server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{2}});
    // The explicit QVariant keeps the row nested; a bare list alone in the braces could be taken
    // as a copy, turning its fields into rows.
    const QMap<int, Veredicto> v =
        veredictos(importar(admin, "A", QVariantList{QVariant(fila(2, "2", "06", "Sexto"))}));
    EXPECT_EQ(v[2].code, "N") << v[2].reason.toStdString();
    EXPECT_EQ(nombre(2, 2, "06"), "Sexto");
    EXPECT_EQ(nombre(1, 2, "06"), "(ninguno)");
}

TEST_P(LevelImportServer, ARowChangedSinceThePreviewIsReportedNotOverwritten)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // What the preview showed: 02 named "Segundo", 06 absent, 03 named "Tercero".
    const auto visto = [](QVariantList row, bool existed, const char* name) {
        // Adds a sixth field holding what the preview saw: whether the grade existed and under
        // which name. The pair is wrapped in a QVariant because streaming a bare list into a list
        // appends its elements one by one.
        row << QVariant(QVariantList{existed, QString::fromUtf8(name)});
        return row;
    };
    const QVariantList rows{visto(fila(2, "2", "02", "Segundo grado"), true, "Segundo"),
                            visto(fila(3, "2", "06", "Sexto"), false, ""),
                            visto(fila(4, "2", "03", "Tercer grado"), true, "Tercero")};
    // Nothing has changed yet, so what the rows say they saw agrees with the table and they get
    // ordinary verdicts.
    const QMap<int, Veredicto> preview = veredictos(importar(admin, "V", rows));
    EXPECT_EQ(preview[2].code, "C");
    EXPECT_EQ(preview[3].code, "N");

    // Meanwhile another user renames 02 and adds 06.
    const QByteArray otro = login(QStringLiteral("DIRECTOR"));
    // These rows carry no sixth field, so they are judged against the table as it stands and go
    // in.
    veredictos(importar(otro, "A", {fila(2, "2", "02", "Segundo B"), fila(3, "2", "06", "6°")}));

    const QMap<int, Veredicto> v = veredictos(importar(admin, "A", rows));
    // Row 2 saw "Segundo" and finds "Segundo B"; row 3 saw no grade and finds "6°". Each is
    // refused with the name it has now, without stopping row 4, whose "Tercero" still holds.
    EXPECT_EQ(v[2].code, "R");
    EXPECT_EQ(v[2].reason,
              "Cambió en el servidor después de la vista previa: ahora se llama «Segundo B»");
    EXPECT_EQ(v[3].code, "R");
    EXPECT_EQ(v[3].reason, "Cambió en el servidor después de la vista previa: ahora se llama «6°»");
    EXPECT_EQ(v[4].code, "C") << "the rows nobody touched still go through";
    EXPECT_EQ(nombre(1, 2, "02"), "Segundo B");
    EXPECT_EQ(nombre(1, 2, "06"), "6°");
    EXPECT_EQ(nombre(1, 2, "03"), "Tercer grado");
}

TEST_P(LevelImportServer, AnApplyTheDatabaseStopsHalfwayLeavesNothingBehind)
{
    // The database refuses the last row of the file, after the others were written.
    auto c = openBackend(database)->connect();
    if (GetParam() == Engine::Sqlite) {
        // In SQLite, ABORT undoes only the failing statement and leaves the transaction open, so
        // the earlier rows disappear only if the import itself rolls back.
        c->exec(QStringLiteral("CREATE TRIGGER main.rehusa BEFORE INSERT ON BE_NIVES WHEN "
                               "NEW.COD_GRAE = 'ZZ' BEGIN SELECT RAISE(ABORT, 'rehusado'); END"),
                {});
    } else {
        // PostgreSQL needs a function for the trigger; RETURN NEW lets the other rows through
        // unchanged.
        c->exec(QStringLiteral("CREATE FUNCTION rehusa() RETURNS trigger AS $$ BEGIN IF "
                               "NEW.COD_GRAE = 'ZZ' THEN RAISE EXCEPTION 'rehusado'; END IF; "
                               "RETURN NEW; END $$ LANGUAGE plpgsql"),
                {});
        c->exec(QStringLiteral("CREATE TRIGGER rehusa BEFORE INSERT ON BE_NIVES FOR EACH ROW "
                               "EXECUTE FUNCTION rehusa()"),
                {});
    }
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QString before = snapshot();
    const qint64 logged = entries();
    // Grade ZZ is a valid row for the import, so the failure comes from the write itself, after a
    // new grade, a rename and a new level.
    const MethodResult r =
        importar(admin, "A",
                 {fila(2, "2", "06", "Sexto"), fila(3, "2", "02", "Segundo grado"),
                  fila(4, "5", "", ""), fila(5, "2", "ZZ", "Último")});
    EXPECT_EQ(r.result.toInt(), 1);
    // The database's own message must reach the caller inside the error.
    EXPECT_TRUE(error(r).contains(u"rehusado")) << error(r).toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(entries(), logged);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM orv_change_op")).value(0, 0).toInt(), 0);
}

TEST_P(LevelImportServer, MalformedCallsAreRefusedWithTheirReason)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QString before = snapshot();
    MethodResult r = importar(admin, "X", QVariantList{QVariant(fila(2, "2", "06", "Sexto"))});
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_TRUE(error(r).startsWith(u"ImportaNiveles: modo desconocido «X»"));

    QVariantList many;
    // The <= makes one row more than the limit: 20001 when the limit is 20000. The rows also
    // repeat one key, yet the call is refused as a whole for its size, without verdicts.
    for (int i = 0; i <= kMaxImportRows; ++i)
        many << QVariant(fila(i + 2, "2", "06", "Sexto"));
    r = importar(admin, "A", many);
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(error(r), "El archivo tiene demasiadas filas: 20001 (máximo 20000 por importación)");

    // Rows that are not lists, or lists of the wrong things, are judged as the empty rows they are.
    const QMap<int, Veredicto> v = veredictos(
        importar(admin, "A", {QVariant(QStringLiteral("2;06;Sexto")), QVariant(QVariantList{3})}));
    // The plain text has no fields at all, so its line reads as 0; the list with just a 3 keeps
    // that as its line. Both lack a level code, and the call itself still succeeds.
    EXPECT_EQ(v[0].reason, "Falta el código del nivel");
    EXPECT_EQ(v[3].reason, "Falta el código del nivel");
    EXPECT_EQ(snapshot(), before);
}

// Runs each LevelImportServer test once per engine, with engineName supplying the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(Engines, LevelImportServer,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

// Needs no server or database, so it is a plain test outside the engine suite. Outer spaces go and
// inner runs shrink to one, but a single space still counts: "Primer o" is not "Primero".
TEST(FoldedText, IgnoresAccentsCaseAndSpacing)
{
    EXPECT_EQ(foldedText(QStringLiteral("  Educación   INCLUSIVA ")), "educacion inclusiva");
    EXPECT_EQ(foldedText(QStringLiteral("Ñandú")), "nandu");
    EXPECT_NE(foldedText(QStringLiteral("Primero")), foldedText(QStringLiteral("Primer o")));
}

} // namespace
} // namespace orv::appserver::test
