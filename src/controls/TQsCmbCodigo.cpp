#include "controls/TQsCmbCodigo.h"

namespace orv::controls {

TQsCmbCodigo::TQsCmbCodigo(QWidget* parent) : QComboBox(parent) {}

TQsCmbCodigo::~TQsCmbCodigo() = default;

QString TQsCmbCodigo::currentCodigo() const
{
    const int i = currentIndex();
    return i >= 0 && i < m_codigos.size() ? m_codigos.at(i) : QString();
}

int TQsCmbCodigo::indexOfCodigo(const QString& code) const
{
    return int(m_codigos.indexOf(code));
}

} // namespace orv::controls
