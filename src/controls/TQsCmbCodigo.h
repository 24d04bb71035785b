#pragma once

#include <QComboBox>
#include <QStringList>

namespace orv::controls {

/// A drop-down combo box with a second string list, Codigos, parallel to its items: item i has
/// the code Codigos[i]. The caller fills both lists together; nothing keeps them aligned.
///
///     TQsCmbCodigo cmb;
///     cmb.addItems({"Alta", "Media", "Baja"});
///     cmb.setCodigos({"0", "1", "2"});
///     QString code = cmb.currentCodigo();
class TQsCmbCodigo : public QComboBox
{
    Q_OBJECT
public:
    explicit TQsCmbCodigo(QWidget* parent = nullptr);
    ~TQsCmbCodigo() override;

    const QStringList& Codigos() const { return m_codigos; }
    QStringList& Codigos() { return m_codigos; }
    void setCodigos(const QStringList& codigos) { m_codigos = codigos; }
    /// Codigos[currentIndex()], or empty when there is no current item or no such code.
    QString currentCodigo() const;
    /// Index of the first item whose code is `code`; -1 when none.
    int indexOfCodigo(const QString& code) const;

private:
    QStringList m_codigos;
};

} // namespace orv::controls
