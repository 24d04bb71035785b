/*
 * Checks how links bound through a source follow a dataset: a change in the dataset travels
 * through the source to the links, and text typed into a bound control travels back into the field
 * when the dataset posts. BoundEdit plays the control, and the fixture binds a source to rows
 * named Primero, Segundo and Tercero with the first one current. The last test destroys a link and
 * then the dataset while the source lives on, and expects the source to let go of both.
 */
#include "TestDatasets.h"

#include "data/DataSource.h"
#include "data/PDataSource.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::data;
using orv::data::test::makeGrades;
using orv::data::test::threeGrades;

namespace {

/// What a bound edit box does: shows the field's text, writes it back before a post.
struct BoundEdit
{
    FieldDataLink link;
    QString text;
    int shown = 0;
    int editingChanges = 0;

    explicit BoundEdit(DataSource& source, const QString& field)
    {
        // The callbacks go in before the source and the field name, so the notification raised by
        // binding is already heard and `text` holds the current value when the constructor
        // returns. They capture `this`, so a BoundEdit has to stay at its address.
        link.setOnDataChange([this] {
            ++shown;
            // There is no field once the dataset is closed; the text then becomes empty.
            text = link.field() ? link.field()->text() : QString();
        });
        link.setOnUpdateData([this] { link.field()->setText(text); });
        link.setOnEditingChange([this] { ++editingChanges; });
        link.setDataSource(&source);
        link.setFieldName(field);
    }
    void type(const QString& t)
    {
        // A false answer means that no edit could be started, and the text stays as it was. `text`
        // is set after the call because a data change heard during it would overwrite the typed
        // text; `modified` marks the link so that the post asks for it.
        if (link.edit()) {
            text = t;
            link.modified();
        }
    }
};

struct LinkFixture : ::testing::Test
{
    // Declared before the source, so it is destroyed after it.
    ClientDataSet ds;
    PDataSource source;
    void SetUp() override
    {
        makeGrades(ds, threeGrades());
        source.setDataSet(&ds);
    }
};

TEST_F(LinkFixture, EditShowsTheCurrentRecordAndFollowsScrolling)
{
    BoundEdit edit(source, "NOM_GRAE");
    EXPECT_EQ(edit.text, "Primero");
    ds.next();
    EXPECT_EQ(edit.text, "Segundo");
    ds.last();
    // With the last row gone, the one before it becomes current.
    ds.deleteRecord();
    EXPECT_EQ(edit.text, "Segundo");
    ds.close();
    EXPECT_EQ(edit.text, "");
    EXPECT_EQ(edit.link.field(), nullptr);
}

TEST_F(LinkFixture, TypingStartsAnEditAndPostTakesTheTypedText)
{
    BoundEdit edit(source, "NOM_GRAE");
    edit.type("Escrito");
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_TRUE(edit.link.editing());
    ds.post(); // the link writes its text into the field first
    EXPECT_EQ(ds.fieldByName("NOM_GRAE")->asString(), "Escrito");
    EXPECT_FALSE(edit.link.editing());
    // One for entering the edit and one for leaving it, at least.
    EXPECT_GE(edit.editingChanges, 2);
}

TEST_F(LinkFixture, WithoutAutoEditTypingDoesNothing)
{
    source.setAutoEdit(false);
    BoundEdit edit(source, "NOM_GRAE");
    edit.type("Escrito");
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(edit.text, "Primero");
}

TEST_F(LinkFixture, AnotherControlsChangeRefreshesOnlyItsField)
{
    BoundEdit name(source, "NOM_GRAE");
    BoundEdit code(source, "COD_GRAE");
    ds.edit();
    // Binding has already raised the counter, so the later comparison is with its value here, not
    // with zero.
    const int before = code.shown;
    ds.fieldByName("NOM_GRAE")->setAsString("Cambiado por código");
    EXPECT_EQ(name.text, "Cambiado por código");
    EXPECT_EQ(code.shown, before);
}

TEST_F(LinkFixture, StateAndDataChangeNotificationsReachTheSource)
{
    QList<DataSetState> states;
    int dataChanges = 0;
    source.setOnStateChange([&](DataSource& s) { states.append(s.state()); });
    source.setOnDataChange([&](DataSource&, Field*) { ++dataChanges; });
    ds.edit();
    ds.cancel();
    ds.append();
    ds.cancel();
    ds.close();
    EXPECT_EQ(states,
              (QList<DataSetState>{DataSetState::Edit, DataSetState::Browse, DataSetState::Insert,
                                   DataSetState::Browse, DataSetState::Inactive}));
    EXPECT_GT(dataChanges, 0);
}

TEST_F(LinkFixture, DisabledControlsHearOneChangeWhenEnabledAgain)
{
    BoundEdit edit(source, "NOM_GRAE");
    int dataChanges = 0;
    source.setOnDataChange([&](DataSource&, Field*) { ++dataChanges; });
    ds.disableControls();
    // Ends on the third row; the edit goes on showing Primero until the controls are enabled.
    while (!ds.eof())
        ds.next();
    EXPECT_EQ(dataChanges, 0);
    EXPECT_EQ(edit.text, "Primero");
    ds.enableControls();
    EXPECT_EQ(dataChanges, 1);
    EXPECT_EQ(edit.text, "Tercero");
}

TEST_F(LinkFixture, ReadOnlyLinkAndFieldCannotModify)
{
    BoundEdit edit(source, "NOM_GRAE");
    EXPECT_TRUE(edit.link.canModify());
    edit.link.setReadOnly(true);
    EXPECT_FALSE(edit.link.canModify());
    edit.type("x");
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

// Cancelling (or vetoing) an appended record removes its row; a bound control that reads the
// current record while it hears of that must find the dataset browsing a real row again.
TEST_F(LinkFixture, DroppedInsertIsAnnouncedWhileBrowsingTheRowLeftCurrent)
{
    struct Watch final : DataLink
    {
        Field* field = nullptr;
        QList<std::pair<DataSetState, QString>> seen;
        void rowDeleted(int) override { seen.append({dataSet()->state(), field->text()}); }
    } watch;
    watch.field = ds.fieldByName("NOM_GRAE");
    watch.setDataSource(&source);
    BoundEdit edit(source, "NOM_GRAE");

    // From the second row, Segundo cannot be mistaken for a fall back to the first or the last
    // row.
    ds.next();
    ds.append();
    ds.cancel();
    ASSERT_EQ(watch.seen.size(), 1);
    EXPECT_EQ(watch.seen[0].first, DataSetState::Browse);
    EXPECT_EQ(watch.seen[0].second, "Segundo");
    EXPECT_EQ(edit.text, "Segundo");

    // The abort comes when the new row already exists, so dropping it is announced a second time.
    ds.setOnNewRecord([](Dataset&) { orv::Abort(); });
    EXPECT_THROW(ds.append(), EAbort);
    ASSERT_EQ(watch.seen.size(), 2);
    EXPECT_EQ(watch.seen[1].first, DataSetState::Browse);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(edit.text, "Segundo");
}

TEST(DataSourceLifetime, DestroyingEitherSideUnbinds)
{
    auto ds = std::make_unique<ClientDataSet>();
    makeGrades(*ds, threeGrades());
    DataSource source;
    source.setDataSet(ds.get());
    {
        BoundEdit edit(source, "NOM_GRAE");
        EXPECT_EQ(source.links().size(), 1);
    }
    EXPECT_TRUE(source.links().isEmpty());
    ds.reset();
    EXPECT_EQ(source.dataSet(), nullptr);
    EXPECT_EQ(source.state(), DataSetState::Inactive);
}

} // namespace
