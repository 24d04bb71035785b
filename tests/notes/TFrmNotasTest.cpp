// The notes form against real embedded databases: which notes belong to a place, defaults,
// numbering, alerts, deleting with files, files, views and printing.
#include "NotesFixture.h"

#include "support/host/DemoSession.h"
#include "support/ui/DesktopRecorder.h"

#include "controls/DBCheckBox.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/TDBCmbCodigoBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controls/TQNavegador.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "notes/TFrmNotas.h"
#include "platform/Application.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>

namespace orv::notes::testing {
namespace {

using data::DataSetState;

// Fields are compared as text in these tests, so a number is expected in quotes: a RMT_NOTA of 5
// reads "5".
QString v(data::Dataset* ds, const char* campo)
{
    return ds->fieldByName(QString::fromLatin1(campo))->asString();
}

// Goes through the field's own setValue, so the form's reactions to a change run too: setting
// ALE_NOTA to "S" also fills PRI_ALER. The dataset must already be in insert or edit, and an empty
// QVariant stands for a null value.
void set(data::Dataset* ds, const char* campo, const QVariant& valor)
{
    ds->fieldByName(QString::fromLatin1(campo))->setValue(valor);
}

// Walks the dataset from first to eof, so the cursor is left at the end. The numbers are sorted to
// keep the comparisons independent of the order in which the form lists its notes.
QList<int> numeros(data::Dataset* ds)
{
    QList<int> out;
    for (ds->first(); !ds->eof(); ds->next())
        out << int(ds->fieldByName("RMT_NOTA")->asInteger());
    std::sort(out.begin(), out.end());
    return out;
}

// Base of the form tests. What the form leaves behind is copied into the members, because the form
// itself is gone once abrirNotas returns. A null sesion means the fixture's own connection.
class NotasForm : public NotesTest
{
protected:
    /// Opens the notes of a place and lets `trabajar` work the form while it is shown.
    void abrirNotas(const QString& campo, const QString& clave,
                    const std::function<void(TFrmNotas&)>& trabajar,
                    const QString& usuario = QStringLiteral("ADMIN"),
                    const QString& forma = QStringLiteral("FrmBeNives"),
                    data::PDCOMConnection* sesion = nullptr)
    {
        // Must come before PGenerarNotas: the callback is kept for the next time the form is
        // shown, so registering it afterwards would miss this opening.
        alMostrarNotas(trabajar);
        TFrmNotas frm;
        frm.PGenerarNotas(nullptr, sesion ? sesion : conexion.get(), usuario, forma,
                          QStringLiteral("Niveles Educativos"), campo,
                          QString::fromUtf8("Cód. Nivel"), clave);
        // Read after the form has closed and before frm is destroyed at the end of the function.
        // Checks on these two members therefore belong after abrirNotas, not inside the callback.
        ultimoModificado = frm.gBoModificado;
        ultimoTitulo = frm.windowTitle();
    }
    // Asks whether a place has notes without registering any work for a shown form. The key is
    // passed for both of the last two arguments, so these tests do not cover the case where they
    // differ.
    bool existen(const QString& usuario, const QString& forma, const QString& campo,
                 const QString& clave, data::PDCOMConnection* sesion = nullptr)
    {
        TFrmNotas frm;
        return frm.PExistenNotas(nullptr, sesion ? sesion : conexion.get(), usuario, forma, campo,
                                 clave, clave);
    }
    bool ultimoModificado = false;
    QString ultimoTitulo;
};

TEST_P(NotasForm, ANewNoteOfLevelSevenHasItsDefaultsAndGetsNumberOne)
{
    // The place is field COD_NIVE with key 7, and the table is still empty. The key doubles as the
    // default topic, which is why TEM_NOTA and CON_CAMP both start as "7".
    abrirNotas("COD_NIVE", "7", [](TFrmNotas& f) {
        data::PClientDataSet* n = f.QryGnNotas;
        EXPECT_EQ(f.StbUsuario->text(), "ADMIN");
        EXPECT_TRUE(platform::parseDateTime(f.StbFecha->text()).isValid())
            << "the opening time in the session's format: " << f.StbFecha->text().toStdString();
        EXPECT_TRUE(n->isEmpty());
        EXPECT_EQ(f.PgcNotas->currentIndex(), 0);
        EXPECT_FALSE(f.vistaGrilla());
        n->insert();
        EXPECT_EQ(v(n, "TEM_NOTA"), "7");
        EXPECT_EQ(v(n, "CAM_NOTA"), "COD_NIVE");
        EXPECT_EQ(v(n, "CON_CAMP"), "7");
        EXPECT_EQ(v(n, "FOR_NOTA"), "FrmBeNives");
        EXPECT_EQ(v(n, "ALE_NOTA"), "N");
        EXPECT_EQ(v(n, "MOS_NOTA"), "S");
        EXPECT_EQ(v(n, "TIP_ALER"), "U");
        EXPECT_EQ(v(n, "USU_NOTA"), "ADMIN");
        EXPECT_EQ(v(n, "USU_ALTE"), "ADMIN");
        EXPECT_EQ(v(n, "ACT_USUA"), "ADMIN");
        EXPECT_EQ(v(n, "ACT_ESTA"), "A");
        EXPECT_FALSE(n->fieldByName("FEC_NOTA")->isNull());
        // The number is still null after the insert and is given on saving, so a note that is
        // cancelled takes none.
        EXPECT_TRUE(n->fieldByName("RMT_NOTA")->isNull());
        set(n, "DES_NOT1", QString::fromUtf8("Revisar el pénsum"));
        // Saving also sends the row to the database: the pending change count is back to 0 without
        // a separate apply step, and FRMT_NOTA then holds the number given.
        n->post();
        EXPECT_EQ(n->state(), DataSetState::Browse);
        EXPECT_EQ(n->changeCount(), 0) << "applied at once";
        EXPECT_EQ(f.FRMT_NOTA.toInt(), 1);
        EXPECT_TRUE(f.gBoModificado);
    });
    EXPECT_EQ(ultimoTitulo, QString::fromUtf8("Niveles Educativos-Cód. Nivel-7"));
    EXPECT_TRUE(ultimoModificado);
    // Counts in the database itself rather than in the form's dataset, which proves that the row
    // was really written with the defaults checked above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmBeNives' AND "
                    "RMT_NOTA = 1 AND CAM_NOTA = 'COD_NIVE' AND CON_CAMP = '7' AND "
                    "USU_NOTA = 'ADMIN' AND TEM_NOTA = '7'"),
              1);
}

// The next number is one above the highest of the form. With 4 and 2 stored for FrmBeNives the new
// note gets 5. Counting per user would give 3, counting per record would give 1, and counting over
// all forms would give 10 because of the 9 of FrmOtra.
TEST_P(NotasForm, NumbersAreSharedByEveryUserAndRecordOfTheForm)
{
    nota("FrmBeNives", 4, "DIRECTOR", "U", "COD_NIVE", "3");
    nota("FrmBeNives", 2, "ADMIN", "U");
    nota("FrmOtra", 9, "ADMIN", "U");
    abrirNotas("COD_NIVE", "7", [](TFrmNotas& f) {
        f.QryGnNotas->insert();
        f.QryGnNotas->post();
        EXPECT_EQ(v(f.QryGnNotas, "RMT_NOTA"), "5");
        // A second note in the same opening has to count the one just saved, so it gets 6.
        f.QryGnNotas->insert();
        set(f.QryGnNotas, "TEM_NOTA", "otra");
        f.QryGnNotas->post();
        EXPECT_EQ(v(f.QryGnNotas, "RMT_NOTA"), "6");
    });
    // The seeded notes are on key 3 and on the form itself, so the two rows found under key 7 are
    // the ones written through the form.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmBeNives' AND "
                    "CON_CAMP = '7'"),
              2);
}

// One place to open and the note numbers expected there. The numbers must be listed in ascending
// order, because numeros sorts what it reads.
struct Lugar
{
    const char* name;
    const char* usuario;
    const char* forma;
    const char* campo;
    const char* clave;
    QList<int> esperadas;
};

// Notes of the form FrmBeNives: 1 generic of another user on level 7, 2 personal of another
// user on level 8, 3 the user's own form-level note, 4 and 5 his notes on keys "1_" and "15",
// 6 another user's generic form-level note, 7 a note of another form on level 7. Each place
// is opened in its user's own session (the server shows a session only what its user may read).
TEST_P(NotasForm, EachPlaceListsAndCountsItsOwnNotes)
{
    QString error;
    // The second session is owned by this test and has to outlive the loop, since abrirNotas and
    // existen receive only a raw pointer to it.
    const std::unique_ptr<data::PDCOMConnection> director =
        testsupport::loginDemoSession(*demo, error, QStringLiteral("DIRECTOR"));
    ASSERT_NE(director, nullptr) << error.toStdString();
    conexion = testsupport::loginDemoSession(*demo, error); // ADMIN's session record again
    ASSERT_NE(conexion, nullptr) << error.toStdString();
    nota("FrmBeNives", 1, "DIRECTOR", "G", "COD_NIVE", "7");
    nota("FrmBeNives", 2, "DIRECTOR", "U", "COD_NIVE", "8");
    nota("FrmBeNives", 3, "ADMIN", "U");
    nota("FrmBeNives", 4, "ADMIN", "U", "COD_NIVE", "1_");
    nota("FrmBeNives", 5, "ADMIN", "U", "COD_NIVE", "15");
    nota("FrmBeNives", 6, "DIRECTOR", "G");
    nota("FrmOtra", 7, "ADMIN", "U", "COD_NIVE", "7");
    // Form, field and key act as patterns. Key "1_" finds the stored "1_" and "15", hence 4 and 5.
    // Key "%" finds 1, 4 and 5, but not 2, which is personal to DIRECTOR, nor the form-level notes
    // 3 and 6. Form "Frm%" with key 7 finds note 1 of FrmBeNives and note 7 of FrmOtra.
    const Lugar lugares[] = {
        {"FormLevelOwnAndGeneric", "ADMIN", "FrmBeNives", "", "", {3, 6}},
        {"GenericOfAnotherUser", "ADMIN", "FrmBeNives", "COD_NIVE", "7", {1}},
        {"PersonalOfAnotherUserIsHidden", "ADMIN", "FrmBeNives", "COD_NIVE", "8", {}},
        {"ItsAuthorSeesIt", "DIRECTOR", "FrmBeNives", "COD_NIVE", "8", {2}},
        {"NoNotes", "ADMIN", "FrmBeNives", "COD_NIVE", "9", {}},
        {"NamesAreUpperCased", "admin", "frmbenives", "cod_nive", "7", {1}},
        {"UnderscoreMatchesAnyCharacter", "ADMIN", "FrmBeNives", "COD_NIVE", "1_", {4, 5}},
        {"PercentMatchesEveryRecord", "ADMIN", "FrmBeNives", "COD_NIVE", "%", {1, 4, 5}},
        {"PlainKeyMatchesItself", "ADMIN", "FrmBeNives", "COD_NIVE", "15", {5}},
        {"AnotherForm", "ADMIN", "FrmOtra", "", "", {}},
        {"FormPattern", "ADMIN", "Frm%", "COD_NIVE", "7", {1, 7}},
    };
    for (const Lugar& l : lugares) {
        SCOPED_TRACE(l.name);
        QList<int> vistas;
        // Only the exact text "DIRECTOR" picks the second session, so the lower-case "admin" row
        // runs in ADMIN's session like the others.
        data::PDCOMConnection* sesion =
            qstrcmp(l.usuario, "DIRECTOR") == 0 ? director.get() : conexion.get();
        abrirNotas(
            QString::fromLatin1(l.campo), QString::fromLatin1(l.clave),
            [&](TFrmNotas& f) { vistas = numeros(f.QryGnNotas); }, QString::fromLatin1(l.usuario),
            QString::fromLatin1(l.forma), sesion);
        EXPECT_EQ(vistas, l.esperadas);
        // The check has to agree with the list for the same user, place and session: it is true
        // exactly when at least one note is expected.
        EXPECT_EQ(existen(QString::fromLatin1(l.usuario), QString::fromLatin1(l.forma),
                          QString::fromLatin1(l.campo), QString::fromLatin1(l.clave), sesion),
                  !l.esperadas.isEmpty());
    }
    // The count takes a field name of blanks for the form itself.
    EXPECT_TRUE(existen("ADMIN", "FrmBeNives", "   ", ""));
}

// The check compares plain values by equality and keeps LIKE for those with a wildcard; its
// answers are those of the LIKE comparisons the notes list makes, on each engine, also where
// the two could part: case of the stored text, a "_" in the field's name, wildcard and escape
// characters stored in a key, accents, blanks and the empty key.
TEST_P(NotasForm, TheCheckAnswersAsTheListOfThePlaceForAnyKey)
{
    // Stored in lower case, yet the table below expects both "ABC" and "abc" to find it.
    nota("FrmBeNives", 1, "ADMIN", "U", "COD_NIVE", "abc");
    // The "_" of COD_NIVE matches the X of CODXNIVE, so key 7 is found through this row although
    // no note is stored under COD_NIVE with that key.
    nota("FrmBeNives", 2, "ADMIN", "U", "CODXNIVE", "7");
    nota("FrmBeNives", 3, "ADMIN", "U", "COD_NIVE", "A%C");
    nota("FrmBeNives", 4, "ADMIN", "U", "COD_NIVE", "A\\B");
    nota("FrmBeNives", 5, "ADMIN", "U", "COD_NIVE", "AB");
    nota("FrmBeNives", 6, "ADMIN", "U", "COD_NIVE", QString::fromUtf8("ñu"));
    // The trailing blank counts: key "15 " finds this note and key "15" does not.
    nota("FrmBeNives", 7, "ADMIN", "U", "COD_NIVE", "15 ");
    nota("FrmBeNives", 8, "ADMIN", "U", "COD_NIVE", "");
    // Form and field are stored in lower case here, and key "20" must still find the note from
    // FrmBeNives and COD_NIVE.
    nota("frmbenives", 9, "ADMIN", "U", "cod_nive", "20");
    struct Caso
    {
        const char* clave;
        int esperada; // 1 or 0 where both engines agree, -1 where only the list tells
    };
    // Keys without a wildcard must match whole values: "20" is found and "2" is not, while "%0"
    // finds "20" through its pattern. "A_C" fits both the stored "abc" and "A%C".
    const Caso casos[] = {
        {"ABC", 1},   {"abc", 1}, {"A_C", 1}, {"A%C", 1}, {"A%", 1}, {"7", 1},
        {"A\\B", -1}, {"AB", 1},  {"ñu", -1}, {"ÑU", -1}, {"15", 0}, {"15 ", 1},
        {"", -1},     {"20", 1},  {"2", 0},   {"%0", 1},
    };
    for (const Caso& c : casos) {
        const QString clave = QString::fromUtf8(c.clave);
        SCOPED_TRACE(clave.toStdString());
        QList<int> vistas;
        abrirNotas(QStringLiteral("COD_NIVE"), clave,
                   [&](TFrmNotas& f) { vistas = numeros(f.QryGnNotas); });
        const bool existe = existen("ADMIN", "FrmBeNives", "COD_NIVE", clave);
        // The main assertion, made for every key: the check and the list must give the same answer
        // on the engine being tested. It is the only one for the keys marked -1.
        EXPECT_EQ(existe, !vistas.isEmpty()) << "list: " << vistas.size();
        if (c.esperada >= 0) {
            EXPECT_EQ(existe, c.esperada == 1);
        }
    }
}

// One refused save. fecha tells whether an alert date is filled in, a null prioridad or tema
// leaves that field null, and mensaje is the exact text of the exception expected.
struct Guardado
{
    const char* name;
    const char* alerta;
    bool fecha;
    const char* prioridad;
    const char* tema;
    const char* mensaje;
};

TEST_P(NotasForm, SavingChecksTheAlertAndTheTopicAndKeepsTheNoteInEdit)
{
    const Guardado casos[] = {
        {"AlertWithoutDate", "S", false, "1", "t",
         "No Existe Fecha de Control Para Cumplimiento de Alerta!!"},
        {"AlertWithoutPriority", "S", true, nullptr, "t", "No Existe Prioridad de Alerta!!"},
        {"NoTopic", "N", false, nullptr, nullptr, "No Existe Tema/Objeto de NOTA/ALERTA!!!"},
        {"NoTopicOnAnAlert", "S", true, "0", nullptr, "No Existe Tema/Objeto de NOTA/ALERTA!!!"},
    };
    abrirNotas("", "", [&](TFrmNotas& f) {
        data::PClientDataSet* n = f.QryGnNotas;
        for (const Guardado& c : casos) {
            SCOPED_TRACE(c.name);
            n->insert();
            set(n, "ALE_NOTA", QString::fromLatin1(c.alerta));
            // Date and priority are set after ALE_NOTA because changing the switch rewrites them:
            // "S" puts "1" in PRI_ALER. Set the other way round, the row without a priority would
            // have one again and the expected message would not come.
            if (c.fecha)
                set(n, "FEC_ALER", QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
            set(n, "PRI_ALER",
                c.prioridad ? QVariant(QString::fromLatin1(c.prioridad)) : QVariant());
            set(n, "TEM_NOTA", c.tema ? QVariant(QString::fromLatin1(c.tema)) : QVariant());
            // The post has to throw. ADD_FAILURE records the failure without leaving the loop, so
            // the remaining rows are still tried.
            try {
                n->post();
                ADD_FAILURE() << "saved";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), QString::fromLatin1(c.mensaje));
            }
            // A refused save leaves the row in insert, so the user can complete it. The cancel
            // that follows discards it, and the next case starts from a fresh note.
            EXPECT_EQ(n->state(), DataSetState::Insert);
            n->cancel();
        }
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), 0);
}

TEST_P(NotasForm, TheAlertSwitchSetsAndClearsItsCompanions)
{
    abrirNotas("", "", [&](TFrmNotas& f) {
        data::PClientDataSet* n = f.QryGnNotas;
        n->insert();
        set(n, "ALE_NOTA", "S");
        // These four values come from the change of ALE_NOTA alone; the test has not touched the
        // fields itself.
        EXPECT_EQ(v(n, "PRI_ALER"), "1");
        EXPECT_EQ(v(n, "MOS_NOTA"), "S");
        EXPECT_EQ(v(n, "CUM_ALER"), "N");
        EXPECT_EQ(v(n, "COR_ALER"), "N");
        set(n, "FEC_ALER", QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        set(n, "COR_ALER", "S");
        set(n, "ALE_NOTA", "N");
        // Switching back to "N" clears the date set by hand and the priority, and resets the mail
        // mark from "S" to "N". MOS_NOTA becomes "N" as well, unlike in a new note, which starts
        // with ALE_NOTA "N" and MOS_NOTA "S".
        EXPECT_TRUE(n->fieldByName("FEC_ALER")->isNull());
        EXPECT_TRUE(n->fieldByName("PRI_ALER")->isNull());
        EXPECT_EQ(v(n, "MOS_NOTA"), "N");
        EXPECT_EQ(v(n, "COR_ALER"), "N");
        n->cancel();

        // The "Alertas" box enables its companions.
        f.ChkAleNota->setChecked(true);
        // In Qt, setChecked does not emit clicked, so the handler of the click is called directly
        // after the box is set.
        f.ChkAleNotaClick();
        EXPECT_TRUE(f.CmbPriAler->isEnabled());
        EXPECT_EQ(f.CmbPriAler->currentIndex(), 1);
        f.ChkAleNota->setChecked(false);
        f.ChkAleNotaClick();
        EXPECT_FALSE(f.CmbPriAler->isEnabled());
        EXPECT_FALSE(f.ChkCorAler->isEnabled());
        // An index of -1 is a combo box with nothing chosen: switching the alert off empties the
        // priority as well as disabling it.
        EXPECT_EQ(f.CmbPriAler->currentIndex(), -1);
    });
}

TEST_P(NotasForm, EditingStampsTheServerTimeAndKeepsTheAuthor)
{
    nota("FrmBeNives", 1, "ADMIN", "U");
    // Gives the row another user and the state "A" first, so that the later "M" and the unchanged
    // "OTRO" can be told apart from the defaults of a note by ADMIN.
    demo->exec("UPDATE GN_NOTAS SET ACT_USUA = 'OTRO', ACT_ESTA = 'A'");
    abrirNotas("", "", [&](TFrmNotas& f) {
        data::PClientDataSet* n = f.QryGnNotas;
        // A minute of slack absorbs small differences between the clock of the test and the time
        // stamped on the row.
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-60);
        n->edit();
        // The stamps are already there after edit, before any field changes and before the post.
        EXPECT_EQ(v(n, "ACT_ESTA"), "M");
        EXPECT_EQ(v(n, "ACT_USUA"), "OTRO");
        EXPECT_GE(n->fieldByName("ACT_HORA")->asDateTime(), antes);
        set(n, "DES_NOT2", "cambio");
        n->post();
    });
    EXPECT_EQ(scalar("SELECT ACT_ESTA FROM GN_NOTAS WHERE RMT_NOTA = 1"), "M");
    EXPECT_EQ(scalar("SELECT DES_NOT2 FROM GN_NOTAS WHERE RMT_NOTA = 1"), "cambio");
}

TEST_P(NotasForm, DeletingANoteWithTwoFilesAsksTwiceAndRemovesThemAll)
{
    for (const bool segundoSi : {false, true}) {
        SCOPED_TRACE(segundoSi ? "yes, yes" : "yes, no");
        // The first pass ends with the note and both files still stored, so the tables are emptied
        // before the second pass inserts the same note number again.
        demo->exec("DELETE FROM GN_NFILE");
        demo->exec("DELETE FROM GN_NOTAS");
        nota("FrmBeNives", 1, "ADMIN", "U");
        for (const char* ruta : {"/tmp/a.txt", "/tmp/b.txt"})
            demo->exec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) "
                                      "VALUES ('FrmBeNives', 1, '%1')")
                           .arg(QString::fromLatin1(ruta)));
        // Both questions are prepared before the form opens, because the click on Delete raises
        // them while the callback runs. The check for unused rules afterwards proves that both
        // were really asked.
        answers.answer("Desea Eliminar el Registro?", platform::IDYES, 1);
        answers.answer(QString::fromUtf8("La nota seleccionada contiene archivos asociados que "
                                         "serán eliminados.\r\nDesea continuar?"),
                       segundoSi ? platform::IDYES : platform::IDNO, 1);
        abrirNotas("", "", [&](TFrmNotas& f) {
            EXPECT_EQ(f.QryGnNfile->recordCount(), 2);
            f.QNavegador1->button(controls::NavigateBtn::Delete)->click();
        });
        EXPECT_TRUE(answers.unusedRules().isEmpty())
            << answers.unusedRules().join(';').toStdString();
        // A no to the second question keeps everything: 2 files and 1 note remain, and the form
        // reports no modification. With two yeses both counts are 0 and the form reports a change.
        EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NFILE"), segundoSi ? 0 : 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), segundoSi ? 0 : 1);
        EXPECT_EQ(ultimoModificado, segundoSi);
    }
}

TEST_P(NotasForm, ANoAtTheFirstQuestionKeepsTheNote)
{
    nota("FrmBeNives", 1, "ADMIN", "U");
    // The note has no files and the first answer is no, so no answer is prepared for the question
    // about attached files.
    answers.answer("Desea Eliminar el Registro?", platform::IDNO, 1);
    abrirNotas("", "", [&](TFrmNotas& f) {
        f.QNavegador1->button(controls::NavigateBtn::Delete)->click();
        EXPECT_EQ(f.QryGnNotas->recordCount(), 1);
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), 1);
}

TEST_P(NotasForm, AFileIsChosenIntoTheRowAndSavedWithTheNote)
{
    nota("FrmBeNives", 3, "ADMIN", "U");
    QTemporaryDir dir;
    const QString archivo = dir.filePath("acta de grado.txt");
    {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("acta");
    }
    abrirNotas("", "", [&](TFrmNotas& f) {
        data::PClientDataSet* a = f.QryGnNfile;
        EXPECT_FALSE(f.BitBtnAbrir->isEnabled()) << "no file to open";
        EXPECT_FALSE(f.SpbRutFile->isEnabled());
        // Choosing a file needs a row to put it in, so the button comes on with the insert. The
        // button that opens a file comes on once the row is there with a path.
        a->insert();
        EXPECT_TRUE(f.SpbRutFile->isEnabled());
        set(a, "RUT_FILE", "/tmp/provisional");
        set(a, "DES_FILE", QString::fromUtf8("Acta"));
        a->post();
        EXPECT_EQ(a->state(), DataSetState::Browse);
        EXPECT_TRUE(f.BitBtnAbrir->isEnabled());
        // Choosing a file for a row that is not being edited puts it into edit first.
        answers.answerDialog(
            "DlgArchivo",
            [&](QDialog& d) {
                EXPECT_EQ(d.windowTitle(), "Archivo a Adicionar");
                // The dialog is found by its name and arrives as a plain QDialog; the cast holds
                // as long as the form uses a QFileDialog under that name.
                static_cast<QFileDialog&>(d).selectFile(archivo);
                return int(QDialog::Accepted);
            },
            1);
        f.SpbRutFileClick();
        EXPECT_EQ(a->state(), DataSetState::Edit);
        EXPECT_EQ(v(a, "RUT_FILE"), archivo);
        // Choosing only fills the row, so the new path reaches the table with this post and
        // replaces the provisional one.
        a->post();
    });
    // The test set only the path and the description. That the row is found under note 3, and with
    // ADMIN as its user, shows that the form filled in those fields.
    EXPECT_EQ(scalar("SELECT RUT_FILE FROM GN_NFILE WHERE RMT_NOTA = 3"), archivo);
    EXPECT_EQ(scalar("SELECT ACT_USUA FROM GN_NFILE WHERE RMT_NOTA = 3"), "ADMIN");
}

TEST_P(NotasForm, AFileWaitsUntilItsNoteIsSaved)
{
    abrirNotas("", "", [&](TFrmNotas& f) {
        // The first pass has no note at all; the second has one inserted but not yet saved, and so
        // still without a number. Both must be refused with the same message.
        for (const bool nueva : {false, true}) {
            if (nueva)
                f.QryGnNotas->insert();
            try {
                f.QryGnNfile->insert();
                ADD_FAILURE() << "a file without a saved note";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), "Guarde la nota antes de adicionarle archivos.");
            }
            // The refusal must not leave a half-made file row behind: the files dataset is back in
            // browse.
            EXPECT_EQ(f.QryGnNfile->state(), DataSetState::Browse);
        }
    });
}

// "&Abrir" hands the desktop only a plain local file that exists: a stored address or
// desktop entry (which any user could have written there) is refused with its path, and
// nothing is opened.
TEST_P(NotasForm, OpeningAFileOpensOnlyAnExistingLocalFile)
{
    nota("FrmBeNives", 1, "ADMIN", "U");
    QTemporaryDir dir;
    const QString acta = dir.filePath("acta.txt");
    {
        QFile f(acta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("acta");
    }
    struct Caso
    {
        const char* name;
        QString ruta;
        bool abre;
    };
    const Caso casos[] = {
        {"AnExistingFile", acta, true},
        {"AMissingFile", "/no/existe/acta.pdf", false},
        {"ADesktopEntryOnAShare", "smb://servidor/recurso/x.desktop", false},
        {"AWebAddress", "http://example.org/acta.pdf", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        demo->exec("DELETE FROM GN_NFILE");
        demo->exec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, ACT_USUA) "
                                  "VALUES ('FrmBeNives', 1, '%1', 'ADMIN')")
                       .arg(c.ruta));
        // An answer is prepared only for the refused paths. The message must contain the stored
        // path exactly, and the check for unused rules below fails if it never appears.
        if (!c.abre)
            answers.answer(
                "Error al Abrir el Archivo: Solo se pueden abrir archivos locales existentes: " +
                    c.ruta,
                platform::IDOK, 1);
        // Created anew for each case and before the form opens, so the list of opened addresses
        // holds this case alone.
        testsupport::DesktopRecorder escritorio;
        abrirNotas("", "", [&](TFrmNotas& f) { f.BitBtnAbrirClick(); });
        EXPECT_TRUE(answers.unusedRules().isEmpty());
        // The accepted path reaches the desktop as a file URL; for the other three cases the list
        // must stay empty.
        EXPECT_EQ(escritorio.opened,
                  c.abre ? QList<QUrl>{QUrl::fromLocalFile(acta)} : QList<QUrl>{});
    }
}

TEST_P(NotasForm, LookingAtOneNoteAnswersWhetherItChanged)
{
    nota("FrmBeNives", 2, "ADMIN", "U");
    // Looking without saving goes first, so the note is still as it was written when the second
    // pass changes it.
    for (const bool guarda : {false, true}) {
        answers.answerDialog(
            "FrmNotas",
            [&](QDialog& d) {
                auto& f = static_cast<TFrmNotas&>(d);
                EXPECT_EQ(f.QryGnNotas->recordCount(), 1);
                if (guarda) {
                    f.QryGnNotas->edit();
                    set(f.QryGnNotas, "DES_NOT1", "visto");
                    f.QryGnNotas->post();
                }
                return int(QDialog::Accepted);
            },
            1);
        TFrmNotas frm;
        // The answer is "S" when something was saved while the form was up and "N" otherwise. The
        // form's name is given in upper case and still finds the note stored under FrmBeNives.
        EXPECT_EQ(frm.PVerNota(nullptr, conexion.get(), "ADMIN", "FRMBENIVES", 2),
                  guarda ? "S" : "N");
        EXPECT_EQ(frm.windowTitle(), "Nota");
    }
}

TEST_P(NotasForm, TheViewSwitchShowsGridOrPagesAndPrintingSaysWhenItCannot)
{
    nota("FrmBeNives", 1, "ADMIN", "U");
    // The notes printing library is built beside the tests: it previews the notes. Where it is
    // missing, the button says so.
    if (platform::LibraryLoader::load(QStringLiteral("QOpNota.dll")).isLoaded())
        answers.answerDialog(
            QStringLiteral("frxPreviewForm"),
            [](QDialog& d) {
                d.accept();
                return d.result();
            },
            1);
    else
        answers.answerMatching(QRegularExpression("^La impresión de notas no está disponible"),
                               platform::IDOK, 1);
    abrirNotas("", "", [&](TFrmNotas& f) {
        EXPECT_FALSE(f.vistaGrilla());
        f.SpbVista->click();
        EXPECT_TRUE(f.vistaGrilla());
        EXPECT_EQ(f.PnlVistas->currentWidget(), static_cast<QWidget*>(f.DBGrdNotas));
        f.SpbVista->click();
        EXPECT_FALSE(f.vistaGrilla());
        f.SpbImprimir->click();
    });
    // Whichever rule was prepared above must have been used, so the print button showed either the
    // preview or the message.
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

// The printed notes name the screen by its title (the application's while the module runs),
// not by the form's internal name: "Niveles Educativos - 7", never "FrmBeNives - 7".
TEST_P(NotasForm, PrintedNotesAreTitledWithTheScreensTitle)
{
    // Skips before the application's title is touched, so nothing has to be restored on this way
    // out.
    if (!platform::LibraryLoader::load(QStringLiteral("QOpNota.dll")).isLoaded())
        GTEST_SKIP() << "la librería de impresión de notas no está construida";
    auto& app = platform::Application::instance();
    // The application object is shared with the other tests in the process, so its title is kept
    // here and put back after the loop.
    const QString antes = app.title();
    app.setTitle(QStringLiteral("Niveles Educativos"));
    nota("FrmBeNives", 1, "ADMIN", "U");
    nota("FrmBeNives", 2, "ADMIN", "U", "COD_NIVE", "7");
    const struct
    {
        const char* campo;
        const char* clave;
        const char* titulo;
    } casos[] = {{"", "", "Notas - Niveles Educativos"},
                 {"COD_NIVE", "7", "Notas - Niveles Educativos - 7"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.titulo);
        // Declared anew for each case: if no preview appears, the title stays empty and the
        // comparison fails instead of seeing the previous one.
        QString titulo;
        answers.answerDialog(
            QStringLiteral("frxPreviewForm"),
            [&](QDialog& d) {
                titulo = d.windowTitle();
                d.accept();
                return d.result();
            },
            1);
        abrirNotas(QString::fromLatin1(c.campo), QString::fromLatin1(c.clave),
                   [&](TFrmNotas& f) { f.SpbImprimir->click(); });
        EXPECT_EQ(titulo, QString::fromLatin1(c.titulo));
    }
    app.setTitle(antes);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

TEST_P(NotasForm, AUserWritesANoteWithMouseAndKeyboard)
{
    abrirNotas("COD_NIVE", "7", [&](TFrmNotas& f) {
        // The form must be visible for the simulated focus, clicks and keys to behave as they do
        // for a user.
        f.show();
        QTest::mouseClick(f.QNavegador1->button(controls::NavigateBtn::Insert), Qt::LeftButton);
        // Inside a lambda a failed ASSERT leaves only the lambda; the database checks after
        // abrirNotas still run.
        ASSERT_EQ(f.QryGnNotas->state(), DataSetState::Insert);
        f.EdtDesNot[0]->setFocus();
        QTest::keyClicks(f.EdtDesNot[0], QString::fromUtf8("Llamar a la familia"));
        QTest::keyClick(f.EdtDesNot[0], Qt::Key_Tab);
        EXPECT_FALSE(f.CmbPriAler->isEnabled());
        QTest::mouseClick(f.ChkAleNota, Qt::LeftButton);
        EXPECT_TRUE(f.CmbPriAler->isEnabled()) << "the alert's companions come on";
        EXPECT_EQ(v(f.QryGnNotas, "ALE_NOTA"), "S");
        EXPECT_EQ(f.CmbPriAler->currentText(), "Media");
        // The page with the free text has to be the current one first, since a widget on a hidden
        // page cannot take the focus.
        f.PgcNotas->setCurrentWidget(f.TbsTexto);
        f.MemLitNota->setFocus();
        QTest::keyClicks(f.MemLitNota, "Texto libre");
        // With the alert on, the save is refused without a control date, so one is set here
        // directly on the field before Post is clicked.
        f.QryGnNotas->fieldByName("FEC_ALER")
            ->setValue(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        QTest::mouseClick(f.QNavegador1->button(controls::NavigateBtn::Post), Qt::LeftButton);
        EXPECT_EQ(f.QryGnNotas->state(), DataSetState::Browse);
        f.hide();
    });
    EXPECT_EQ(scalar("SELECT DES_NOT1 FROM GN_NOTAS WHERE RMT_NOTA = 1"),
              QString::fromUtf8("Llamar a la familia"));
    // The list shows "Media" while the stored code is "1", the priority that switching the alert
    // on gives by default.
    EXPECT_EQ(scalar("SELECT PRI_ALER FROM GN_NOTAS WHERE RMT_NOTA = 1"), "1");
    EXPECT_EQ(scalar("SELECT LIT_NOTA FROM GN_NOTAS WHERE RMT_NOTA = 1"), "Texto libre");
    EXPECT_EQ(scalar("SELECT ALE_NOTA FROM GN_NOTAS WHERE RMT_NOTA = 1"), "S");
}

TEST_P(NotasForm, ScreenshotsOfTheTabs)
{
    if (GetParam() != DemoBackend::Sqlite)
        GTEST_SKIP() << "one set of pictures is enough";
    nota("FrmBeNives", 1, "ADMIN", "G", "COD_NIVE", "7", QString::fromUtf8("Revisión anual"));
    demo->exec("UPDATE GN_NOTAS SET DES_NOT1 = 'Primera línea', ALE_NOTA = 'S', "
               "PRI_ALER = '0', LIT_NOTA = 'Texto libre de la nota'");
    demo->exec("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
               "VALUES ('FrmBeNives', 1, '/home/ana/acta.pdf', 'Acta de grado')");
    // The pictures go to a folder beside the one named by ORV_BIN_DIR, and mkpath creates it if
    // needed.
    const QString carpeta = QDir(qEnvironmentVariable("ORV_BIN_DIR")).filePath("../screenshots");
    QDir().mkpath(carpeta);
    abrirNotas("COD_NIVE", "7", [&](TFrmNotas& f) {
        f.resize(680, 500);
        f.show();
        for (int i = 0; i < f.PgcNotas->count(); ++i) {
            f.PgcNotas->setCurrentIndex(i);
            // Lets Qt lay out and paint the page just selected before it is grabbed. The file
            // names count from 1, so page 0 becomes notas-1.png.
            QApplication::processEvents();
            const QString nombre =
                QDir(carpeta).filePath(QStringLiteral("notas-%1.png").arg(i + 1));
            EXPECT_TRUE(f.grab().save(nombre)) << nombre.toStdString();
        }
        f.SpbVista->click();
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QDir(carpeta).filePath("notas-grilla.png")));
        f.hide();
    });
}

TEST_P(NotasForm, MailDetailsTakeOnlyActiveEmployeesAndWaitForTheNote)
{
    nota("FrmBeNives", 1, "ADMIN", "U");
    abrirNotas("", "", [&](TFrmNotas& f) {
        data::PClientDataSet* d = f.QryGnConot;
        f.QryGnNotas->edit();
        // The refusal is an EAbort, and the cancel on the note that follows brings it back to
        // browse, after which the same insert is accepted.
        EXPECT_THROW(d->insert(), EAbort) << "not while the note itself changes";
        f.QryGnNotas->cancel();
        d->insert();
        // The keys of the new detail row come from the note it belongs to, without the test
        // setting them.
        EXPECT_EQ(v(d, "RMT_NOTA"), "1");
        EXPECT_EQ(v(d, "FOR_NOTA"), "FrmBeNives");
        set(d, "COD_EMPL", 1030.0); // no active contract: nothing changes
        EXPECT_TRUE(d->fieldByName("COD_EMPR")->isNull());
        set(d, "COD_EMPL", 2010.0);
        // Choosing employee 2010 also fills in COD_EMPR and the name. The earlier try with 1030
        // left COD_EMPR null, so the value can only come from this second choice.
        EXPECT_EQ(v(d, "COD_EMPR"), "2");
        EXPECT_EQ(v(d, "DtfNmbEmpleado"), QString::fromUtf8("RAMÍREZ JORGE"));
        d->post();
        EXPECT_EQ(d->recordCount(), 1);
        // The name must still be shown after the save, not just while the row is being edited.
        EXPECT_EQ(v(d, "DtfNmbEmpleado"), QString::fromUtf8("RAMÍREZ JORGE"));
    });
    EXPECT_EQ(scalar("SELECT COD_EMPR FROM GN_CONOT WHERE FOR_NOTA = 'FrmBeNives' AND "
                     "RMT_NOTA = 1 AND COD_EMPL = 2010"),
              "2");
}

TEST_P(NotasForm, OneNoteByNumberOffersOnlyItsOwnButtons)
{
    nota("FrmBeNives", 4, "ADMIN", "U");
    nota("FrmBeNives", 5, "ADMIN", "U");
    // Registered directly instead of through abrirNotas, because this test opens the form with
    // PGenerarNotaUnica.
    alMostrarNotas([&](TFrmNotas& f) {
        EXPECT_EQ(numeros(f.QryGnNotas), QList<int>{5});
        using controls::NavigateBtn;
        // Neither inserting nor moving between records is offered, as the form is held to the one
        // note asked for.
        EXPECT_EQ(f.QNavegador1->visibleButtons(),
                  controls::NavigateButtons({NavigateBtn::Delete, NavigateBtn::Edit,
                                             NavigateBtn::Post, NavigateBtn::Cancel}));
    });
    TFrmNotas frm;
    // Note 5 was written without field or key, yet it is found with COD_NIVE and "7" passed: the
    // number and the form pick the note here, and the names match in lower case.
    frm.PGenerarNotaUnica(nullptr, conexion.get(), "admin", "frmbenives", "Niveles Educativos",
                          "COD_NIVE", "Nivel", "7", 5);
    // The title starts with the form's name exactly as passed, not with "Niveles Educativos" as it
    // does when a whole place is opened.
    EXPECT_EQ(frm.windowTitle(), "frmbenives-Nivel-7");
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

// Runs each test once on SQLite and once on PostgreSQL. A test meant for one engine has to skip
// itself through GetParam, as the screenshots do.
INSTANTIATE_TEST_SUITE_P(Backends, NotasForm,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         backendName);

} // namespace
} // namespace orv::notes::testing
