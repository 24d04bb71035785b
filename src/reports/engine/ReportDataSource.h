#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace orv::data {
class Dataset;
class Field;
} // namespace orv::data

namespace orv::reports::engine {

/// The rows a data band walks. The report moves the source through its rows while it prints and
/// reads the current row's fields by name.
class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;
    virtual void first() = 0;
    virtual void next() = 0;
    /// Moves by `distance` rows (back when negative); returns how many it moved. A source that
    /// cannot go back answers 0 to a negative distance.
    virtual int moveBy(int distance)
    {
        int moved = 0;
        for (; moved < distance && !eof(); ++moved)
            next();
        return moved;
    }
    virtual bool eof() const = 0;
    /// The current row's value of `field` (case-insensitive); raises EExpressionError when the
    /// source has no such field.
    virtual QVariant value(const QString& field) const = 0;
    /// Whether the source is ready to be walked (an unopened dataset is not: its band prints
    /// nothing).
    virtual bool active() const = 0;
    /// Called before the report walks the source and after it is done with it, so that the
    /// source can remember and restore its position.
    virtual void beginReport() {}
    virtual void endReport() {}
};

/// A dataset of the data layer as a report source. The report scrolls the dataset itself, so
/// that datasets that follow it (a detail reloaded after each scroll) follow the report too;
/// the position is restored when the report is done.
class DatasetSource final : public ReportDataSource
{
public:
    explicit DatasetSource(data::Dataset* dataset) : m_dataset(dataset) {}
    void first() override;
    void next() override;
    int moveBy(int distance) override;
    bool eof() const override;
    QVariant value(const QString& field) const override;
    bool active() const override;
    void beginReport() override;
    void endReport() override;
    data::Dataset* dataset() const { return m_dataset; }

private:
    data::Field* fieldNamed(const QString& name) const;
    data::Dataset* m_dataset;
    int m_savedRecNo = 0;
    bool m_begun = false;
    mutable QHash<QString, data::Field*> m_fields; // by the name as written, while printing
};

} // namespace orv::reports::engine
