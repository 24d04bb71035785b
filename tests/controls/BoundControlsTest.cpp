// The simple bound controls: edit, memo, check box, radio group, lookup combo, label; and the
// reconcile dialog.

#include "ControlsFixture.h"

#include "controls/DBCheckBox.h"
#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBMemo.h"
#include "controls/DBRadioGroup.h"
#include "controls/DBText.h"
#include "controls/ReconcileErrorDialog.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/PClientDataSet.h"
#include "support/ui/GTestAnswerer.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace orv::controls;
using namespace orv::controls::test;
using orv::data::DataSetState;

namespace {

// Checks data-bound controls against in-memory datasets: a control is tied to a field through a
// DataSource, then the cursor moves or keys are typed, and the test compares what the control
// shows with what the field holds. The fixture supplies three level records with the cursor on the
// first; tests that need dates, audit codes or lookups build datasets of their own. The source is
// declared after the dataset, so it is destroyed first. The reconcile dialog is tested without the
// fixture, through the handler it installs for client datasets.
class BoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = makeLevels(3);
        dts.setDataSet(ds.get());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    // Looks the field up again on each call, so the value read belongs to the record the cursor is
    // on at that moment.
    orv::data::Field* f(const char* name) { return ds->fieldByName(QString::fromLatin1(name)); }

    orv::testsupport::MessageAnswerer answers;
    std::unique_ptr<ClientDataSet> ds;
    DataSource dts;
};

TEST_F(BoundTest, EditShowsTypesWritesAndResets)
{
    DBEdit edt;
    edt.setDataSource(&dts);
    edt.setDataField(QStringLiteral("NOM_NIVE"));
    edt.show();
    EXPECT_EQ(edt.text(), QStringLiteral("Nivel 1"));
    // The limit comes from the field's declared size: makeLevels adds NOM_NIVE with 128
    // characters.
    EXPECT_EQ(edt.maxLength(), 128);
    ds->next();
    EXPECT_EQ(edt.text(), QStringLiteral("Nivel 2"));

    edt.setFocus();
    // Puts the text cursor at the end with nothing selected, so that the typed x is appended to
    // "Nivel 2" and does not replace it.
    edt.end(false);
    QTest::keyClicks(&edt, QStringLiteral("x"));
    // Typing alone must take the dataset from Browse to Edit; the test does not call edit()
    // itself.
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->post(); // the edit's text is written before the post
    EXPECT_EQ(f("NOM_NIVE")->asString(), QStringLiteral("Nivel 2x"));

    QTest::keyClicks(&edt, QStringLiteral("y"));
    // Escape throws away the y and brings back the field's value; the post that follows must not
    // store the dropped character.
    QTest::keyClick(&edt, Qt::Key_Escape);
    EXPECT_EQ(edt.text(), QStringLiteral("Nivel 2x"));
    ds->post();
    EXPECT_EQ(f("NOM_NIVE")->asString(), QStringLiteral("Nivel 2x"));
}

// The first key of an edit starts editing the record; that must not cost the user the text he
// selected: Ctrl+A and then a key replaces (or deletes) the whole text, in a text and in a
// number field alike. Beside the edit sits a grid on the same data source whose column becomes
// editable only while the record is edited (as a screen's key column does), on screen or hidden
// under the record panel: the start of the edit must not give the grid's editor the focus.
struct SelectedKeyCase
{
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters and digits.
    const char* name;
    const char* field;
    Qt::Key key;
    const char* typed; // the whole text the key and the ones after it type
    // Compared twice: with the edit's text before the post and with the field's text after it.
    const char* expect;
    bool gridShown;
};

class EditSelection : public BoundTest, public ::testing::WithParamInterface<SelectedKeyCase>
{};

// Selects the whole text, sends one key that starts the edit, types the rest, and then checks
// focus, text and stored value. If the start of the edit moved the focus or reloaded the text, the
// selection would be lost and the key would be added to the old value.
TEST_P(EditSelection, TheFirstKeyReplacesTheSelection)
{
    const SelectedKeyCase c = GetParam();
    QWidget window;
    auto* edt = new DBEdit(&window);
    edt->setDataSource(&dts);
    edt->setDataField(QString::fromLatin1(c.field));
    auto* grid = new TOrvaneDBgrid(&window);
    grid->move(0, 40);
    grid->setDataSource(&dts);
    // Read-only matches the Browse state the dataset is in now; the state handler below lifts it
    // as soon as the first key starts the edit.
    grid->columns().add(QStringLiteral("NOM_NIVE")).setReadOnly(true);
    dts.setOnStateChange([grid](orv::data::DataSource& source) {
        grid->columns().at(0).setReadOnly(source.state() == DataSetState::Browse);
    });
    grid->setVisible(c.gridShown);
    window.show();
    QApplication::setActiveWindow(&window);
    edt->setFocus();
    // The focus check after typing proves something only if the edit really had the focus before
    // the first key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edt->hasFocus(); }, 2000));
    QTest::keyClick(edt, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(edt->selectedText(), edt->text());
    QTest::keyClick(edt, c.key);
    // The key pressed above has already typed the first character, so typing goes on from the
    // second: for "zeta", Key_Z gives z and this sends "eta". The Delete and Backspace cases have
    // an empty text and must skip this, as there is no character after the terminator to start
    // from.
    if (*c.typed)
        QTest::keyClicks(edt, QString::fromLatin1(c.typed + 1));
    EXPECT_TRUE(edt->hasFocus());
    EXPECT_EQ(edt->text(), QString::fromLatin1(c.expect));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->post();
    EXPECT_EQ(f(c.field)->asString(), QString::fromLatin1(c.expect));
    // The handler keeps a plain pointer to the grid, which dies with the window at the end of this
    // body, while the data source belongs to the fixture and lives longer.
    dts.setOnStateChange({});
}

// Two cases remove the selection and two type over it, each pair once with the grid on screen and
// once with it hidden. The digit case runs on the integer field COD_NIVE, the others on the text
// field NOM_NIVE.
INSTANTIATE_TEST_SUITE_P(
    Bound, EditSelection,
    ::testing::Values(
        SelectedKeyCase{"DeleteBesideAHiddenGrid", "NOM_NIVE", Qt::Key_Delete, "", "", false},
        SelectedKeyCase{"BackspaceBesideAGrid", "NOM_NIVE", Qt::Key_Backspace, "", "", true},
        SelectedKeyCase{"LetterBesideAHiddenGrid", "NOM_NIVE", Qt::Key_Z, "zeta", "zeta", false},
        SelectedKeyCase{"DigitBesideAGrid", "COD_NIVE", Qt::Key_4, "42", "42", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoundTest, EditIsReadOnlyWhenTheDatasetIsAndRefusesBadCharacters)
{
    DBEdit code;
    code.setDataSource(&dts);
    code.setDataField(QStringLiteral("COD_NIVE"));
    code.show();
    code.setFocus();
    code.end(false);
    QTest::keyClicks(&code, QStringLiteral("a"));
    // The letter is refused before it counts as a change: the integer field still shows 1 and the
    // dataset stays in Browse.
    EXPECT_EQ(code.text(), QStringLiteral("1"));
    EXPECT_EQ(ds->state(), DataSetState::Browse);

    ds->setReadOnly(true);
    DBEdit name;
    name.setDataSource(&dts);
    name.setDataField(QStringLiteral("NOM_NIVE"));
    // The edit takes over the dataset's read-only state when it is bound; nothing sets it on the
    // edit itself.
    EXPECT_TRUE(name.isReadOnly());
}

// A date that does not exist is told once, in Spanish, and stays as typed for the clerk to
// correct: the error box taking the focus, and leaving the edit again without correcting it,
// bring no second message; the corrected date is written on the next leave.
TEST_F(BoundTest, LeavingAnEditWithABadDateTellsItOnceAndKeepsTheText)
{
    auto dates = std::make_unique<ClientDataSet>();
    // The levels have no date field, so this test needs a dataset with one DateTime field and one
    // valid date, 31 January 2024, as the value that must survive the bad entry.
    dates->addField(QStringLiteral("FEC_ALER"), transport::FieldType::DateTime);
    dates->createDataSet();
    dates->appendRecord({QDateTime(QDate(2024, 1, 31), QTime(0, 0))});
    DataSource src;
    src.setDataSet(dates.get());

    QWidget window;
    auto* edt = new DBEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    edt->setDataSource(&src);
    edt->setDataField(QStringLiteral("FEC_ALER"));
    window.show();
    QApplication::setActiveWindow(&window);
    edt->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edt->hasFocus(); }, 2000));
    // Selecting everything makes the typed date replace the old one. 31 February has the right
    // shape but does not exist, so the typing is accepted and the failure comes on leaving.
    edt->selectAll();
    QTest::keyClicks(edt, QStringLiteral("31/02/2027")); // replaces the selected text
    ASSERT_EQ(dates->state(), DataSetState::Edit);

    // The handler stands for the error box: a window of its own that takes the focus while
    // it is shown, and gives it back when it closes.
    ErrorCatcher errors;
    auto& app = orv::platform::Application::instance();
    // This is the catcher's recording handler. The new handler calls it first, so messages are
    // still collected while the box plays with the focus.
    const auto record = app.errorHandler();
    app.setErrorHandler([&](const std::exception* e) {
        record(e);
        QWidget box;
        auto* button = new QLineEdit(&box);
        box.show();
        QApplication::setActiveWindow(&box);
        button->setFocus();
        // Lets the focus change be delivered while the box is open; this is the moment when a
        // second leave of the edit could report the same date again.
        pump();
        box.hide();
        QApplication::setActiveWindow(&window);
        pump();
    });
    other->setFocus();
    pump();
    // One message in all, although the edit lost the focus twice: to the other edit and to the
    // box. Later checks on the list size rely on this single entry.
    ASSERT_EQ(errors.messages, QStringList{"'31/02/2027' no es una fecha válida"});
    EXPECT_TRUE(edt->hasFocus()) << "the user corrects the text where it is";
    EXPECT_EQ(edt->text(), QStringLiteral("31/02/2027")) << "the typed text is not lost";

    other->setFocus(); // leaves without correcting: told already
    pump();
    EXPECT_EQ(errors.messages.size(), 1) << errors.messages.join('\n').toStdString();
    EXPECT_EQ(edt->text(), QStringLiteral("31/02/2027"));
    // The field still holds the old date, so leaving with a bad text wrote nothing to the record.
    EXPECT_EQ(dates->fieldByName(QStringLiteral("FEC_ALER"))->asDateTime().date(),
              QDate(2024, 1, 31));

    edt->setFocus();
    pump();
    edt->selectAll();
    QTest::keyClicks(edt, QStringLiteral("28/02/2027"));
    other->setFocus();
    pump();
    EXPECT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(dates->fieldByName(QStringLiteral("FEC_ALER"))->asDateTime().date(),
              QDate(2027, 2, 28));
    // Puts back the plain recording handler, because the one set above refers to locals of this
    // test. The catcher's destructor then restores the handler that was there before it.
    app.setErrorHandler(record);
    dates->cancel();
}

TEST_F(BoundTest, MemoWritesItsTextOnPost)
{
    DBMemo memo;
    memo.setDataSource(&dts);
    memo.setDataField(QStringLiteral("NOM_NIVE"));
    memo.show();
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("!"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    // No focus change happens before this call, so the post itself has to collect the memo's
    // pending text.
    ds->post();
    EXPECT_EQ(f("NOM_NIVE")->asString(), QStringLiteral("Nivel 1!"));
}

TEST_F(BoundTest, CheckBoxUsesSAndNByDefault)
{
    DBCheckBox chk;
    chk.setDataSource(&dts);
    chk.setDataField(QStringLiteral("EST_NIVE"));
    EXPECT_EQ(chk.checkState(), Qt::Checked); // "S"
    ds->next();
    EXPECT_EQ(chk.checkState(), Qt::Unchecked); // "N"
    // The second record holds "N", so the click turns the box on and writes "S" to the field at
    // once, before any post.
    chk.click();
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(f("EST_NIVE")->asString(), QStringLiteral("S"));
    ds->post();

    chk.setValueChecked(QStringLiteral("1"));
    chk.setValueUnchecked(QStringLiteral("0"));
    // The field holds "S" after the post, which matches neither "1" nor "0" any more.
    EXPECT_EQ(chk.checkState(), Qt::PartiallyChecked) << "a value that is neither shows grey";
}

TEST_F(BoundTest, RadioGroupOfTheAuditPanel)
{
    auto audit = std::make_unique<ClientDataSet>();
    audit->addField(QStringLiteral("ACT_ESTA"), transport::FieldType::String, 1);
    audit->createDataSet();
    // "X" is deliberately not among the group's values, to reach the case where no button is
    // checked.
    for (const char* v : {"A", "M", "T", "X"})
        audit->appendRecord({QString::fromLatin1(v)});
    audit->first();
    DataSource src;
    src.setDataSet(audit.get());

    DBRadioGroup grp;
    grp.setObjectName(QStringLiteral("DBRdGrpActEsta"));
    grp.setItems(
        {QStringLiteral("Adicionó"), QStringLiteral("Modificó"), QStringLiteral("Temporal")});
    // Values pair with items by position: index 1 shows "Modificó" and stands for "M".
    grp.setValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
    grp.setColumns(3);
    grp.setDataSource(&src);
    grp.setDataField(QStringLiteral("ACT_ESTA"));
    grp.show();
    const QList<QRadioButton*> buttons = grp.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.at(0)->y(), buttons.at(2)->y()) << "three columns: one row";

    EXPECT_EQ(grp.value(), QStringLiteral("A"));
    audit->next();
    EXPECT_EQ(grp.itemIndex(), 1);
    audit->next();
    EXPECT_EQ(grp.itemIndex(), 2);
    audit->next();
    EXPECT_EQ(grp.itemIndex(), -1) << "a value not among them checks none";

    audit->first();
    grp.setReadOnly(true);
    // On a read-only group the click must change neither the field nor the checked button; the
    // same click after the release writes "M" straight away.
    buttons.at(1)->click();
    EXPECT_EQ(audit->fieldByName(QStringLiteral("ACT_ESTA"))->asString(), QStringLiteral("A"));
    EXPECT_EQ(grp.itemIndex(), 0);
    grp.setReadOnly(false);
    buttons.at(1)->click();
    EXPECT_EQ(audit->fieldByName(QStringLiteral("ACT_ESTA"))->asString(), QStringLiteral("M"));
}

TEST_F(BoundTest, LookupComboShowsTheListRecordAndWritesItsKey)
{
    auto levels = std::make_unique<ClientDataSet>();
    levels->addField(QStringLiteral("COD_NIVE"), transport::FieldType::Integer);
    levels->addField(QStringLiteral("NOM_NIVE"), transport::FieldType::String, 128);
    levels->createDataSet();
    levels->appendRecord({1, QStringLiteral("1. Preescolar")});
    levels->appendRecord({6, QStringLiteral("6. Téncico / Tecnológico")});
    DataSource dtsNivEsco;
    dtsNivEsco.setDataSet(levels.get());

    auto main = std::make_unique<ClientDataSet>();
    main->addField(QStringLiteral("COD_NIVE"), transport::FieldType::Integer);
    main->createDataSet();
    main->appendRecord({6});
    main->appendRecord({QVariant()});
    main->first();
    DataSource dtsFrm;
    dtsFrm.setDataSet(main.get());

    DBLookupComboBox cmb;
    cmb.setObjectName(QStringLiteral("DBLkpCmbNomNive"));
    cmb.setDataSource(&dtsFrm);
    cmb.setDataField(QStringLiteral("COD_NIVE"));
    cmb.setListSource(&dtsNivEsco);
    cmb.setKeyField(QStringLiteral("COD_NIVE"));
    // The names are separated by semicolons and each gives one column of the list. The first,
    // NOM_NIVE, is what the closed combo shows.
    cmb.setListFields(QStringLiteral("NOM_NIVE;COD_NIVE"));
    EXPECT_EQ(cmb.currentText(), QStringLiteral("6. Téncico / Tecnológico"));
    EXPECT_EQ(cmb.model()->columnCount(), 2);
    // Row 1, column 1 is the second list record's second list field, its COD_NIVE of 6.
    EXPECT_EQ(cmb.model()->index(1, 1).data().toString(), QStringLiteral("6"));

    main->next();
    // The second record's key is null, so no list entry is selected.
    EXPECT_EQ(cmb.currentIndex(), -1);
    cmb.setCurrentIndex(0);
    // In Qt setCurrentIndex does not send activated, which stands for a choice by the user, so the
    // test sends it by hand. The combo then starts the edit and writes key 1.
    emit cmb.activated(0);
    EXPECT_EQ(main->state(), DataSetState::Edit);
    EXPECT_EQ(main->fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 1);

    levels->appendRecord({12, QStringLiteral("12. No Escolarizado")});
    EXPECT_EQ(cmb.count(), 3) << "the list follows its dataset";
}

TEST_F(BoundTest, LabelShowsTheDisplayText)
{
    DBText lbl;
    lbl.setDataSource(&dts);
    lbl.setDataField(QStringLiteral("NOM_NIVE"));
    EXPECT_EQ(lbl.text(), QStringLiteral("Nivel 1"));
    ds->last();
    EXPECT_EQ(lbl.text(), QStringLiteral("Nivel 3"));
    ds->close();
    // A closed dataset has no current record, so the label must go empty and not keep "Nivel 3".
    EXPECT_TRUE(lbl.text().isEmpty());
}

TEST(ReconcileDialog, AnswersTheChosenActionAndAbortOnCancel)
{
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    installReconcileDialog();
    // Installing must have set a callable handler; the calls below go through it and not through
    // the dialog class.
    ASSERT_TRUE(bool(orv::data::PClientDataSet::reconcileDialog()));

    orv::data::ReconcileRequest req;
    req.fieldNames = {QStringLiteral("COD_GRAE"), QStringLiteral("NOM_GRAE")};
    // The code is the same in all three lists and just the name differs, so the full table has two
    // rows and the changed-only view has one.
    req.currentValues = {QStringLiteral("01"), QStringLiteral("Nuevo")};
    req.originalValues = {QStringLiteral("01"), QStringLiteral("Viejo")};
    req.serverValues = {QStringLiteral("01"), QStringLiteral("Otro")};
    req.message = QStringLiteral("Registro modificado por otro usuario");

    // Starting at -1 makes the checks fail if the dialog handler does not run.
    int rowsShown = -1, changedRows = -1;
    answers.answerDialog(
        QStringLiteral("ReconcileErrorForm"),
        [&](QDialog& d) {
            auto& dlg = static_cast<ReconcileErrorDialog&>(d);
            rowsShown = dlg.fieldTable()->rowCount();
            // Ticking the box must refill the table at once, since the row count is read again on
            // the next line.
            dlg.findChild<QCheckBox*>(QStringLiteral("ChangedOnly"))->setChecked(true);
            changedRows = dlg.fieldTable()->rowCount();
            dlg.setAction(orv::data::ReconcileAction::Merge);
            dlg.accept();
            return d.result();
        },
        1);
    EXPECT_EQ(orv::data::PClientDataSet::reconcileDialog()(req), orv::data::ReconcileAction::Merge);
    EXPECT_EQ(rowsShown, 2);
    EXPECT_EQ(changedRows, 1);

    answers.answerDialog(
        QStringLiteral("ReconcileErrorForm"),
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        1);
    // Rejecting the dialog gives Abort whatever action was selected in it.
    EXPECT_EQ(orv::data::PClientDataSet::reconcileDialog()(req), orv::data::ReconcileAction::Abort);
    // The handler is static and outlives this test, so it is cleared for the tests that follow.
    orv::data::PClientDataSet::setReconcileDialog({});
}

} // namespace
