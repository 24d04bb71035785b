/*
 * Builds audit description lines by plain concatenation with one shared terminator, so callers can
 * append results one after another without adding separators.
 */
#include "platform/AuditLines.h"

namespace orv::platform {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

QString auditDeleteLine(const QString& label, const QString& value)
{
    return label + QStringLiteral(" = ") + value + kLineEnd;
}

QString auditEditLine(const QString& label, const QString& before, const QString& after)
{
    return label + QStringLiteral(": Anterior = ") + before + QStringLiteral(", Actual = ") +
           after + kLineEnd;
}

} // namespace orv::platform
