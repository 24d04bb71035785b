// Undoing the change log over rows in memory: a scripted sequence of inserts, edits (one of
// them of a key), deletes and a re-insert of a deleted key is played forward while its log is
// written as the server writes it; undoing the log's tail from the final rows must give back
// the rows as they stood after each step.
#include "appserver/RowsAsOf.h"

#include "transport/DataPacket.h"

#include <gtest/gtest.h>

using namespace orv::appserver;
using orv::transport::DataPacket;
using orv::transport::FieldType;

namespace {

// The levels table: company, level and grade as the key, a name, the audit columns.
const TableDef& levels()
{
    return *findTable(QStringLiteral("BE_NIVES"));
}

QVariantList row(const char* level, const char* grade, const char* name)
{
    return {QStringLiteral("ADMIN"),
            QStringLiteral("2026-12-01T08:00:00"),
            QStringLiteral("A"),
            QStringLiteral("1"),
            QVariant(),
            QString::fromLatin1(level),
            QString::fromLatin1(grade),
            name ? QVariant(QString::fromUtf8(name)) : QVariant()};
}

// Plays operations forward on the rows and logs them as the server does: an insert logs every
// column's new value, a delete every column's old value, an edit the key columns and the
// changed ones.
class Script
{
public:
    explicit Script(TableDef table) : m_table(std::move(table)) {}

    void insert(const QVariantList& r)
    {
        LoggedRowChange c = change(u'I', r);
        for (int i = 0; i < r.size(); ++i)
            c.values.push_back({m_table.columns[i].name, m_table.columns[i].type, {}, r[i]});
        m_rows.insert(c.rowKey, r);
        commit({c});
    }
    void remove(const QVariantList& r)
    {
        const QVariantList old = m_rows.value(canonicalRowKey(m_table, r));
        LoggedRowChange c = change(u'D', old);
        for (int i = 0; i < old.size(); ++i)
            c.values.push_back({m_table.columns[i].name, m_table.columns[i].type, old[i], {}});
        m_rows.remove(c.rowKey);
        commit({c});
    }
    // Several rows edited by one operation (a group update), each with its own seq.
    void edit(const QList<std::pair<QVariantList, QVariantList>>& edits)
    {
        QList<LoggedRowChange> op;
        for (const auto& [before, after] : edits) {
            LoggedRowChange c = change(u'E', after);
            for (int i = 0; i < after.size(); ++i)
                if (before[i] != after[i] || m_table.isKey(m_table.columns[i].name))
                    c.values.push_back(
                        {m_table.columns[i].name, m_table.columns[i].type, before[i], after[i]});
            m_rows.remove(canonicalRowKey(m_table, before));
            m_rows.insert(c.rowKey, after);
            op.push_back(c);
        }
        commit(op);
    }

    const TableDef& table() const { return m_table; }
    const CanonicalRows& rows() const { return m_rows; }
    // The rows after each operation; [0] before the first.
    const QList<CanonicalRows>& snapshots() const { return m_snapshots; }
    // The logged rows of the operations after the first `kept` ones, newest first.
    QList<LoggedRowChange> changesAfter(int kept) const
    {
        QList<LoggedRowChange> out;
        for (qsizetype i = m_log.size() - 1; i >= 0; --i)
            if (m_log[i].opId > kept)
                out.push_back(m_log[i]);
        return out;
    }

    void start(const CanonicalRows& loadedBeforeTheLog)
    {
        m_rows = loadedBeforeTheLog;
        m_snapshots = {m_rows};
    }

private:
    LoggedRowChange change(QChar kind, const QVariantList& r)
    {
        LoggedRowChange c;
        c.opId = m_snapshots.size();
        c.seq = ++m_seq;
        c.kind = kind;
        c.rowKey = canonicalRowKey(m_table, r);
        return c;
    }
    void commit(const QList<LoggedRowChange>& op)
    {
        m_log += op;
        m_snapshots.push_back(m_rows);
        m_seq = 0;
    }

    TableDef m_table;
    CanonicalRows m_rows;
    QList<CanonicalRows> m_snapshots{CanonicalRows()};
    QList<LoggedRowChange> m_log;
    int m_seq = 0;
};

QString describe(const CanonicalRows& rows)
{
    QStringList out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QStringList values;
        for (const QVariant& v : it.value())
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << it.key() + QStringLiteral(" = ") + values.join(u'|');
    }
    return out.join(u'\n');
}

// Inserts, edits (one of a key, one of a group of rows), deletes and a deleted key inserted
// again, on rows partly loaded before the log began.
Script scripted()
{
    Script s(levels());

    // Rows loaded before the log began: they have no insert in it.
    CanonicalRows loaded;
    for (const QVariantList& r : {row("1", "-1", "-1"), row("1", "PJ", "Pre-jardín")})
        loaded.insert(canonicalRowKey(s.table(), r), r);
    s.start(loaded);

    s.insert(row("2", "-1", "-1"));
    s.insert(row("2", "01", "Primero"));
    s.edit({{row("1", "PJ", "Pre-jardín"), row("1", "PJ", "Prejardín")}});
    // A group update of two rows, one of them an older row.
    s.edit({{row("2", "01", "Primero"), row("2", "01", "Primer grado")},
            {row("1", "PJ", "Prejardín"), row("1", "PJ", "Pre jardín")}});
    s.remove(row("2", "01", nullptr));
    // The same key again, with another name: its old life must not leak into the new one.
    s.insert(row("2", "01", "Primero (nuevo)"));
    // An edit of the key: the row must come back under its old key.
    s.edit({{row("2", "01", "Primero (nuevo)"), row("2", "1A", "Primero (nuevo)")}});
    s.edit({{row("2", "1A", "Primero (nuevo)"), row("2", "1A", nullptr)}});
    s.remove(row("1", "PJ", nullptr));

    return s;
}

TEST(RowsAsOf, UndoingTheTailOfTheLogGivesBackEverySnapshot)
{
    const Script s = scripted();
    for (int kept = 0; kept < s.snapshots().size(); ++kept) {
        CanonicalRows rows = s.rows();
        undoChanges(s.table(), rows, s.changesAfter(kept));
        EXPECT_EQ(describe(rows), describe(s.snapshots()[kept])) << "after operation " << kept;
    }
}

// The rows are read before the log: a change committed between the two reads is in the log
// and not in the rows. Undoing it must still give the rows before it.
TEST(RowsAsOf, ChangesCommittedAfterTheRowsWereReadAreUndoneHarmlessly)
{
    const Script s = scripted();
    for (int kept = 0; kept < s.snapshots().size(); ++kept)
        for (int read = kept; read < s.snapshots().size(); ++read) {
            CanonicalRows rows = s.snapshots()[read];
            undoChanges(s.table(), rows, s.changesAfter(kept));
            EXPECT_EQ(describe(rows), describe(s.snapshots()[kept]))
                << "rows read after operation " << read << ", as of operation " << kept;
        }
}

TEST(RowsAsOf, ChangesOfRowsTheTableDoesNotHaveChangeNothing)
{
    const TableDef& t = levels();
    const QVariantList kept = row("3", "-1", "-1");
    CanonicalRows rows{{canonicalRowKey(t, kept), kept}};
    const QString missing = canonicalRowKey(t, row("9", "X", "x"));
    LoggedRowChange edit{7,
                         1,
                         u'E',
                         missing,
                         {{QStringLiteral("NOM_GRAE"), FieldType::String, QStringLiteral("a"),
                           QStringLiteral("b")}}};
    LoggedRowChange insert{6, 1, u'I', missing, {}};
    undoChanges(t, rows, {edit, insert});
    EXPECT_EQ(describe(rows), describe(CanonicalRows{{canonicalRowKey(t, kept), kept}}));
}

TEST(RowsAsOf, LogRowsAreGroupedByRowAcrossChunksAndOtherTablesLeftOut)
{
    using orv::transport::FieldDesc;
    const QList<FieldDesc> fields{{QStringLiteral("op_id"), FieldType::LargeInt},
                                  {QStringLiteral("seq"), FieldType::Integer},
                                  {QStringLiteral("kind"), FieldType::String},
                                  {QStringLiteral("row_key"), FieldType::String},
                                  {QStringLiteral("col"), FieldType::String},
                                  {QStringLiteral("col_type"), FieldType::SmallInt},
                                  {QStringLiteral("old_value"), FieldType::String},
                                  {QStringLiteral("new_value"), FieldType::String},
                                  {QStringLiteral("tabl"), FieldType::String}};
    const auto chunk = [&](const QList<QVariantList>& rows) {
        DataPacket p(fields);
        for (const QVariantList& r : rows)
            p.appendRow(r);
        return p;
    };
    const int str = int(FieldType::String);
    LoggedRowReader reader(QStringLiteral("BE_NIVES"));
    reader.add(chunk({{9, 2, "E", "[\"1\"]", "COD_GRAE", str, "A", "A", "BE_NIVES"},
                      {9, 2, "E", "[\"1\"]", "NOM_GRAE", str, "x", QVariant(), "BE_NIVES"}}));
    // A row of another table between two of this one's, in the same operation.
    reader.add(chunk({{9, 1, "E", "[\"1\"]", "TEM_NOTA", str, "a", "b", "GN_NOTAS"},
                      {9, 1, "D", "[\"2\"]", "NOM_GRAE", str, "y", QVariant(), "be_nives"},
                      {8, 1, "I", "[\"3\"]", "NOM_GRAE", str, QVariant(), "z", "BE_NIVES"}}));
    const QList<LoggedRowChange> rows = reader.take();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].values.size(), 2);
    EXPECT_EQ(rows[0].kind, u'E');
    ASSERT_NE(rows[0].value(QStringLiteral("nom_grae")), nullptr);
    EXPECT_TRUE(rows[0].value(QStringLiteral("NOM_GRAE"))->newText.isNull());
    EXPECT_EQ(rows[1].seq, 1);
    EXPECT_EQ(rows[1].kind, u'D');
    EXPECT_EQ(rows[1].values.size(), 1);
    EXPECT_EQ(rows[2].opId, 8);
    EXPECT_TRUE(rows[2].values[0].oldText.isNull());
}

} // namespace
