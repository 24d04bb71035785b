#include "appserver/DesignSizes.h"

#include "platform/Exceptions.h"

#include <QLocale>

#include <cmath>

namespace orv::appserver {

namespace {

using transport::FieldType;
using transport::UpdateKind;

// Megabytes with one decimal, rounded up or down: a size just past the limit must not read as
// the limit itself.
QString megabytes(qint64 bytes, bool up)
{
    const double tenths = double(bytes) * 10.0 / (1024.0 * 1024.0);
    return QLocale(QLocale::Spanish)
        .toString((up ? std::ceil(tenths) : std::floor(tenths)) / 10.0, 'f', 1);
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
                    QStringLiteral(
                        "El diseño guardado en %1 ocupa %2 MB; el servidor admite diseños de "
                        "hasta %3 MB.")
                        .arg(c->name, megabytes(size, true), megabytes(maxBytes, false)));
        }
    }
}

} // namespace orv::appserver
