#include "appserver/DesignSizes.h"

#include "platform/Exceptions.h"

#include <QLocale>

#include <cmath>

namespace orv::appserver {

namespace {

using transport::FieldType;
using transport::UpdateKind;

// A size as the refusal gives it, in the unit of the limit: megabytes with one decimal from
// one megabyte up, kilobytes below. Rounded up for the size and down for the limit, so that a
// design just past the limit never reads as the limit itself.
QString shownSize(qint64 bytes, qint64 limit, bool up)
{
    constexpr double kKb = 1024.0, kMb = 1024.0 * 1024.0;
    const QLocale spanish(QLocale::Spanish);
    const auto round = [up](double v) { return up ? std::ceil(v) : std::floor(v); };
    if (limit >= qint64(kMb))
        return spanish.toString(round(double(bytes) * 10.0 / kMb) / 10.0, 'f', 1) +
               QStringLiteral(" MB");
    return spanish.toString(qlonglong(round(double(bytes) / kKb))) + QStringLiteral(" KB");
}

qint64 storedSize(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().size();
    return v.toString().toUtf8().size();
}

} // namespace

void checkDesignSizes(const DeltaLayout& layout, const transport::Delta& delta, qint64 maxBytes)
{
    for (const transport::DeltaRow& row : delta.rows) {
        if (row.kind == UpdateKind::Delete)
            continue;
        for (int i = 0; i < layout.columns.size() && i < row.newValues.size(); ++i) {
            const ColumnDef* c = layout.columns[i];
            if (!c || c->type != FieldType::Blob ||
                (row.kind == UpdateKind::Modify && !fieldChanged(row, i)))
                continue;
            const qint64 size = storedSize(row.newValues[i]);
            if (size > maxBytes)
                throw EInvalidOperation(
                    QStringLiteral("El diseño guardado en %1 ocupa %2; el servidor admite "
                                   "diseños de hasta %3.")
                        .arg(c->name, shownSize(size, maxBytes, true),
                             shownSize(maxBytes, maxBytes, false)));
        }
    }
}

} // namespace orv::appserver
