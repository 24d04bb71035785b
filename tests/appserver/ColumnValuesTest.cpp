/*
 * Sends one batch of grade rows through applyUpdates on each engine, checks the refusals, then
 * reads back what was stored. The helpers turn plain value lists into insert rows of a change log.
 * The rows that must fail go first, so the row number in an error is also the index of its
 * expected case. The rows that must succeed follow them, which shows that a refused row does not
 * stop the later ones.
 */
#include "ServerFixture.h"

#include "platform/Exceptions.h"

#include <limits>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::ApplyResult;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

using ColumnValuesTest = ServerFixture;

// An insert has no old values and no changed flags, so only the new values of each row are filled
// in.
Delta gradeInserts(const QList<QVariantList>& rows)
{
    Delta d = gradesDelta();
    for (const QVariantList& r : rows)
        d.rows.push_back({UpdateKind::Insert, {}, r, {}});
    return d;
}

QVariantList grade(const QString& code, const QVariant& name = QStringLiteral("Grado"),
                   const QVariant& level = 5,
                   const QVariant& when = QDateTime(QDate(2024, 5, 1), QTime(9, 0)))
{
    // Values are matched to the columns by position, so this order has to stay that of the fields
    // in gradesDelta().
    return {QStringLiteral("ADMIN"), when, QStringLiteral("A"), 1, level, code, name};
}

} // namespace

TEST_P(ColumnValuesTest, BothEnginesRefuseAValueThatDoesNotFitItsColumnAndApplyTheRest)
{
    const QByteArray token = login(QStringLiteral("ADMIN"));
    struct Case
    {
        QVariantList row;
        QString message;
    };
    // The lengths sit on known sides of the limits: 10 * 1024 * 1024 is the 10485760 of the first
    // message, 17 is one character over 16, and 3000000000 is above 2147483647.
    const Case cases[] = {
        {grade(QStringLiteral("V1"), QString(10 * 1024 * 1024, u'x')),
         QStringLiteral("Valor no válido para NOM_GRAE (VARCHAR(128)): tiene 10485760 caracteres")},
        {grade(QString(17, u'k')),
         QStringLiteral("Valor no válido para COD_GRAE (VARCHAR(16)): tiene 17 caracteres")},
        {grade(QStringLiteral("V3"), QStringLiteral("Grado"), 1.5),
         QStringLiteral("Valor no válido para COD_NIVE (INTEGER): '1.5' no es un número entero")},
        {grade(QStringLiteral("V4"), QStringLiteral("Grado"), qint64(3000000000)),
         QStringLiteral("Valor no válido para COD_NIVE (INTEGER): '3000000000' está fuera del "
                        "rango -2147483648 a 2147483647")},
        {grade(QStringLiteral("V6"), QByteArray("\xff\xfe\x00", 3)),
         QStringLiteral("Valor no válido para NOM_GRAE (VARCHAR(128)): los bytes enviados no son "
                        "texto UTF-8")},
    };
    QList<QVariantList> rows;
    for (const Case& c : cases)
        rows << c.row;
    // Bytes that do form UTF-8 text are accepted for a text column, the counterpart of case V6.
    rows << grade(QStringLiteral("BIEN"), QByteArray("ñandú"));
    // A time out of every column's range is never written: the server stamps its own clock.
    rows << grade(QStringLiteral("V5"), QStringLiteral("Grado"), 5,
                  QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 4));
    // Taken before the apply, with a second of slack, so the query below can tell the new rows
    // from older ones by their stamp.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ApplyResult r =
        server->applyUpdates(token, QStringLiteral("DtsPBeNives"), gradeInserts(rows), {});
    ASSERT_EQ(r.errorCount, int(std::size(cases)));
    for (int i = 0; i < r.errors.size(); ++i) {
        EXPECT_EQ(r.errors[i].row, i);
        EXPECT_EQ(r.errors[i].message, cases[i].message) << i;
        // The first value has over ten million characters, so a message that quoted it would break
        // this limit.
        EXPECT_LT(r.errors[i].message.size(), 200);
    }
    // V1, V6 and the 17 character code were sent with level 5 too, so if one of them had been
    // written the count would exceed two.
    const DataPacket stored = server->getRecords(
        token, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_NIVE = 5 AND "
                       "COD_GRAE <> '-1' AND ACT_USUA = 'ADMIN' AND COD_EMPR = 1 AND "
                       "ACT_HORA >= :H ORDER BY COD_GRAE"),
        {{QStringLiteral("H"), FieldType::DateTime, before}});
    ASSERT_EQ(stored.rowCount(), 2);
    EXPECT_EQ(stored.value(0, 0).toString(), QStringLiteral("BIEN"));
    EXPECT_EQ(stored.value(0, 1).toString(), QStringLiteral("ñandú"));
    EXPECT_EQ(stored.value(1, 0).toString(), QStringLiteral("V5"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ColumnValuesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
