// The code lists: combo and list with codes, and the data-aware code combo.

#include "ControlsFixture.h"

#include "controls/TDBCmbCodigoBox.h"
#include "controls/TQsCmbCodigo.h"
#include "controls/TQsListCodigo.h"
#include "support/ui/GTestAnswerer.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace orv::controls;
using namespace orv::controls::test;
using orv::data::DataSetState;

namespace {

// Checks the controls that pair each visible item with a code held at the same position in a
// second list. The plain combo and list only look codes up; the data-aware box also finds the item
// for a field's code, and on post stores the code of the chosen or typed item. Its text part stays
// read-only until the dataset is in the Edit state, so choosing or typing has to start the edit
// first. Most box tests share a fixture with a known code, an unknown one and a null. Choices are
// imitated by setting the index and then emitting activated, which setCurrentIndex does not do.
TEST(CodeLists, CodeOfTheCurrentItem)
{
    TQsCmbCodigo cmb;
    cmb.addItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    cmb.setCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    cmb.setCurrentIndex(2);
    EXPECT_EQ(cmb.currentCodigo(), QStringLiteral("2"));
    EXPECT_EQ(cmb.indexOfCodigo(QStringLiteral("1")), 1);
    // No current item is a normal state and gives an empty code; only an existing item that lacks
    // a code throws.
    cmb.setCurrentIndex(-1);
    EXPECT_TRUE(cmb.currentCodigo().isEmpty());
    // An item without a code is an error, not an empty code (which reads as company 0).
    cmb.Codigos().removeLast();
    // Three items now share two codes, so index 2 is a valid item with nothing at its position.
    cmb.setCurrentIndex(2);
    EXPECT_THROW(cmb.currentCodigo(), orv::EListError);

    TQsListCodigo list;
    list.addItems({QStringLiteral("Empresa uno"), QStringLiteral("Empresa dos")});
    list.setCodigos({QStringLiteral("1"), QStringLiteral("2")});
    list.setCurrentRow(1);
    EXPECT_EQ(list.currentCodigo(), QStringLiteral("2"));
    // One code is left for two items while row 1 stays current, so the lookup fails at index 1,
    // the number expected in the message.
    list.setCodigos({QStringLiteral("1")});
    try {
        (void)list.currentCodigo();
        // Makes the test fail if the call returns normally, which the catch block alone would not
        // notice.
        ADD_FAILURE() << "an item without a code gave a code";
    } catch (const orv::EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (1)"));
    }
}

// Binds one box to PRI_NOTA over three records whose values are "1", "9" and null, starting on the
// first. The box is declared last, so it is destroyed before the data source and dataset it is
// bound to.
class CodeBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::testsupport::reportFailuresToGTest(answers);
        ds = std::make_unique<ClientDataSet>();
        ds->addField(QStringLiteral("PRI_NOTA"), transport::FieldType::String, 1);
        ds->addField(QStringLiteral("NUM_NOTA"), transport::FieldType::Integer);
        ds->createDataSet();
        ds->appendRecord({QStringLiteral("1"), 5});
        ds->appendRecord({QStringLiteral("9"), 6}); // not among the codes
        ds->appendRecord({QVariant(), 7});
        ds->first();
        dts.setDataSet(ds.get());
        box.setObjectName(QStringLiteral("CmbPrioridad"));
        box.setItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
        box.setCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
        box.setDataSource(&dts);
        box.setDataField(QStringLiteral("PRI_NOTA"));
        box.show();
    }
    orv::data::Field* field() { return ds->fieldByName(QStringLiteral("PRI_NOTA")); }

    orv::testsupport::MessageAnswerer answers;
    std::unique_ptr<ClientDataSet> ds;
    DataSource dts;
    TDBCmbCodigoBox box;
};

// Code "1" stands at position 1, which is "Media". Both "9" and null must give index -1, and going
// back to the first record must select the item again.
TEST_F(CodeBoxTest, ShowsTheItemOfTheFieldsCode)
{
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    ds->next();
    EXPECT_EQ(box.currentIndex(), -1) << "a code not in the list shows an empty box";
    EXPECT_TRUE(box.currentText().isEmpty());
    ds->next();
    EXPECT_EQ(box.currentIndex(), -1);
    ds->first();
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
}

// Posting an untouched box must keep a code it cannot show, or merely saving a record would erase
// "9". Once the user changes the text, what the box holds counts: "z" matches no item, so the
// stored code becomes empty.
TEST_F(CodeBoxTest, UnknownCodeIsStoredAsEmptyWhenTheBoxIsChanged)
{
    ds->next(); // "9"
    ds->edit();
    ds->post();
    EXPECT_EQ(field()->asString(), QStringLiteral("9")) << "an untouched box writes nothing";

    box.setFocus();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("z")); // no item has this text
    ASSERT_EQ(ds->state(), DataSetState::Edit);
    ds->post();
    EXPECT_TRUE(field()->asString().isEmpty());
}

// The field holds "1" throughout. With the new order that code is at position 0, so the text turns
// to "Alta", and replacing the items then shows "Primera" at the same position.
TEST_F(CodeBoxTest, AssigningCodigosAfterTheFieldWasReadReselects)
{
    box.setCodigos({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")});
    EXPECT_EQ(box.currentText(), QStringLiteral("Alta"));
    box.setItems({QStringLiteral("Primera"), QStringLiteral("Segunda"), QStringLiteral("Tercera")});
    EXPECT_EQ(box.currentText(), QStringLiteral("Primera"));
}

TEST_F(CodeBoxTest, ChoosingAnItemEditsTheRecordAndPostStoresItsCode)
{
    EXPECT_TRUE(box.lineEdit()->isReadOnly()) << "browsing: the text part takes no typing";
    // Setting the index only moves the box; the signal that follows is what makes it start the
    // edit. The code "2" is checked in the field after the post.
    box.setCurrentIndex(2);
    emit box.activated(2); // what choosing from the list emits
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_FALSE(box.lineEdit()->isReadOnly());
    ds->post();
    EXPECT_EQ(field()->asString(), QStringLiteral("2"));
    // The post returns the dataset to browsing, and the text part must be locked again with it.
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
}

// A choice on a record that cannot be edited does not take: the old value shows again and the
// list opens once more.
TEST_F(CodeBoxTest, ChoosingOnARecordThatCannotChangeReopensTheList)
{
    // With automatic editing off, the box cannot start an edit, so the choice has to be undone.
    dts.setAutoEdit(false);
    box.showPopup();
    pump();
    box.setCurrentIndex(2);
    emit box.activated(2);
    box.hidePopup(); // what the list does after a choice
    // Lets queued events run before looking, so a list reopened through the event loop is seen as
    // well.
    pump();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    // Stops the test here if there is no view, because the next check dereferences it.
    ASSERT_NE(box.view(), nullptr);
    EXPECT_TRUE(box.view()->isVisible()) << "the list did not open again";
    // Closes the reopened list so that no popup is left showing when the fixture is destroyed.
    box.hidePopup();
}

// After clear there is no item to show, though the field still holds "1". Adding the items back
// must find "Media" again without the user doing anything, and this must not count as an edit.
TEST_F(CodeBoxTest, ItemsAddedOrClearedShowTheFieldAgain)
{
    box.clear();
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_TRUE(box.currentText().isEmpty());
    box.addItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    EXPECT_EQ(ds->state(), DataSetState::Browse) << "showing the field is no edit";
}

// Items are sorted both when added together and one at a time: "Cero" arrives last yet lands
// between "Baja" and "Media". Codes are not moved along, so index 1, now "Baja", has the second
// code, "1".
TEST_F(CodeBoxTest, SortedKeepsTheItemsInOrderButNotTheCodes)
{
    TDBCmbCodigoBox sorted;
    sorted.setSorted(true);
    sorted.addItems({QStringLiteral("Media"), QStringLiteral("Alta"), QStringLiteral("Baja")});
    sorted.addItem(QStringLiteral("Urgente"));
    sorted.addItem(QStringLiteral("Cero"));
    QStringList items;
    for (int i = 0; i < sorted.count(); ++i)
        items << sorted.itemText(i);
    EXPECT_EQ(items, (QStringList{"Alta", "Baja", "Cero", "Media", "Urgente"}));
    sorted.setCodigos({"0", "1", "2", "3", "4"});
    sorted.setCurrentIndex(1);
    EXPECT_EQ(sorted.currentCodigo(), QStringLiteral("1")) << "codes follow positions, not items";
}

TEST_F(CodeBoxTest, OwnerDrawnItemsArePaintedAndMeasuredByTheEvents)
{
    QList<int> painted;
    // The handler records each index it paints and fills the row with green, so the test can check
    // both that it was called and that its drawing reached the screen image.
    box.setOnDrawItem(
        [&](TDBCmbCodigoBox& b, int index, QPainter& p, const QRect& r, QStyle::State) {
            EXPECT_EQ(&b, &box);
            painted << index;
            p.fillRect(r, Qt::green);
        });
    // The height depends on the index, so row 2 must measure 20 + 2 = 22; a fixed height would not
    // show which index was passed.
    box.setOnMeasureItem([](TDBCmbCodigoBox&, int index, int& height) { height = 20 + index; });
    box.showPopup();
    pump();
    // Grabbing the viewport renders it into an image, which is taken while the list is still open.
    const QImage shot = box.view()->viewport()->grab().toImage();
    box.hidePopup();
    EXPECT_TRUE(painted.contains(0) && painted.contains(2)) << painted.size();
    EXPECT_TRUE(colorsIn(shot, shot.rect()).contains(QColor(Qt::green).rgb()));
    EXPECT_EQ(box.view()->sizeHintForRow(2), 22);
}

// The marker property is on the grandparent, so the box must look further up than its direct
// parent to find it.
TEST(CodeBoxStyle, SimpleStyleInAGridOfReplicatedControlsIsRefused)
{
    QWidget grid;
    grid.setProperty(TDBCmbCodigoBox::kReplicatedGridProperty, true);
    auto* inner = new QWidget(&grid);
    auto* box = new TDBCmbCodigoBox(inner);
    // Sets a known style first, so the check after the exception can show that the refused change
    // left it in place.
    box->setStyle(TDBCmbCodigoBox::Style::DropDownList);
    try {
        box->setStyle(TDBCmbCodigoBox::Style::Simple);
        ADD_FAILURE() << "the simple style was taken";
    } catch (const orv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Valor no asignado"));
    }
    EXPECT_EQ(box->style(), TDBCmbCodigoBox::Style::DropDownList);
    // The same style is accepted for a box with no parent, which shows that the refusal depends on
    // the grid.
    TDBCmbCodigoBox alone;
    alone.setStyle(TDBCmbCodigoBox::Style::Simple);
    EXPECT_EQ(alone.style(), TDBCmbCodigoBox::Style::Simple);
}

TEST_F(CodeBoxTest, WithoutAutoEditChoosingChangesNothing)
{
    dts.setAutoEdit(false);
    // Moves the box to "Baja" before the signal, so it must actively return to "Media" when the
    // edit cannot start.
    box.setCurrentIndex(2);
    emit box.activated(2);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Down);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media")) << "arrows do nothing";
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
}

TEST_F(CodeBoxTest, TypingAnItemsTextSelectsItAndEscapeRestores)
{
    box.setFocus();
    // The typed letters then replace "Media" instead of being inserted into it, and the result can
    // match an item exactly.
    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("Baja"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(box.currentCodigo(), QStringLiteral("2"));
    // Escape must restore the field's item and select all its text, so that further typing would
    // replace it.
    QTest::keyClick(box.lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    EXPECT_EQ(box.lineEdit()->selectedText(), QStringLiteral("Media"));
}

// Binds a second box to the integer field, which is 5 on the first record and so shows "Cinco".
// All the text is selected before typing, so an accepted "x" would have replaced it. The refused
// key must also leave the dataset browsing.
TEST_F(CodeBoxTest, CharactersTheFieldRefusesAreNotTyped)
{
    TDBCmbCodigoBox numbers;
    numbers.setItems({QStringLiteral("Cinco"), QStringLiteral("Seis")});
    numbers.setCodigos({QStringLiteral("5"), QStringLiteral("6")});
    numbers.setDataSource(&dts);
    numbers.setDataField(QStringLiteral("NUM_NOTA"));
    numbers.show();
    numbers.setFocus();
    numbers.lineEdit()->selectAll();
    QTest::keyClicks(numbers.lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(numbers.currentText(), QStringLiteral("Cinco")) << "a letter is refused";
    EXPECT_EQ(ds->state(), DataSetState::Browse);
}

} // namespace
