/*
 * Exercises PClientDataSet on in-memory datasets that have no provider: the SQL held both as a
 * list of lines and as one command text, the properties that keep or ignore what is assigned, and
 * the log of pending changes. Most tests declare fields and call createDataSet before adding rows,
 * because the rows need an open dataset. Automatic apply is on by default, so a posted change is
 * sent at once. Tests that only want pending changes switch it off first, or the missing provider
 * would raise an error.
 */
#include "data/PClientDataSet.h"
#include "data/PQuery.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::data;

namespace {

struct CommandTextCase
{
    const char* name;
    const char* assigned;
    QStringList lines;
    const char* commandText;
};

class CommandText : public ::testing::TestWithParam<CommandTextCase>
{};

TEST_P(CommandText, AndSqlEndEqualWithNormalisedLineBreaks)
{
    PClientDataSet ds;
    ds.setCommandText(QString::fromLatin1(GetParam().assigned));
    // The list holds the lines without their breaks, and the text puts a line feed after each one.
    // "SELECT *\rFROM X" becomes two lines and reads back as "SELECT *\nFROM X\n". Empty input
    // gives an empty list and empty text, not a lone line feed.
    EXPECT_EQ(ds.sql(), GetParam().lines);
    EXPECT_EQ(ds.commandText(), QString::fromLatin1(GetParam().commandText));
    EXPECT_EQ(ds.commandText(), ds.sqlText());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandText,
    ::testing::Values(
        CommandTextCase{"OneLine", "SELECT 1", {"SELECT 1"}, "SELECT 1\n"},
        CommandTextCase{"AlreadyEnded", "SELECT 1\n", {"SELECT 1"}, "SELECT 1\n"},
        CommandTextCase{"CrLf",
                        "SELECT *\r\nFROM BE_NIVES\r\n",
                        {"SELECT *", "FROM BE_NIVES"},
                        "SELECT *\nFROM BE_NIVES\n"},
        CommandTextCase{"LoneCr", "SELECT *\rFROM X", {"SELECT *", "FROM X"}, "SELECT *\nFROM X\n"},
        CommandTextCase{"BlankLineKept", "A\n\nB", {"A", "", "B"}, "A\n\nB\n"},
        CommandTextCase{"Empty", "", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PClientDataSetSql, AssigningTheListSetsTheCommandTextAndClosesTheDataset)
{
    PClientDataSet ds;
    ds.addField("N", FieldType::Integer);
    ds.createDataSet();
    ds.setSql({"SELECT 1"});
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.commandText(), "SELECT 1\n");

    // Reopened so that the next two assignments can be told apart: equal text leaves the dataset
    // open, different text closes it.
    ds.createDataSet();
    ds.setSql({"SELECT 1"}); // the same text: nothing happens
    EXPECT_TRUE(ds.active());
    ds.setCommandText("SELECT 2");
    EXPECT_FALSE(ds.active());
}

TEST(PClientDataSetSql, AfterLoadingTheListTakesTheCommandText)
{
    PClientDataSet ds;
    // The qualified call bypasses PClientDataSet's own setter, so the list stays empty until
    // loaded() fills it. The text gains its final line feed at that same step.
    ds.ClientDataSet::setCommandText("SELECT * FROM BE_NIVES"); // as a stored description sets it
    EXPECT_TRUE(ds.sql().isEmpty());
    ds.loaded();
    EXPECT_EQ(ds.sql(), QStringList{"SELECT * FROM BE_NIVES"});
    EXPECT_EQ(ds.commandText(), "SELECT * FROM BE_NIVES\n");
}

TEST(PClientDataSetProperties, DefaultsAndStoredOnlyProperties)
{
    PClientDataSet ds;
    EXPECT_TRUE(ds.autoApply());
    EXPECT_TRUE(ds.onReconcileError()); // the dialog handler is installed from the start
    ds.setCompany(5);
    ds.setCriteria("x");
    ds.setSortCriteria("y");
    // What was assigned to these three is not kept: they still read as 0 and empty text.
    EXPECT_EQ(ds.company(), 0);
    EXPECT_EQ(ds.criteria(), "");
    EXPECT_EQ(ds.sortCriteria(), "");
    ds.setCriteriaCR("c");
    ds.setPUser("ADMIN");
    ds.setPAuditFields(true);
    ds.setDebugMode(true);
    ds.setPMainTable("BE_NIVES");
    EXPECT_EQ(ds.criteriaCR(), "c");
    EXPECT_EQ(ds.pUser(), "ADMIN");
    EXPECT_TRUE(ds.pAuditFields());
    EXPECT_TRUE(ds.debugMode());
    EXPECT_EQ(ds.updateTableName(), "BE_NIVES");

    ds.addField("N", FieldType::Integer);
    ds.createDataSet();
    // Must come before the append, which would otherwise try to send the row with no provider.
    ds.setAutoApply(false);
    ds.appendRecord({1});
    EXPECT_EQ(ds.delta().tableName, "BE_NIVES");

    PQuery q; // a holder of stored properties
    q.setPMainTable("BE_NIVES");
    q.setLogUpdate(true);
    EXPECT_EQ(q.pMainTable(), "BE_NIVES");
    EXPECT_TRUE(q.logUpdate());
}

TEST(PClientDataSetAutoApply, OffAccumulatesAndSendsNothing)
{
    PClientDataSet ds; // no provider: any attempt to send would fail
    ds.setObjectName("QryBeDnive");
    ds.addField("N", FieldType::Integer);
    ds.createDataSet();
    ds.setAutoApply(false);
    ds.appendRecord({1});
    ds.appendRecord({2});
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(ds.changeCount(), 1); // the first insert was undone by its delete
    ds.appendRecord({3});
    EXPECT_EQ(ds.changeCount(), 2);
}

TEST(PClientDataSetAutoApply, AFailedApplyIsReportedWithTheComponentNameAndKeepsTheChange)
{
    PClientDataSet ds;
    ds.setObjectName("QryBeDnive");
    ds.addField("N", FieldType::Integer);
    ds.createDataSet();
    ds.append();
    ds.fieldByName("N")->setAsInteger(1);
    try {
        // The row is stored locally first and sent afterwards, so the exception comes from the
        // sending and does not undo the post.
        ds.post();
        FAIL() << "applied without a provider";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "QryBeDnive: QryBeDnive: Falta el proveedor de datos o el paquete "
                               "de datos");
        // The base class itself is expected here, so a handler for EDatabaseError would not catch
        // this failure.
        EXPECT_STREQ(e.className(), "Exception");
    }
    EXPECT_EQ(ds.state(), DataSetState::Browse); // the post itself happened
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(ds.fieldByName("N")->asInteger(), 1);
    // Deleting the row that never reached the server leaves nothing to send.
    EXPECT_NO_THROW(ds.deleteRecord());
    EXPECT_EQ(ds.changeCount(), 0);
}

} // namespace
