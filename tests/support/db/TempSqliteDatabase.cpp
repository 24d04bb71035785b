/*
 * Reserves a database path inside a private temporary folder, throwing when the folder cannot be
 * made.
 */
#include "TempSqliteDatabase.h"

#include <stdexcept>

namespace orv::testsupport {

TempSqliteDatabase::TempSqliteDatabase()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no se pudo crear la carpeta temporal");
    m_path = m_dir.filePath(QStringLiteral("orvane.sqlite"));
}

} // namespace orv::testsupport
