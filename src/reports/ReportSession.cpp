#include "reports/ReportSession.h"

#include "data/Dataset.h"

namespace orv::reports {

namespace {

// One per process: this library is shared by the module and the suite's libraries, so both see
// the same pointer. Only the user-interface thread registers and reads it.
const SesionReportes*& actual()
{
    static const SesionReportes* sesion = nullptr;
    return sesion;
}

} // namespace

const SesionReportes* sesionReportes()
{
    return actual();
}

SesionReportesScope::SesionReportesScope(SesionReportes sesion)
    : m_sesion(std::move(sesion)), m_anterior(actual())
{
    actual() = &m_sesion;
}

SesionReportesScope::~SesionReportesScope()
{
    actual() = m_anterior;
}

} // namespace orv::reports
