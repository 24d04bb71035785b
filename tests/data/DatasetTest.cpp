/*
 * Checks what a caller can observe of a ClientDataSet: cursor movement, states and events,
 * indexes, filters, searches, lookup and calculated fields, bookmarks, the change log and display
 * text. The tests built on GradesFixture start from three rows, (1, A, Primero), (1, B, Segundo)
 * and (2, C, Tercero) in COD_NIVE, COD_GRAE and NOM_GRAE, and their expected codes, counts and row
 * numbers follow from these. Where many inputs share one check, a table of cases feeds a
 * parameterised test. Within a body the calls build on one another: a step works on the row and
 * state that the step before it left.
 */
#include "TestDatasets.h"

#include "data/ClientDataSet.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orv;
using namespace orv::data;
using orv::data::test::codes;
using orv::data::test::makeGrades;
using orv::data::test::threeGrades;

namespace {

// googletest builds a new fixture object for each test, so edits, filters and handlers set in one
// test do not reach the next.
struct GradesFixture : ::testing::Test
{
    ClientDataSet ds;
    void SetUp() override { makeGrades(ds, threeGrades()); }
    // Reads and writes through the returned field act on the current row, so the same name gives
    // another row's value once the cursor has moved.
    Field* f(const char* name) { return ds.fieldByName(QString::fromLatin1(name)); }
};

// --- navigation ------------------------------------------------------------------------------

struct NavCase
{
    const char* name;
    // Receives the dataset as it stands just after opening: row 1, bof set, eof clear.
    std::function<void(Dataset&)> steps;
    int recNo;
    bool bof, eof;
};

class Navigation : public GradesFixture, public ::testing::WithParamInterface<NavCase>
{};

// The three values are checked together because a row number alone does not tell how the cursor
// got there: last() and setRecNo(3) both end on row 3, but eof is set after the first and clear
// after the second.
TEST_P(Navigation, EndsWhereTheToolkitWould)
{
    GetParam().steps(ds);
    EXPECT_EQ(ds.recNo(), GetParam().recNo);
    EXPECT_EQ(ds.bof(), GetParam().bof);
    EXPECT_EQ(ds.eof(), GetParam().eof);
}

// Moves by a distance clamp at the ends and set bof or eof, while setRecNo(9), outside the three
// rows, changes nothing: the cursor stays on row 1 with bof still set.
INSTANTIATE_TEST_SUITE_P(
    Steps, Navigation,
    ::testing::Values(NavCase{"AfterOpen", [](Dataset&) {}, 1, true, false},
                      NavCase{"NextOnce", [](Dataset& d) { d.next(); }, 2, false, false},
                      NavCase{"NextPastEnd",
                              [](Dataset& d) {
                                  // The first two calls land on rows 2 and 3; the third finds no
                                  // row after 3, so the cursor stays there and eof is set.
                                  d.next();
                                  d.next();
                                  d.next();
                              },
                              3, false, true},
                      NavCase{"PriorAtFirst",
                              [](Dataset& d) {
                                  // Goes to row 2 and back to row 1; the second prior() has no row
                                  // to go to and leaves the cursor on 1 with bof set.
                                  d.next();
                                  d.prior();
                                  d.prior();
                              },
                              1, true, false},
                      NavCase{"Last", [](Dataset& d) { d.last(); }, 3, false, true},
                      NavCase{"LastThenPrior",
                              [](Dataset& d) {
                                  // last() sets eof, and stepping back to row 2 has to clear it
                                  // again.
                                  d.last();
                                  d.prior();
                              },
                              2, false, false},
                      NavCase{"MoveByClamps", [](Dataset& d) { d.moveBy(10); }, 3, false, true},
                      NavCase{"MoveByBackClamps",
                              [](Dataset& d) {
                                  // Ten rows back from row 3 would be row -7; the move stops at
                                  // row 1 and sets bof.
                                  d.last();
                                  d.moveBy(-10);
                              },
                              1, true, false},
                      NavCase{"SetRecNo", [](Dataset& d) { d.setRecNo(3); }, 3, false, false},
                      NavCase{"SetRecNoOutOfRangeIgnored", [](Dataset& d) { d.setRecNo(9); }, 1,
                              true, false},
                      NavCase{"LoopToEof",
                              [](Dataset& d) {
                                  // The usual reading loop. It ends because next() on the last row
                                  // sets eof, and it leaves the cursor on row 3, not behind it.
                                  d.first();
                                  while (!d.eof())
                                      d.next();
                              },
                              3, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no rows there is no current record, which shows as recNo 0 with both flags set. Moving is
// then accepted and does nothing, but deleting needs a row and throws.
TEST(DatasetNavigation, EmptyDatasetIsBothBofAndEof)
{
    ClientDataSet ds;
    makeGrades(ds, {});
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.isEmpty());
    ds.next();
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_THROW(ds.deleteRecord(), EDatabaseError);
}

// The answer is the signed distance really covered, not the one asked for: from row 1, +1 reaches
// row 2; +5 gets one row further, to 3; -5 goes back two rows, to 1.
TEST_F(GradesFixture, MoveByAnswersTheDistanceMoved)
{
    EXPECT_EQ(ds.moveBy(1), 1);
    EXPECT_EQ(ds.moveBy(5), 1);
    EXPECT_EQ(ds.moveBy(1), 0); // already at eof
    EXPECT_EQ(ds.moveBy(-5), -2);
}

// Calls that need a current row throw once the dataset is closed, while recordCount() still
// answers, with 0.
TEST_F(GradesFixture, ClosedDatasetRefusesNavigationAndEditing)
{
    ds.close();
    EXPECT_FALSE(ds.active());
    EXPECT_THROW(ds.next(), EDatabaseError);
    EXPECT_THROW(ds.edit(), EDatabaseError);
    EXPECT_EQ(ds.recordCount(), 0);
}

// --- states and events -----------------------------------------------------------------------

struct EventLog
{
    // Names in the order in which the handlers ran, kept until take() empties the list.
    QStringList items;
    // Replaces the handlers the dataset had for these events. Several datasets can be wired to one
    // log; their names then go into the same list with nothing to tell which dataset fired.
    void wire(Dataset& ds)
    {
        // Builds one handler per name. The handler keeps the bare character pointer, so the name
        // has to be a string literal or something else that lives as long.
        const auto add = [this](const char* n) {
            return [this, n](Dataset&) { items.append(QString::fromLatin1(n)); };
        };
        ds.setBeforeOpen(add("beforeOpen"));
        ds.setAfterOpen(add("afterOpen"));
        ds.setBeforeClose(add("beforeClose"));
        ds.setAfterClose(add("afterClose"));
        ds.setBeforeInsert(add("beforeInsert"));
        ds.setAfterInsert(add("afterInsert"));
        ds.setBeforeEdit(add("beforeEdit"));
        ds.setAfterEdit(add("afterEdit"));
        ds.setBeforePost(add("beforePost"));
        ds.setAfterPost(add("afterPost"));
        ds.setBeforeCancel(add("beforeCancel"));
        ds.setAfterCancel(add("afterCancel"));
        ds.setBeforeDelete(add("beforeDelete"));
        ds.setAfterDelete(add("afterDelete"));
        ds.setBeforeScroll(add("beforeScroll"));
        ds.setAfterScroll(add("afterScroll"));
        ds.setOnNewRecord(add("onNewRecord"));
    }
    // Empties the list as well as returning it, so each comparison covers just the events since
    // the previous take().
    QString take()
    {
        const QString s = items.join(u' ');
        items.clear();
        return s;
    }
};

// The order within a string matters as much as the names: a handler may rely on what has already
// happened when it runs.
TEST_F(GradesFixture, EventsFireInTheToolkitOrder)
{
    EventLog log;
    log.wire(ds);
    ds.close();
    EXPECT_EQ(log.take(), "beforeClose afterClose");
    ClientDataSet other;
    log.wire(other);
    makeGrades(other, threeGrades());
    // Drops the events of creating and filling `other`, so that the next check sees those of
    // next() alone.
    log.take();
    other.next();
    EXPECT_EQ(log.take(), "beforeScroll afterScroll");
    other.append();
    // Appending also moves the cursor to the new row, so the scroll events are interleaved with
    // the insert ones. onNewRecord runs before both after-events, when the row can still be given
    // its first values.
    EXPECT_EQ(log.take(), "beforeInsert beforeScroll onNewRecord afterInsert afterScroll");
    other.fieldByName("COD_GRAE")->setAsString("Z");
    other.fieldByName("NOM_GRAE")->setAsString("Nuevo");
    other.post();
    EXPECT_EQ(log.take(), "beforePost afterPost");
    other.edit();
    EXPECT_EQ(log.take(), "beforeEdit afterEdit");
    other.cancel();
    EXPECT_EQ(log.take(), "beforeCancel afterCancel");
    // The row deleted is the Z just posted. Its going moves the cursor to another row, hence the
    // scroll events inside the delete pair.
    other.deleteRecord();
    EXPECT_EQ(log.take(), "beforeDelete beforeScroll afterDelete afterScroll");
}

// afterScroll announces a current row. createDataSet() opens with none and stays silent; the
// packet with one row brings the event.
TEST(DatasetEvents, OpenFiresAfterScrollOnlyWithRows)
{
    EventLog log;
    ClientDataSet ds;
    ds.addField("COD_NIVE", FieldType::Integer);
    log.wire(ds);
    ds.createDataSet();
    EXPECT_EQ(log.take(), "beforeOpen afterOpen");
    transport::DataPacket rows(ds.fieldDescs());
    rows.appendRow({1});
    // Loading a packet into an open dataset closes and reopens it, so the close and open handlers
    // run although the caller asked for neither.
    ds.setData(rows);
    EXPECT_EQ(log.take(), "beforeClose afterClose beforeOpen afterOpen afterScroll");
}

// Walks Browse to Edit and back, then Browse to Insert and back, checking that a cancel restores
// both the values and the number of rows.
TEST_F(GradesFixture, StateMachine)
{
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    ds.edit();
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.edit(); // no-op while editing
    f("NOM_GRAE")->setAsString("Cambiado");
    EXPECT_TRUE(ds.modified());
    ds.cancel();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(f("NOM_GRAE")->asString(), "Primero");

    ds.insert();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.recordCount(), 4); // shown as a row while it is being inserted
    // insert() puts the pending row before the current one, here at the very top. valueAt() counts
    // rows from 0, unlike recNo(), so position 0 is that row, still empty.
    EXPECT_TRUE(ds.valueAt(0, f("COD_GRAE")).isNull());
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(codes(ds), "A,B,C");

    ds.insert(); // a delete while inserting cancels the insert
    ds.deleteRecord();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // Still three rows: the delete was spent on the pending row and took no stored one.
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(GradesFixture, InsertPlacesTheRowBeforeTheCurrentOneAppendAtTheEnd)
{
    ds.next();
    ds.insert();
    f("COD_GRAE")->setAsString("I");
    f("NOM_GRAE")->setAsString("Insertado");
    ds.post();
    EXPECT_EQ(codes(ds), "A,I,B,C");
    EXPECT_EQ(ds.recNo(), 2);
    ds.append();
    f("COD_GRAE")->setAsString("Z");
    f("NOM_GRAE")->setAsString("Al final");
    ds.post();
    EXPECT_EQ(codes(ds), "A,I,B,C,Z");
    EXPECT_EQ(ds.recNo(), 5);
}

// There is no row to edit, so edit() starts a new one. Code that calls edit(), writes fields and
// posts therefore also works on an empty dataset, by adding a row.
TEST(DatasetStates, EditOfAnEmptyDatasetInserts)
{
    ClientDataSet ds;
    makeGrades(ds, {});
    ds.edit();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
}

// A move first settles the open record: changed values are posted, and a new row in which nothing
// was written is discarded.
TEST_F(GradesFixture, CheckBrowseModePostsModifiedAndDropsUntouchedInserts)
{
    ds.edit();
    f("NOM_GRAE")->setAsString("Editado");
    ds.next(); // moving posts the edit
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // Read with lookup() because the cursor has already moved on to B.
    EXPECT_EQ(ds.lookup("COD_GRAE", "A", "NOM_GRAE").toString(), "Editado");

    ds.append();
    ds.first(); // nothing typed: the new row goes away
    EXPECT_EQ(ds.recordCount(), 3);
    // The one change is the edit of A; the discarded row left no trace in the log.
    EXPECT_EQ(ds.changeCount(), 1);
}

// Pairs an event with the call that fires it, so one test body can check a veto from any of the
// handlers in the table.
struct VetoCase
{
    const char* name;
    // The event type is the same for these handlers, so the case just picks the setter and the
    // test supplies the aborting handler.
    std::function<void(Dataset&, Dataset::Event)> install;
    std::function<void(Dataset&)> action;
    // Serves twice: it is the state expected after the veto, and Edit also tells the test to open
    // an edit before the action.
    DataSetState stateAfter;
};

class Vetoes : public GradesFixture, public ::testing::WithParamInterface<VetoCase>
{};

// Runs from row 2, so that a veto which reset the cursor to the first row would show in recNo.
TEST_P(Vetoes, AbortFromABeforeHandlerLeavesTheDatasetAsItWas)
{
    const VetoCase& c = GetParam();
    ds.next();
    c.install(ds, [](Dataset&) { orv::Abort(); });
    // Post and cancel need an open record. The handlers of these two cases do not fire on edit(),
    // so they can already be installed when it is called.
    if (c.stateAfter == DataSetState::Edit) {
        ds.edit();
        f("NOM_GRAE")->setAsString("Sin guardar");
    }
    // The exception thrown by Abort() is not swallowed by the dataset: the caller gets EAbort and
    // has to expect it.
    EXPECT_THROW(c.action(ds), EAbort);
    EXPECT_EQ(ds.state(), c.stateAfter);
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(codes(ds), "A,B,C");
}

// OnNewRecord vetoes later than the others: by then beforeInsert and beforeScroll have run and the
// insert is under way, so the dataset has to take the pending row back to return to Browse with
// three rows.
INSTANTIATE_TEST_SUITE_P(
    Handlers, Vetoes,
    ::testing::Values(VetoCase{"BeforeInsert", [](Dataset& d, auto e) { d.setBeforeInsert(e); },
                               [](Dataset& d) { d.insert(); }, DataSetState::Browse},
                      VetoCase{"OnNewRecord", [](Dataset& d, auto e) { d.setOnNewRecord(e); },
                               [](Dataset& d) { d.append(); }, DataSetState::Browse},
                      VetoCase{"BeforeEdit", [](Dataset& d, auto e) { d.setBeforeEdit(e); },
                               [](Dataset& d) { d.edit(); }, DataSetState::Browse},
                      VetoCase{"BeforeDelete", [](Dataset& d, auto e) { d.setBeforeDelete(e); },
                               [](Dataset& d) { d.deleteRecord(); }, DataSetState::Browse},
                      VetoCase{"BeforeScroll", [](Dataset& d, auto e) { d.setBeforeScroll(e); },
                               [](Dataset& d) { d.next(); }, DataSetState::Browse},
                      VetoCase{"BeforePost", [](Dataset& d, auto e) { d.setBeforePost(e); },
                               [](Dataset& d) { d.post(); }, DataSetState::Edit},
                      VetoCase{"BeforeCancel", [](Dataset& d, auto e) { d.setBeforeCancel(e); },
                               [](Dataset& d) { d.cancel(); }, DataSetState::Edit},
                      VetoCase{"BeforeClose", [](Dataset& d, auto e) { d.setBeforeClose(e); },
                               [](Dataset& d) { d.close(); }, DataSetState::Browse}),
    [](const auto& info) { return std::string(info.param.name); });

// The dataset holds one handler per event. A second party that wants to add to it has to remember
// the first and call it itself.
TEST_F(GradesFixture, HandlersChainThroughTheRememberedOne)
{
    QStringList calls;
    ds.setBeforeEdit([&](Dataset&) { calls.append("screen"); });
    // Has to be read before the next setBeforeEdit(), which replaces the handler.
    const auto previous = ds.beforeEdit();
    ds.setBeforeEdit([&, previous](Dataset& d) {
        calls.append("master");
        // Covers the case where no handler was set before.
        if (previous)
            previous(d);
    });
    ds.edit();
    EXPECT_EQ(calls.join(u','), "master,screen");
}

// A refused post must not lose what was typed: the record stays in Insert so that the value can be
// supplied and the post tried again.
TEST_F(GradesFixture, RequiredFieldRefusedWithItsLabelAndTheRecordStaysOpen)
{
    ds.append();
    f("COD_NIVE")->setAsInteger(3);
    f("COD_GRAE")->setAsString("X");
    try {
        ds.post();
        FAIL() << "post accepted an empty required field";
    } catch (const EDatabaseError& e) {
        // The message names the field by its label, Nombre, not by its field name NOM_GRAE.
        EXPECT_EQ(e.message(), "Se requiere un valor para el campo 'Nombre'");
    }
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    f("NOM_GRAE")->setAsString("   "); // blanks are a value; empty text is not
    f("NOM_GRAE")->setAsString("");
    // Writing empty text stores null, which is why the second post is refused like the first.
    EXPECT_TRUE(f("NOM_GRAE")->isNull());
    EXPECT_THROW(ds.post(), EDatabaseError);
}

// beforePost runs before the check for required values. In the other order this post would throw,
// since NOM_GRAE is empty until the handler fills it. COD_NIVE is empty too, and does not hold up
// the post.
TEST_F(GradesFixture, BeforePostCanFillRequiredFields)
{
    ds.setBeforePost([](Dataset& d) { d.fieldByName("NOM_GRAE")->setAsString("-1"); });
    ds.append();
    f("COD_GRAE")->setAsString("N");
    ds.post();
    EXPECT_EQ(ds.lookup("COD_GRAE", "N", "NOM_GRAE").toString(), "-1");
}

TEST_F(GradesFixture, ReadOnlyDatasetRefusesEveryChange)
{
    ds.setReadOnly(true);
    const QString text = "No se puede modificar un conjunto de datos de sólo lectura";
    // The four actions must fail with the same text. ADD_FAILURE records a miss without leaving
    // the loop, so the remaining actions are still tried.
    for (const auto& action :
         std::vector<std::function<void()>>{[&] { ds.edit(); }, [&] { ds.append(); },
                                            [&] { ds.insert(); }, [&] { ds.deleteRecord(); }}) {
        try {
            action();
            ADD_FAILURE() << "a read-only dataset accepted a change";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), text);
        }
    }
    // A refusal comes before any change of state, so nothing is left half open.
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(f("NOM_GRAE")->canModify());
}

// A write passes several checks: the dataset must be in an editing state, the field must not be
// read-only, and the text must convert to the field's type.
TEST_F(GradesFixture, FieldWritesNeedEditStateAndRespectFieldRules)
{
    EXPECT_THROW(f("NOM_GRAE")->setAsString("x"), EDatabaseError);
    f("NOM_GRAE")->setReadOnly(true);
    ds.edit();
    EXPECT_THROW(f("NOM_GRAE")->setAsString("x"), EDatabaseError);
    f("NOM_GRAE")->setReadOnly(false);
    // Text longer than the field is cut to its size; text that is not a number is refused.
    f("COD_GRAE")->setAsString(QString(20, u'x'));
    // Twenty characters were written to a field of size 16; the last four are dropped without an
    // error.
    EXPECT_EQ(f("COD_GRAE")->asString().size(), 16);
    EXPECT_THROW(f("COD_NIVE")->setAsString("doce"), EConvertError);
    // A failed conversion leaves the previous value, here the 1 of row A.
    EXPECT_EQ(f("COD_NIVE")->asInteger(), 1);
}

// Posting does not move the original forward: oldValue() still gives the value loaded, and value()
// the posted one.
TEST_F(GradesFixture, OldValueIsTheValueAsRead)
{
    ds.edit();
    f("NOM_GRAE")->setAsString("Nuevo");
    ds.post();
    EXPECT_EQ(f("NOM_GRAE")->oldValue().toString(), "Primero");
    EXPECT_EQ(f("NOM_GRAE")->value().toString(), "Nuevo");
}

TEST_F(GradesFixture, ValidateHandlerCanRefuseAValue)
{
    // The handler reads the candidate through the field itself, so it runs with the new value in
    // place; when it throws, the field has to go back to the old one.
    f("NOM_GRAE")->setOnValidate([](Field& fl) {
        if (fl.asString() == "malo")
            throw EDatabaseError("valor no permitido");
    });
    int changes = 0;
    f("NOM_GRAE")->setOnChange([&](Field&) { ++changes; });
    ds.edit();
    EXPECT_THROW(f("NOM_GRAE")->setAsString("malo"), EDatabaseError);
    EXPECT_EQ(f("NOM_GRAE")->asString(), "Primero");
    f("NOM_GRAE")->setAsString("bueno");
    // Counts the accepted write alone: a value refused by validation does not reach the change
    // handler.
    EXPECT_EQ(changes, 1);
}

// --- indexes ---------------------------------------------------------------------------------

TEST_F(GradesFixture, UniqueIndexRefusesADuplicateKeyOnPost)
{
    // The key is the pair of fields, so B may appear once under each level.
    ds.addIndex("PK", "COD_NIVE;COD_GRAE", int(IndexOption::Primary));
    ds.append();
    f("COD_NIVE")->setAsInteger(1);
    f("COD_GRAE")->setAsString("B");
    f("NOM_GRAE")->setAsString("Otra vez");
    EXPECT_THROW(ds.post(), EDatabaseError);
    // The refused row is still open, so correcting one key field and posting again is enough.
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    f("COD_NIVE")->setAsInteger(2); // (2, B) is new
    EXPECT_NO_THROW(ds.post());

    ds.first(); // (1, A): posting itself unchanged is not a duplicate
    ds.edit();
    f("NOM_GRAE")->setAsString("Renombrado");
    EXPECT_NO_THROW(ds.post());
    ds.edit(); // changing its key to one that exists is
    f("COD_GRAE")->setAsString("B");
    EXPECT_THROW(ds.post(), EDatabaseError);
    ds.cancel();
    // Without the index the very change refused above is accepted, which leaves two rows with the
    // key (1, B).
    ds.deleteIndex("PK");
    ds.edit();
    f("COD_GRAE")->setAsString("B");
    EXPECT_NO_THROW(ds.post());
}

// The order is kept up to date by posting, not just worked out when the index is chosen.
TEST_F(GradesFixture, IndexFieldNamesSortAndKeepPostedRowsInOrder)
{
    ds.setIndexFieldNames("NOM_GRAE");
    EXPECT_EQ(codes(ds), "A,B,C"); // Primero, Segundo, Tercero
    ds.setIndexFieldNames("COD_NIVE;NOM_GRAE");
    // The last row is C with level 2. Level 0 sorts before the two rows of level 1, so the post
    // moves it from third place to first.
    ds.last();
    ds.edit();
    f("COD_NIVE")->setAsInteger(0);
    ds.post();
    EXPECT_EQ(codes(ds), "C,A,B");
    EXPECT_EQ(ds.recNo(), 1); // the cursor follows the row
    // An empty list gives back the order in which the rows are stored; C returns to the end
    // although its level is now 0.
    ds.setIndexFieldNames("");
    EXPECT_EQ(codes(ds), "A,B,C");
    EXPECT_THROW(ds.setIndexFieldNames("NO_EXISTE"), EDatabaseError);
    // The unknown field name was refused without replacing the order in force.
    EXPECT_EQ(ds.indexFieldNames(), "");
}

// --- filters ---------------------------------------------------------------------------------

struct FilterCase
{
    const char* name;
    const char* expression;
    // Codes of the rows expected, joined with commas; empty when no row passes.
    const char* codes;
};

class Filters : public GradesFixture, public ::testing::WithParamInterface<FilterCase>
{};

TEST_P(Filters, SelectTheRows)
{
    ds.setFilter(QString::fromUtf8(GetParam().expression));
    ds.setFiltered(true);
    EXPECT_EQ(codes(ds), GetParam().codes);
    // The number of rows is one more than the number of commas: "A,B" has one comma and two rows.
    // Empty text has none either, so it is told apart first.
    EXPECT_EQ(ds.recordCount(), codes(ds).isEmpty() ? 0 : int(codes(ds).count(u',')) + 1);
}

// In Precedence, AND binds tighter than OR: the right side asks for A with level 9 and matches
// nothing, leaving C through its level 2. Grouped the other way the filter would give no rows. In
// OrAndParentheses the brackets admit A and C, and the NOT removes C.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Filters,
    ::testing::Values(
        FilterCase{"Equal", "COD_NIVE = 1", "A,B"}, FilterCase{"NotEqual", "COD_NIVE <> 1", "C"},
        FilterCase{"Text", "NOM_GRAE = 'Segundo'", "B"},
        FilterCase{"TextIsCaseSensitive", "NOM_GRAE = 'segundo'", ""},
        FilterCase{"Prefix", "NOM_GRAE = 'Se*'", "B"},
        FilterCase{"Ordering", "COD_GRAE >= 'B' AND COD_GRAE < 'C'", "B"},
        FilterCase{"OrAndParentheses",
                   "(COD_NIVE = 2 OR COD_GRAE = 'A') AND NOT NOM_GRAE = 'Tercero'", "A"},
        FilterCase{"Precedence", "COD_NIVE = 2 OR COD_GRAE = 'A' AND COD_NIVE = 9", "C"},
        FilterCase{"IsNull", "NOM_GRAE IS NULL", ""},
        FilterCase{"IsNotNull", "NOM_GRAE IS NOT NULL", "A,B,C"},
        FilterCase{"KeywordsAnyCase", "cod_nive = 1 and not cod_grae = 'A'", "B"},
        FilterCase{"NumberAsText", "COD_NIVE > '1'", "C"}),
    [](const auto& info) { return std::string(info.param.name); });

// Syntax is checked as soon as the text is set, while an unknown field is noticed when the filter
// is switched on, so a caller has to expect errors from both calls.
TEST_F(GradesFixture, FilterErrorsAreReportedAndLeaveTheView)
{
    EXPECT_THROW(ds.setFilter("COD_NIVE = "), EDatabaseError);
    EXPECT_THROW(ds.setFilter("NOM_GRAE = 'sin cerrar"), EDatabaseError);
    EXPECT_THROW(ds.setFilter("(COD_NIVE = 1"), EDatabaseError);
    EXPECT_EQ(ds.filter(), "");
    ds.setFilter("NO_EXISTE = 1");
    EXPECT_THROW(ds.setFiltered(true), EDatabaseError);
    // The switch stays off after the error, and the rows remain visible.
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(codes(ds), "A,B,C");
}

// Parentheses and NOTs past the nesting limit are refused with the limit named (never a crash
// of the parser), and the filter in force stays; long runs of AND or OR are no nesting and
// filter like short ones.
TEST_F(GradesFixture, FiltersNestedPastTheLimitAreRefusedAndLongRunsFilter)
{
    // Puts a working filter in force, so that the loop below can tell whether a refused one
    // disturbs it.
    ds.setFilter("COD_NIVE = 1");
    ds.setFiltered(true);
    // The second text is also unclosed, yet the error expected is the one for depth, so the limit
    // applies while reading. In the last one NOT and the parenthesis each count as a level: 60
    // repeats make 120.
    const QString deep[] = {
        QString("(").repeated(3379) + "COD_NIVE = 1" + QString(")").repeated(3379),
        QString("(").repeated(100000),
        QString("NOT ").repeated(30000) + "COD_NIVE = 1",
        QString("NOT (").repeated(60) + "COD_NIVE = 1" + QString(")").repeated(60),
    };
    for (const QString& text : deep) {
        try {
            ds.setFilter(text);
            ADD_FAILURE() << "accepted: " << text.left(40).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(
                "Expresión demasiado compleja: más de 100 niveles de anidamiento")))
                << e.message().left(200).toStdString();
        }
        EXPECT_EQ(ds.filter(), "COD_NIVE = 1");
        EXPECT_EQ(codes(ds), "A,B");
    }

    // Exactly 100 levels is still accepted; the limit refuses what goes beyond it. As filtering is
    // on, the new text takes effect at once.
    ds.setFilter(QString("(").repeated(100) + "COD_GRAE = 'C'" + QString(")").repeated(100));
    EXPECT_EQ(codes(ds), "C");
    // An even number of NOTs cancels out, so the result is that of the plain comparison.
    ds.setFilter(QString("NOT ").repeated(100) + "COD_GRAE = 'C'");
    EXPECT_EQ(codes(ds), "C");

    QString anyOf = "COD_GRAE = 'B'";
    QString allOf = "COD_NIVE = 1";
    // No row has the code X, so the added terms change no result: the OR run still selects B, and
    // the AND run still selects level 1.
    for (int i = 0; i < 50000; ++i) {
        anyOf += " OR COD_GRAE = 'X'";
        allOf += " AND NOT COD_GRAE = 'X'";
    }
    ds.setFilter(anyOf);
    EXPECT_EQ(codes(ds), "B");
    ds.setFilter(allOf);
    EXPECT_EQ(codes(ds), "A,B");
    // The whole AND run is one operand of the OR: it gives A and B, and the last comparison adds
    // C.
    ds.setFilter(allOf + " OR COD_GRAE = 'C'");
    EXPECT_EQ(codes(ds), "A,B,C");
}

// After its level becomes 5, row A is hidden, not removed: switching the filter off brings it
// back.
TEST_F(GradesFixture, FilterHidesARowThatStopsMatchingAfterPost)
{
    ds.setFilter("COD_NIVE = 1");
    ds.setFiltered(true);
    ds.edit();
    f("COD_NIVE")->setAsInteger(5);
    ds.post();
    EXPECT_EQ(codes(ds), "B");
    ds.setFiltered(false);
    EXPECT_EQ(codes(ds), "A,B,C");
}

TEST_F(GradesFixture, FilterRecordEventSeesEachRecord)
{
    // The handler finds the row under test as the current record of the dataset it is given, and
    // answers through `accept`.
    ds.setOnFilterRecord([](Dataset& d, bool& accept) {
        accept = d.fieldByName("NOM_GRAE")->asString().endsWith(u'o');
    });
    ds.setFiltered(true);
    // Primero, Segundo and Tercero all end in o, so this handler accepts the three rows.
    EXPECT_EQ(codes(ds), "A,B,C");
    // Replacing the handler while filtering is on evaluates the rows again without a further call.
    ds.setOnFilterRecord(
        [](Dataset& d, bool& accept) { accept = d.fieldByName("COD_GRAE")->asString() != "B"; });
    EXPECT_EQ(codes(ds), "A,C");
    ds.setFilter("COD_NIVE = 1"); // both apply
    // The expression admits A and B, the handler A and C; a row needs both.
    EXPECT_EQ(codes(ds), "A");
}

// --- locate, lookup, calculated and lookup fields --------------------------------------------

struct LocateCase
{
    const char* name;
    const char* fields;
    // One plain value for one field, or a list with a value for each of the fields named, in the
    // same order.
    QVariant values;
    LocateOptions options;
    int recNo; // 0: not found
};

class Locate : public GradesFixture, public ::testing::WithParamInterface<LocateCase>
{};

// Starts on the last row, so a search that looked just from the cursor onwards would miss rows 1
// and 2. Matches on row 3 are told from a cursor that stayed put by the value locate() returns.
TEST_P(Locate, FindsTheFirstMatch)
{
    ds.last();
    const LocateCase& c = GetParam();
    EXPECT_EQ(ds.locate(QString::fromLatin1(c.fields), c.values, c.options), c.recNo != 0);
    EXPECT_EQ(ds.recNo(), c.recNo ? c.recNo : 3); // not found: the cursor stays
}

// A value that cannot be converted to the field's type, such as "uno" for an integer, counts as
// not found and does not throw. Partial and case-insensitive matching are separate options and can
// be combined.
INSTANTIATE_TEST_SUITE_P(
    Keys, Locate,
    ::testing::Values(
        LocateCase{"Integer", "COD_NIVE", 2, 0, 3},
        LocateCase{"IntegerAsText", "COD_NIVE", QString("1"), 0, 1},
        LocateCase{"NotAValueOfTheField", "COD_NIVE", QString("uno"), 0, 0},
        LocateCase{"Text", "NOM_GRAE", QString("Segundo"), 0, 2},
        LocateCase{"CaseMatters", "NOM_GRAE", QString("segundo"), 0, 0},
        LocateCase{"CaseInsensitive", "NOM_GRAE", QString("segundo"),
                   int(LocateOption::CaseInsensitive), 2},
        LocateCase{"PartialNeedsTheOption", "NOM_GRAE", QString("Seg"), 0, 0},
        LocateCase{"Partial", "NOM_GRAE", QString("Seg"), int(LocateOption::PartialKey), 2},
        LocateCase{"PartialCaseInsensitive", "NOM_GRAE", QString("ter"),
                   int(LocateOption::PartialKey) | int(LocateOption::CaseInsensitive), 3},
        LocateCase{"SeveralFields", "COD_NIVE;COD_GRAE", QVariantList{1, "B"}, 0, 2},
        LocateCase{"SeveralFieldsNoMatch", "COD_NIVE;COD_GRAE", QVariantList{2, "B"}, 0, 0},
        LocateCase{"Null", "NOM_GRAE", QVariant(), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The shape of the answer depends on the result fields: one gives its value, several give a list,
// and a key that is not found gives null.
TEST_F(GradesFixture, LookupReadsWithoutMovingAndLocateChecksItsArguments)
{
    ds.next();
    EXPECT_EQ(ds.lookup("COD_GRAE", "C", "NOM_GRAE").toString(), "Tercero");
    EXPECT_EQ(ds.lookup("COD_GRAE", "C", "COD_NIVE;NOM_GRAE").toList(),
              (QVariantList{2, "Tercero"}));
    EXPECT_TRUE(ds.lookup("COD_GRAE", "Q", "NOM_GRAE").isNull());
    EXPECT_EQ(ds.recNo(), 2);
    // Two fields with a single value is a mistake in the call, reported by an exception rather
    // than as not found.
    EXPECT_THROW(ds.locate("COD_NIVE;COD_GRAE", 1), EDatabaseError);
    EXPECT_THROW(ds.locate("NO_EXISTE", 1), EDatabaseError);
}

// The two kinds of field hold no stored value: one is read from another dataset by key, the other
// is worked out by a handler for the row in question.
TEST(DatasetFields, LookupFieldFollowsTheKeyAndCalculatedFieldsAreComputedPerRow)
{
    ClientDataSet levels;
    levels.addField("COD_NIVE", FieldType::Integer);
    levels.addField("NOM_NIVE", FieldType::String, 128);
    levels.createDataSet();
    levels.appendRecord({1, QString::fromUtf8("1. Preescolar")});
    levels.appendRecord({6, QString::fromUtf8("6. Téncico / Tecnológico")});

    ClientDataSet ds;
    ds.addField("COD_NIVE", FieldType::Integer);
    ds.addField("NOM_GRAE", FieldType::String, 20);
    // The first COD_NIVE is the key field in this dataset, the second the field it is compared
    // with in `levels`; NOM_NIVE is what the field shows.
    Field* level = ds.addLookupField("DtfNmbNive", "COD_NIVE", &levels, "COD_NIVE", "NOM_NIVE",
                                     FieldType::String, 128);
    Field* calc = ds.addField("ETIQUETA", FieldType::String, 40, FieldKind::Calculated);
    int calcCalls = 0;
    // The handler takes its inputs from the dataset it is given, so the same code serves the
    // current row and rows read by position.
    ds.setOnCalcFields([&](Dataset& d) {
        ++calcCalls;
        d.fieldByName("ETIQUETA")
            ->setAsString(d.fieldByName("COD_NIVE")->asString() + "-" +
                          d.fieldByName("NOM_GRAE")->asString());
    });
    ds.createDataSet();
    ds.appendRecord({6, "Primero"});
    ds.appendRecord({1, "Kinder"});
    ds.appendRecord({9, "Sin nivel"});
    ds.first();

    EXPECT_EQ(level->asString(), QString::fromUtf8("6. Téncico / Tecnológico"));
    EXPECT_EQ(calc->asString(), "6-Primero");
    EXPECT_EQ(ds.valueAt(1, level).toString(), "1. Preescolar");
    EXPECT_EQ(ds.valueAt(1, calc).toString(), "1-Kinder");
    EXPECT_TRUE(ds.valueAt(2, level).isNull()); // no such level
    EXPECT_EQ(ds.recNo(), 1);                   // reading by position does not move
    // Asks for at least one call; how often the handler runs is left open.
    EXPECT_GT(calcCalls, 0);

    ds.edit();
    ds.fieldByName("COD_NIVE")->setAsInteger(1); // the lookup and the calculation follow edits
    EXPECT_EQ(level->asString(), "1. Preescolar");
    EXPECT_EQ(calc->asString(), "1-Primero");
    EXPECT_THROW(level->setAsString("x"), EDatabaseError);
    // The same field accepts writes from within the handler above.
    EXPECT_THROW(calc->setAsString("x"), EDatabaseError); // only inside the calculation
    ds.cancel();
    // A calculated field is not data: it stays out of the packet and of the change log.
    EXPECT_EQ(ds.data().fieldCount(), 2);
}

// The list sits in a unique_ptr so that it can be destroyed while the dataset that refers to it
// lives on. The lookup field must notice, or reading it would use a freed object.
TEST(DatasetFields, ALookupOutlivingItsListReadsNull)
{
    auto levels = std::make_unique<ClientDataSet>();
    levels->addField("COD_NIVE", FieldType::Integer);
    levels->addField("NOM_NIVE", FieldType::String, 128);
    levels->createDataSet();
    levels->appendRecord({1, "1. Preescolar"});
    ClientDataSet ds;
    ds.addField("COD_NIVE", FieldType::Integer);
    Field* level = ds.addLookupField("DtfNmbNive", "COD_NIVE", levels.get(), "COD_NIVE", "NOM_NIVE",
                                     FieldType::String, 128);
    ds.createDataSet();
    ds.appendRecord({1});
    EXPECT_EQ(level->asString(), "1. Preescolar");
    levels.reset(); // the list's form is freed first
    // The link is cleared, and the name read a moment ago is not kept: the field turns null.
    EXPECT_EQ(level->lookupDataSet(), nullptr);
    EXPECT_TRUE(level->isNull());
}

// --- bookmarks -------------------------------------------------------------------------------

TEST_F(GradesFixture, BookmarksSurviveReorderingAndDie_WithTheirRow)
{
    ds.last();
    // A bookmark stands for a row, not for a position. That is why it still leads to C after the
    // index changes and after the deletion of A has moved C up.
    const Dataset::Bookmark c = ds.bookmark();
    ds.first();
    const Dataset::Bookmark a = ds.bookmark();
    ds.setIndexFieldNames("NOM_GRAE");
    ds.setIndexFieldNames("COD_NIVE;COD_GRAE");
    ds.gotoBookmark(c);
    EXPECT_EQ(ds.fieldByName("COD_GRAE")->asString(), "C");
    ds.first();
    ds.deleteRecord(); // deletes A
    EXPECT_FALSE(ds.bookmarkValid(a));
    EXPECT_TRUE(ds.bookmarkValid(c));
    EXPECT_THROW(ds.gotoBookmark(a), EDatabaseError);
    ds.gotoBookmark(c);
    // With A gone, C is the second of the two rows left.
    EXPECT_EQ(ds.recNo(), 2);
    ds.setFilter("COD_NIVE = 1");
    ds.setFiltered(true);
    EXPECT_FALSE(ds.bookmarkValid(c)); // hidden by the filter
}

// --- change log ------------------------------------------------------------------------------

TEST_F(GradesFixture, ChangeLogRecordsEachChangedRowOnceWithItsOriginal)
{
    // The log keeps one entry per row, comparing its original with its latest values, however many
    // posts lie between.
    ds.edit();
    f("NOM_GRAE")->setAsString("Uno");
    ds.post();
    ds.edit();
    f("NOM_GRAE")->setAsString("Uno bis"); // the same row again: still one change
    ds.post();
    ds.next();
    ds.deleteRecord(); // B
    ds.append();
    f("COD_GRAE")->setAsString("N");
    f("NOM_GRAE")->setAsString("Nuevo");
    ds.post();
    ds.append();
    f("COD_GRAE")->setAsString("T");
    f("NOM_GRAE")->setAsString("Temporal");
    ds.post();
    ds.deleteRecord(); // inserted, then deleted: nothing to send
    // The modified A, the deleted B and the inserted N. T came and went within the log and leaves
    // no entry.
    EXPECT_EQ(ds.changeCount(), 3);

    const transport::Delta delta = ds.delta();
    // Stops the test here on a mismatch, since the lines below index the rows directly.
    ASSERT_EQ(delta.rows.size(), 3);
    EXPECT_EQ(delta.rows[0].kind, transport::UpdateKind::Modify);
    // Position 2 is NOM_GRAE. The old value is the one loaded, not the "Uno" of the post in
    // between.
    EXPECT_EQ(delta.rows[0].oldValues[2].toString(), "Primero");
    EXPECT_EQ(delta.rows[0].newValues[2].toString(), "Uno bis");
    // One flag per field, in field order: the name changed, the two codes did not.
    EXPECT_EQ(delta.rows[0].changed, (QList<bool>{false, false, true}));
    EXPECT_EQ(delta.rows[1].kind, transport::UpdateKind::Delete);
    EXPECT_EQ(delta.rows[1].oldValues[1].toString(), "B");
    EXPECT_EQ(delta.rows[2].kind, transport::UpdateKind::Insert);
    EXPECT_EQ(delta.rows[2].newValues[1].toString(), "N");
    EXPECT_TRUE(delta.fields[0].key);
    EXPECT_FALSE(delta.fields[2].key);

    // Undoes the three kinds of change at once: A gets its name back, B returns to its place and N
    // disappears.
    ds.cancelUpdates();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(codes(ds), "A,B,C");
    EXPECT_EQ(ds.lookup("COD_GRAE", "A", "NOM_GRAE").toString(), "Primero");
}

// Merging sets a new starting point: later changes are compared with, and reverted to, the values
// present at the merge.
TEST_F(GradesFixture, MergeChangeLogMakesTheCurrentValuesTheOriginals)
{
    ds.edit();
    f("NOM_GRAE")->setAsString("Uno");
    ds.post();
    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    ds.edit();
    f("NOM_GRAE")->setAsString("Dos");
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    // Without the merge this would be "Primero".
    EXPECT_EQ(ds.delta().rows[0].oldValues[2].toString(), "Uno");
    ds.revertRecord();
    EXPECT_EQ(f("NOM_GRAE")->asString(), "Uno");
    EXPECT_EQ(ds.changeCount(), 0);
}

// For rows that are not meant to be sent anywhere: they are added and deleted as usual, but the
// delete removes the row without an entry in the log.
TEST(DatasetLocal, WithoutLoggingLocalRowsAreNoChanges)
{
    ClientDataSet ds;
    ds.addField("COD_NIVE", FieldType::Integer);
    ds.createDataSet();
    ds.setLogChanges(false);
    ds.appendRecord({1});
    ds.appendRecord({2});
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("COD_NIVE")->asInteger(), 2);
}

// Closing discards the rows but keeps the declared fields. A dataset filled by hand has to be
// created again, not opened.
TEST(DatasetLocal, CreateDataSetNeedsFieldsAndCloseDropsTheRows)
{
    ClientDataSet ds;
    ds.setObjectName("CdsVacio");
    EXPECT_THROW(ds.createDataSet(), EDatabaseError);
    ds.addField("COD_NIVE", FieldType::Integer);
    ds.createDataSet();
    ds.appendRecord({1});
    ds.close();
    // A local dataset has nothing to read again once closed.
    EXPECT_THROW(ds.open(), EDatabaseError);
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.fieldCount(), 1); // declared fields stay
}

// --- display ---------------------------------------------------------------------------------

struct DisplayCase
{
    const char* name;
    FieldType type;
    QVariant value;
    // Empty selects the default for the field's type.
    const char* format;
    const char* text;
};

class Display : public ::testing::TestWithParam<DisplayCase>
{};

// The value is passed in directly, so the dataset stays closed and holds no rows; the field is
// there to supply the type and the format.
TEST_P(Display, FormatsValues)
{
    ClientDataSet ds;
    Field* f = ds.addField("V", GetParam().type);
    f->setDisplayFormat(QString::fromUtf8(GetParam().format));
    EXPECT_EQ(f->formatDisplay(GetParam().value), QString::fromUtf8(GetParam().text));
}

// In number formats, # marks an optional digit and 0 a required one: 3.0 with "0.##" gives "3",
// while 1234.5 with "#,##0.00" gives "1,234.50". Surplus decimals are rounded, -1234.567 to
// "-1,234.57", and other text such as "$ " is copied. A boolean format holds the texts for true
// and false, separated by a semicolon.
INSTANTIATE_TEST_SUITE_P(
    Formats, Display,
    ::testing::Values(
        DisplayCase{"Null", FieldType::Integer, QVariant(), "", ""},
        DisplayCase{"Integer", FieldType::Integer, 1234567, "", "1234567"},
        DisplayCase{"IntegerGrouped", FieldType::Integer, 1234567, "#,##0", "1,234,567"},
        DisplayCase{"FloatPlain", FieldType::Float, 2.5, "", "2.5"},
        DisplayCase{"FloatTwoDecimals", FieldType::Float, 1234.5, "#,##0.00", "1,234.50"},
        DisplayCase{"FloatOptionalDecimals", FieldType::Float, 3.0, "0.##", "3"},
        DisplayCase{"FloatNegative", FieldType::Float, -1234.567, "#,##0.00", "-1,234.57"},
        DisplayCase{"FloatAroundText", FieldType::Float, 12.0, "$ 0.0", "$ 12.0"},
        DisplayCase{"CurrencyDefault", FieldType::Currency, 1500.0, "", "1,500.00"},
        DisplayCase{"Date", FieldType::Date, QDate(2026, 3, 7), "", "07/03/2026"},
        DisplayCase{"DateFormat", FieldType::Date, QDate(2026, 3, 7), "yyyy-mm-dd", "2026-03-07"},
        DisplayCase{"DateTime", FieldType::DateTime, QDateTime(QDate(2026, 3, 7), QTime(8, 5)), "",
                    "07/03/2026 08:05:00"},
        DisplayCase{"Boolean", FieldType::Boolean, true, "", "True"},
        DisplayCase{"BooleanFormat", FieldType::Boolean, false, "Sí;No", "No"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
