/*
 * Lets a report walk a dataset by moving the dataset's own cursor and reading fields from its
 * current row. beginReport() notes the position and disables the controls, and endReport() undoes
 * both, so the two calls belong in pairs around the walk. Field pointers found by name are cached
 * between them.
 */
#include "reports/engine/ReportDataSource.h"

#include "data/Dataset.h"
#include "data/Field.h"
#include "reports/engine/Expression.h"

namespace orv::reports::engine {

void DatasetSource::first()
{
    m_dataset->first();
}

void DatasetSource::next()
{
    m_dataset->next();
}

int DatasetSource::moveBy(int distance)
{
    return m_dataset->moveBy(distance);
}

bool DatasetSource::eof() const
{
    return !m_dataset->active() || m_dataset->eof() || m_dataset->isEmpty();
}

bool DatasetSource::active() const
{
    return m_dataset && m_dataset->active();
}

data::Field* DatasetSource::fieldNamed(const QString& name) const
{
    // The same memos ask for the same fields row after row.
    auto it = m_fields.constFind(name);
    if (it != m_fields.constEnd())
        return *it;
    data::Field* f = m_dataset->findField(name);
    if (!f)
        throw EExpressionError(QStringLiteral("El conjunto de datos %1 no tiene el campo \"%2\".")
                                   .arg(m_dataset->objectName(), name));
    m_fields.insert(name, f);
    return f;
}

QVariant DatasetSource::value(const QString& name) const
{
    // Looked up before the row check, so an unknown name raises even when the dataset is empty.
    data::Field* f = fieldNamed(name);
    if (!m_dataset->active() || m_dataset->isEmpty())
        return QVariant();
    return f->value();
}

void DatasetSource::beginReport()
{
    m_begun = m_dataset && m_dataset->active();
    m_fields.clear();
    if (m_begun) {
        m_savedRecNo = m_dataset->recNo();
        // The grids over the dataset need not follow every row the report walks.
        m_dataset->disableControls();
    }
}

void DatasetSource::endReport()
{
    m_fields.clear();
    if (!m_begun)
        return;
    m_begun = false;
    // Enables the controls on every way out, even when setRecNo() throws, and after the cursor is
    // back.
    struct Enable
    {
        data::Dataset* ds;
        ~Enable() { ds->enableControls(); }
    } enable{m_dataset};
    // A saved row 8 is left alone when only 5 rows remain.
    if (m_dataset->active() && m_savedRecNo > 0 && m_savedRecNo <= m_dataset->recordCount() &&
        m_dataset->recNo() != m_savedRecNo)
        m_dataset->setRecNo(m_savedRecNo);
}

} // namespace orv::reports::engine
