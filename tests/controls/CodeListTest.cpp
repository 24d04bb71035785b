// The code lists: combo and list with codes, and the data-aware code combo.

#include "ControlsFixture.h"

#include "controls/TDBCmbCodigoBox.h"
#include "controls/TQsCmbCodigo.h"
#include "controls/TQsListCodigo.h"

#include <QLineEdit>
#include <QTest>

using namespace orv::controls;
using namespace orv::controls::test;
using orv::data::DataSetState;

namespace {

TEST(CodeLists, CodeOfTheCurrentItem)
{
    TQsCmbCodigo cmb;
    cmb.addItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    cmb.setCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    cmb.setCurrentIndex(2);
    EXPECT_EQ(cmb.currentCodigo(), QStringLiteral("2"));
    EXPECT_EQ(cmb.indexOfCodigo(QStringLiteral("1")), 1);
    cmb.setCurrentIndex(-1);
    EXPECT_TRUE(cmb.currentCodigo().isEmpty());
    // A code list shorter than the items gives no code rather than a wrong one.
    cmb.Codigos().removeLast();
    cmb.setCurrentIndex(2);
    EXPECT_TRUE(cmb.currentCodigo().isEmpty());

    TQsListCodigo list;
    list.addItems({QStringLiteral("Empresa uno"), QStringLiteral("Empresa dos")});
    list.setCodigos({QStringLiteral("1"), QStringLiteral("2")});
    list.setCurrentRow(1);
    EXPECT_EQ(list.currentCodigo(), QStringLiteral("2"));
}

class CodeBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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

    std::unique_ptr<ClientDataSet> ds;
    DataSource dts;
    TDBCmbCodigoBox box;
};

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

TEST_F(CodeBoxTest, AssigningCodigosAfterTheFieldWasReadReselects)
{
    box.setCodigos({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")});
    EXPECT_EQ(box.currentText(), QStringLiteral("Alta"));
    box.setItems({QStringLiteral("Primera"), QStringLiteral("Segunda"), QStringLiteral("Tercera")});
    EXPECT_EQ(box.currentText(), QStringLiteral("Primera"));
}

TEST_F(CodeBoxTest, ChoosingAnItemEditsTheRecordAndPostStoresItsCode)
{
    box.setCurrentIndex(2);
    emit box.activated(2); // what choosing from the list emits
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->post();
    EXPECT_EQ(field()->asString(), QStringLiteral("2"));
}

TEST_F(CodeBoxTest, WithoutAutoEditChoosingChangesNothing)
{
    dts.setAutoEdit(false);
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
    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("Baja"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(box.currentCodigo(), QStringLiteral("2"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(box.currentText(), QStringLiteral("Media"));
    EXPECT_EQ(box.lineEdit()->selectedText(), QStringLiteral("Media"));
}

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
