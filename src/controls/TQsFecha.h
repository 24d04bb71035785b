#pragma once

#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>

namespace orv::data {
class DataSource;
class Field;
class FieldDataLink;
} // namespace orv::data

namespace orv::controls {

/// A small date button: a click opens the calendar window (TOrvaneDate) and keeps the picked
/// date in Fecha ("Unknown" when the user closed the calendar without choosing). Bound to a
/// field (setDataSource + setDatField) it also writes the picked date into the field: when the
/// data source edits automatically the dataset is put into edit state first; otherwise the date
/// is written only while the data source is inserting a record.
///
/// The click handler (setOnClick, or Qt's clicked signal) runs after the pick, so it sees the
/// new Fecha.
///
///     TQsFecha btn;
///     btn.setDataSource(&dtsNotas);
///     btn.setDatField("FEC_ALER");
class TQsFecha : public QToolButton
{
    Q_OBJECT
public:
    explicit TQsFecha(QWidget* parent = nullptr);
    ~TQsFecha() override;

    static inline const QString Unknown = QStringLiteral("Unknown");

    QString Fecha() const { return m_fecha; }
    void setFecha(const QString& fecha) { m_fecha = fecha; }
    QString datField() const;
    void setDatField(const QString& name);
    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    data::Field* field() const;

    /// Runs a pick without the click handler (what a click does first).
    void pick();

    using ClickEvent = std::function<void(TQsFecha&)>;
    ClickEvent onClick() const { return m_onClick; }
    void setOnClick(ClickEvent e) { m_onClick = std::move(e); }

private:
    void clickedByUser();
    QString m_fecha;
    std::unique_ptr<data::FieldDataLink> m_link;
    ClickEvent m_onClick;
};

} // namespace orv::controls
