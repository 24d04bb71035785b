#pragma once

#include "platform/Exceptions.h"

#include <QStringList>

class QWidget;

namespace orv::controls {

/// A Qt item widget with Codigos, a second string list parallel to its items: item i has the
/// code Codigos[i]. The caller fills both lists together; nothing keeps them aligned. The
/// concrete widget says which item is the current one (see TQsCmbCodigo, TQsListCodigo).
template <class Widget> class CodigoList : public Widget
{
public:
    explicit CodigoList(QWidget* parent) : Widget(parent) {}

    const QStringList& Codigos() const { return m_codigos; }
    QStringList& Codigos() { return m_codigos; }
    void setCodigos(const QStringList& codigos) { m_codigos = codigos; }
    /// Index of the first item whose code is `code`; -1 when none.
    int indexOfCodigo(const QString& code) const { return int(m_codigos.indexOf(code)); }

protected:
    /// Codigos[index]; empty when there is no item (index -1). An item without a code is an
    /// error (EListError "List index out of bounds (i)"), never an empty code that a caller
    /// could take for company 0.
    QString codigoAt(int index) const
    {
        if (index < 0)
            return {};
        if (index >= m_codigos.size())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return m_codigos.at(index);
    }

private:
    QStringList m_codigos;
};

} // namespace orv::controls
