// The query-by-example translation: criteria rows typed by the user become a WHERE clause.
// The input is lines: the first names the fields ("NAME:TYPE;..."), the second the order
// items, every other one is a criterion "description|expression|type|column".
#include "FuzzInput.h"
#include "platform/Exceptions.h"
#include "query/AsignarSQL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orv::query;
    const QStringList lines = orv::fuzz::lines(data, size);
    TArCamposList campos;
    for (const QString& f : lines.value(0).split(QLatin1Char(';'))) {
        const QStringList p = f.split(QLatin1Char(':'));
        campos.push_back({p.value(0), p.value(0), p.value(1), {}});
    }
    const QStringList orden = lines.value(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QList<TQbeCriterio> filas;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList p = lines[i].split(QLatin1Char('|'));
        filas.push_back({p.value(0), p.value(1), p.value(2), p.value(3)});
    }
    try {
        (void)AsignarSQL(campos, filas, size % 2 == 0, QStringLiteral("A"), orden,
                         QStringLiteral("dd/mm/yyyy"));
        (void)QuotedStr(lines.value(0));
    } catch (const orv::Exception&) {
    }
    return 0;
}
