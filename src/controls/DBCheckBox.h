#pragma once

#include "controls/BoundWidget.h"

#include <QCheckBox>

namespace orv::controls {

/// A check box bound to a field: checked when the field holds valueChecked ("S" by default),
/// unchecked for valueUnchecked ("N"), grey (partially checked) for anything else. Boolean
/// fields are read and written as booleans. Toggling starts editing the record.
class DBCheckBox : public BoundWidget<QCheckBox>
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);

    QString valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& v);
    QString valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& v);

protected:
    void nextCheckState() override;

private:
    void showField() override;
    QString m_valueChecked = QStringLiteral("S");
    QString m_valueUnchecked = QStringLiteral("N");
};

} // namespace orv::controls
