#pragma once

#include <QListWidget>
#include <QStringList>

namespace orv::controls {

/// A list box with a second string list, Codigos, parallel to its items (see TQsCmbCodigo).
class TQsListCodigo : public QListWidget
{
    Q_OBJECT
public:
    explicit TQsListCodigo(QWidget* parent = nullptr);
    ~TQsListCodigo() override;

    const QStringList& Codigos() const { return m_codigos; }
    QStringList& Codigos() { return m_codigos; }
    void setCodigos(const QStringList& codigos) { m_codigos = codigos; }
    /// Codigos[currentRow()], or empty when there is no current item or no such code.
    QString currentCodigo() const;
    int indexOfCodigo(const QString& code) const;

private:
    QStringList m_codigos;
};

} // namespace orv::controls
