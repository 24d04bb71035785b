#include "controls/TQsListCodigo.h"

namespace orv::controls {

TQsListCodigo::TQsListCodigo(QWidget* parent) : QListWidget(parent) {}

TQsListCodigo::~TQsListCodigo() = default;

QString TQsListCodigo::currentCodigo() const
{
    const int i = currentRow();
    return i >= 0 && i < m_codigos.size() ? m_codigos.at(i) : QString();
}

int TQsListCodigo::indexOfCodigo(const QString& code) const
{
    return int(m_codigos.indexOf(code));
}

} // namespace orv::controls
