// The master form's group operations driven from their menu items on a screen over the levels
// table: the questions with their counts, the refusals, and what lands in BE_NIVES and GN_LOGBO.
#include "MaestroFixture.h"

#include "appserver/SqlBackend.h"
#include "audit/AuditText.h"
#include "platform/MessageService.h"
#include "support/ui/ReasonAnswers.h"
#include "update/TFrmGnUpdate.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace orv::forms::testing {
namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The two questions differ in the blank before the question mark, and conCantidad appends the
// count to either one.
const QString kBorrarRegistro = QString::fromUtf8("Realmente Desea Borrar Toda La Selección ?");
const QString kActualizar = QString::fromUtf8("Realmente Desea Actualizar Toda La Selección?");

// Chained arg calls fill the lowest marker first, so the verb goes to %1 and the count to %2:
// "borrarán" and 3 give two carriage returns and "Se borrarán 3 registros." The noun stays plural,
// so the text suits counts other than one.
QString conCantidad(const QString& pregunta, const char* verbo, int n)
{
    return pregunta + QStringLiteral("\r\rSe %1 %2 registros.").arg(verbo).arg(n);
}

TEST(GrupoSentencias, DeleteStatementOfTheMainQuery)
{
    // The alias A leaves both the table and its columns, and the text comes back in two parts: the
    // verb with a blank on either side, then the table with its condition.
    const QStringList lineas =
        maestro::generarSqlBorrado("SELECT * FROM BE_NIVES A WHERE A.COD_EMPR = 1");
    EXPECT_EQ(lineas, (QStringList{" DELETE ", "BE_NIVES WHERE COD_EMPR = 1"}));
    // The lines are joined and closed with CR LF, the form in which the statement is logged, and
    // the table's name must still be found in that text.
    EXPECT_EQ(audit::tablaLogGeneral(lineas.join("\r\n") + "\r\n", "D"), "BE_NIVES");
    // A constant that holds the alias and a point is not a qualifier.
    EXPECT_EQ(maestro::generarSqlBorrado(
                  "SELECT * FROM BE_NIVES A WHERE A.COD_EMPR = 1 AND A.NOM_GRAE = 'Secundaria.'")
                  .value(1),
              "BE_NIVES WHERE COD_EMPR = 1 AND NOM_GRAE = 'Secundaria.'");
}

/// Every test works on a demo database of its own: the group operations empty whole companies.
class MaestroGrupoTest : public MaestroTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the demo data. A failed ASSERT in SetUp keeps the
        // test body from running on a half-made database.
        MaestroTest::SetUp();
        ASSERT_EQ(appserver::commandDemo(db.path(), 0, "clave-demo"), 0);
        // The session's server is the same path that consultar opens, and it is set before a test
        // starts its form, so that the form and the checks look at one database.
        session::session().gStServidor = db.path();
    }

    // Reads over a connection of its own, apart from the form's, and so sees what was stored
    // rather than what the form holds. Each row becomes one text with its cells joined by "|"; no
    // rows give an empty list.
    QStringList consultar(const QString& sql)
    {
        auto c = appserver::openBackend(db.path())->connect();
        const transport::DataPacket p = c->queryAll(sql, {});
        QStringList filas;
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            QStringList celdas;
            for (int i = 0; i < p.fieldCount(); ++i)
                celdas << p.value(r, i).toString();
            filas << celdas.join('|');
        }
        return filas;
    }
    QString contar(const QString& where)
    {
        // The count stays a text, so tests compare it with "4" and not with 4. The condition is
        // pasted in as it is and must bring its own quotes.
        return consultar("SELECT COUNT(*) FROM BE_NIVES WHERE " + where).value(0);
    }
    QStringList bitacora()
    {
        // The statement has no ORDER BY, so the rows are sorted here to make the comparison
        // independent of their order. LOG_REGI is left out; tests that need the logged text read
        // it themselves.
        QStringList l = consultar("SELECT LOG_TIPO, LOG_USUA, LOG_TABL FROM GN_LOGBO");
        l.sort();
        return l;
    }
    /// Types the values into the group update dialog and says "Si".
    void responderActualizacion(QList<QPair<QString, QString>> valores)
    {
        // The handler runs later, when the menu item opens the dialog and this function has
        // returned. It therefore holds a copy of the values and not a reference.
        answers.answerDialog(
            "FrmGnUpdate",
            [valores](QDialog& d) {
                // The cast is unchecked and relies on the rule being registered under this
                // dialog's name.
                auto& f = static_cast<update::TFrmGnUpdate&>(d);
                for (const auto& [campo, valor] : valores) {
                    bool hallado = false;
                    for (int r = 0; r < f.StrngGrdUpdate->rowCount(); ++r) {
                        // Column 1 of the grid holds the field's name and column 3 takes its new
                        // value.
                        if (f.StrngGrdUpdate->item(r, 1)->text() == campo) {
                            f.StrngGrdUpdate->item(r, 3)->setText(valor);
                            hallado = true;
                        }
                    }
                    // A field missing from the grid fails the test instead of being passed over.
                    // EXPECT is needed here: ASSERT returns without a value, which a handler that
                    // returns a result cannot do.
                    EXPECT_TRUE(hallado) << campo.toStdString();
                }
                // The dialog is closed through its own button, so the result handed back is the
                // one the dialog set itself.
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                return d.result();
            },
            1);
    }
    PantallaPrueba& consultaEmpresa(const QString& empresa)
    {
        // The form is started, the company chosen and then the query run without a further
        // condition, in that order. In the demo data this gives four levels for company 1 and
        // three for company 2.
        PantallaPrueba& f = iniciar();
        elegirEmpresa(empresa);
        f.DBQbe1->Qquery(QString());
        return f;
    }

    testsupport::TempSqliteDatabase db;
};

TEST_F(MaestroGrupoTest, RecordByRecordDeleteAsksOnceAndLogsEachRecord)
{
    // The levels go without their grades (the server keeps a level that still has them).
    appserver::openBackend(db.path())->connect()->exec(
        "DELETE FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_GRAE <> '-1'", {});
    PantallaPrueba& f = consultaEmpresa("2");
    ASSERT_EQ(f.niveles->recordCount(), 3);
    // The expected text includes the count, so a question with a number other than 3 would not
    // match this answer.
    answers.answer(conCantidad(kBorrarRegistro, "borrarán", 3), platform::IDCANCEL, 1);
    f.MnuIBorradoLogRegistro->trigger();
    EXPECT_EQ(f.niveles->recordCount(), 3) << "Cancel deletes nothing";

    f.niveles->last(); // the whole selection, wherever the cursor stands
    answers.answer(conCantidad(kBorrarRegistro, "borrarán", 3), platform::IDOK, 1);
    testsupport::answerReason(answers, "Niveles sin uso", 1); // asked once for the selection
    f.MnuIBorradoLogRegistro->trigger();
    // After deleting record by record the dataset stays open and is merely empty; the delete by
    // statement closes it.
    EXPECT_TRUE(f.niveles->active());
    EXPECT_TRUE(f.niveles->isEmpty());
    // The counter runs over the whole test, so 3 also shows that the cancelled attempt sent
    // nothing through the handler.
    EXPECT_EQ(f.borradosPantalla, 3) << "each delete went through the screen's handler";
    EXPECT_EQ(contar("COD_EMPR = 2 AND COD_GRAE = '-1'"), "0");
    EXPECT_EQ(answers.count("Eliminar Registro ?"), 0);
    // The three entries look alike because bitacora leaves out the logged text; what counts here
    // is one entry per deleted level.
    EXPECT_EQ(bitacora(),
              (QStringList{"D|ADMIN|BE_NIVES", "D|ADMIN|BE_NIVES", "D|ADMIN|BE_NIVES"}));
}

TEST_F(MaestroGrupoTest, StatementDeleteClosesTheDatasetAndLogsTheStatement)
{
    PantallaPrueba& f = consultaEmpresa("1");
    const int niveles = f.niveles->recordCount();
    ASSERT_EQ(niveles, 4);
    QString sentencia;
    // The expected log text is built from the main query before anything is deleted. Each line
    // ends in CR LF, the last one too.
    for (const QString& l : maestro::generarSqlBorrado(f.niveles->commandText()))
        sentencia += l + "\r\n";

    // Levels that still have grades are not deleted: the server refuses the whole statement,
    // and already its preview.
    answers.answer(QString::fromUtf8("Error al borrar los Registros seleccionados: \rEl Nivel de "
                                     "Escolaridad tiene Grados Asociados... No se borró ningún "
                                     "registro: Nivel 1 de la empresa 1, Nivel 2 de la empresa 1, "
                                     "Nivel 4 de la empresa 1, Nivel 7 de la empresa 1 conservan "
                                     "sus grados."),
                   platform::IDOK, 1);
    f.MnuIBorradoLogGeneral->trigger();
    // A refusal leaves the dataset open with its rows; an accepted statement closes it further
    // down.
    EXPECT_TRUE(f.niveles->active());
    EXPECT_EQ(contar("COD_EMPR = 1 AND COD_GRAE = '-1'"), "4");
    EXPECT_TRUE(bitacora().isEmpty());

    appserver::openBackend(db.path())->connect()->exec(
        "DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE <> '-1'", {});

    testsupport::ShownPreview vista;
    // The preview is declined this time, and what it showed is kept in vista. The four levels must
    // still be there afterwards, with the dataset open.
    testsupport::answerPreview(answers, false, &vista);
    f.MnuIBorradoLogGeneral->trigger();
    EXPECT_EQ(vista.summary, QString::fromUtf8("Se borrarán 4 registros."));
    EXPECT_EQ(vista.rows.size(), 4);
    EXPECT_TRUE(f.niveles->active());
    EXPECT_EQ(contar("COD_EMPR = 1 AND COD_GRAE = '-1'"), "4");

    testsupport::answerPreview(answers, true);
    testsupport::answerReason(answers, "", 1); // optional in company 1
    f.MnuIBorradoLogGeneral->trigger();
    EXPECT_FALSE(f.niveles->active()) << "the user queries again to see the rest";
    EXPECT_EQ(contar("COD_EMPR = 1 AND COD_GRAE = '-1'"), "0");
    // The three levels of company 2 show that the company condition of the main query went into
    // the DELETE.
    EXPECT_EQ(contar("COD_EMPR = 2 AND COD_GRAE = '-1'"), "3");
    // Four deleted levels give a single entry, which carries the whole statement. The record by
    // record path writes one entry per level instead.
    EXPECT_EQ(consultar("SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI FROM GN_LOGBO"),
              QStringList{"D|ADMIN|BE_NIVES|" + sentencia});
}

TEST_F(MaestroGrupoTest, RecordByRecordUpdateSetsEveryRecordAndLogsEach)
{
    PantallaPrueba& f = consultaEmpresa("2");
    responderActualizacion({{"NOM_GRAE", "Nivel en uso"}});
    answers.answer(conCantidad(kActualizar, "actualizarán", 3), platform::IDOK, 1);
    testsupport::answerReason(answers, "Nombres revisados", 1);
    f.MnuIActualizaLogRegistro->trigger();
    // An update closes the dataset on this path too, unlike the delete record by record, which
    // leaves it open.
    EXPECT_FALSE(f.niveles->active());
    EXPECT_EQ(contar("COD_EMPR = 2 AND COD_GRAE = '-1' AND NOM_GRAE = 'Nivel en uso'"), "3");
    EXPECT_EQ(bitacora(),
              (QStringList{"E|ADMIN|BE_NIVES", "E|ADMIN|BE_NIVES", "E|ADMIN|BE_NIVES"}));
    // The first entry is enough for the wording. Its old value is "-1" because that is what a
    // level holds in NOM_GRAE before the update.
    const QStringList texto = consultar("SELECT LOG_REGI FROM GN_LOGBO");
    // The server's entry, which names the columns as the levels dataset shows them.
    EXPECT_TRUE(texto.value(0).contains(
        "Nombre Grado Escolaridad: Anterior = -1, Actual = Nivel en uso\r\n"))
        << texto.value(0).toStdString();
}

TEST_F(MaestroGrupoTest, ACommaInAValueChangesNoRecord)
{
    PantallaPrueba& f = consultaEmpresa("2");
    // The value is given with its comma, and the refusal is expected to quote the part behind it,
    // "dos".
    responderActualizacion({{"NOM_GRAE", "Uno, dos"}});
    answers.answerMatching(QRegularExpression("^Los valores de una actualización en grupo no "
                                              "pueden contener comas: \"dos\""),
                           platform::IDOK, 1);
    f.MnuIActualizaLogRegistro->trigger();
    // With nothing changed and nothing logged, the checks below would also pass if the item did
    // nothing at all. The used rules prove that the dialog and the refusal really appeared.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // The pattern also catches a value that was cut at the comma and stored as "Uno".
    EXPECT_EQ(contar("NOM_GRAE LIKE 'Uno%'"), "0");
    EXPECT_TRUE(bitacora().isEmpty());
}

TEST_F(MaestroGrupoTest, StatementUpdateStampsTheRecordsAndLogsTheStatement)
{
    PantallaPrueba& f = consultaEmpresa("1");
    // A level's NOM_GRAE "-1" marks it as a level: the server refuses to change it as a group.
    responderActualizacion({{"NOM_GRAE", "En uso"}});
    answers.answerMatching(QRegularExpression(QString::fromUtf8(
                               "^No fue posible actualizar la selección: .*Una actualización en "
                               "grupo no puede cambiar NOM_GRAE de la tabla BE_NIVES en las filas "
                               "donde COD_GRAE es -1")),
                           platform::IDOK, 1);
    f.MnuIActualizaLogGeneral->trigger();
    EXPECT_TRUE(f.niveles->active());
    EXPECT_EQ(contar("NOM_GRAE = 'En uso'"), "0");
    EXPECT_TRUE(bitacora().isEmpty());

    // The grades' names are the screen's to change.
    f.niveles->close();
    // The new main query takes the grades of level 2 in company 1 and leaves out the "-1" rows
    // that the server protects.
    f.niveles->setCommandText(
        "SELECT * FROM BE_NIVES WHERE (COD_GRAE <> '-1') AND COD_NIVE = 2 AND "
        "COD_EMPR = 1");
    f.niveles->open();
    const int grados = f.niveles->recordCount();
    // More than one grade is needed to tell a group update from the change of a single record.
    ASSERT_GT(grados, 1);
    // The query's text is noted before the update, because the expected log entry is built from it
    // at the end.
    const QString base = f.niveles->commandText();
    responderActualizacion({{"NOM_GRAE", "En uso"}});
    testsupport::ShownPreview vista;
    testsupport::answerPreview(answers, true, &vista);
    testsupport::answerReason(answers, "Nombres unificados", 1);
    f.MnuIActualizaLogGeneral->trigger();
    EXPECT_EQ(vista.summary, QString::fromUtf8("Se actualizarán %1 registros.").arg(grados));
    // An ASSERT, because the first row is read right below.
    ASSERT_EQ(vista.rows.size(), grados);
    EXPECT_TRUE(vista.rows[0].join('|').contains(QString::fromUtf8("Primero → En uso")))
        << vista.rows[0].join('|').toStdString();
    EXPECT_FALSE(f.niveles->active());
    // Besides the name, the single statement must have stamped the user and the state "M" on all
    // the grades that were selected.
    EXPECT_EQ(contar("COD_EMPR = 1 AND COD_GRAE <> '-1' AND NOM_GRAE = 'En uso' AND "
                     "ACT_USUA = 'ADMIN' AND ACT_ESTA = 'M'"),
              QString::number(grados));
    EXPECT_EQ(contar("NOM_GRAE = 'En uso'"), QString::number(grados))
        << "levels and other companies untouched";
    const QStringList log = consultar("SELECT LOG_TIPO, LOG_TABL, LOG_REGI FROM GN_LOGBO");
    ASSERT_EQ(log.size(), 1);
    // The expected entry comes from the function that builds the statement, so this checks that
    // the logged statement is the one for this query and value, not its exact wording.
    EXPECT_EQ(log[0], "E|BE_NIVES|" +
                          update::sentenciaUpdate(base, {{"NOM_GRAE", "NOM_GRAE", "S", "En uso"}}));
}

TEST_F(MaestroGrupoTest, UsersWithoutTheRightGetTheRefusalFromEveryItem)
{
    ASSERT_EQ(
        appserver::commandUser(db.path(), "SINDERE", "C", 1, "1,2", "NSNSSSSSS", "clave-demo"), 0);
    // The new user becomes the session's user before the form is started.
    session::session().gStCodUsua = "SINDERE";
    PantallaPrueba& f = consultaEmpresa("1");
    // Without the right the item is still shown; the refusal comes when it is triggered.
    EXPECT_TRUE(f.MnuIBorradoLogRegistro->isVisible());
    // Two of each refusal, for the two delete items and the two update items triggered below.
    answers.answer("Usuario No Tiene Permiso De Borrado", platform::IDOK, 2);
    answers.answer(QString::fromUtf8("Usuario No Tiene Permiso De Actualización en Grupo"),
                   platform::IDOK, 2);
    for (QAction* a : {f.MnuIBorradoLogRegistro, f.MnuIBorradoLogGeneral,
                       f.MnuIActualizaLogRegistro, f.MnuIActualizaLogGeneral})
        a->trigger();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(contar("COD_EMPR = 1 AND COD_GRAE = '-1'"), "4");
}

TEST_F(MaestroGrupoTest, AJoinCannotBeChangedByOneStatement)
{
    PantallaPrueba& f = consultaEmpresa("1");
    f.niveles->close();
    // Opening a join is allowed, since it is just read. The refusal belongs to the two items that
    // would turn it into one statement.
    f.niveles->setCommandText("SELECT B.* FROM BE_NIVES B JOIN GN_EMPRE E ON E.COD_EMPR = "
                              "B.COD_EMPR WHERE B.COD_GRAE = '-1'");
    f.niveles->open();
    // Expected twice, once from the delete and once from the update. The pattern is open at its
    // end, so any text after the first sentence is accepted.
    answers.answerMatching(QRegularExpression(QString::fromUtf8(
                               "^La consulta principal debe ser de una única tabla\\.")),
                           platform::IDOK, 2);
    f.MnuIBorradoLogGeneral->trigger();
    f.MnuIActualizaLogGeneral->trigger();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // Four levels of company 1 and three of company 2 make the seven that must remain.
    EXPECT_EQ(contar("COD_GRAE = '-1'"), "7");
}

} // namespace
} // namespace orv::forms::testing
