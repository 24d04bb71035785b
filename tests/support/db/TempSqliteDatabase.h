#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orv::testsupport {

/// A SQLite database file in a temporary folder that disappears with the object. The file is
/// not created: the code under test creates it.
///
///     TempSqliteDatabase db;
///     auto server = Server::open({.database = db.path()});
class TempSqliteDatabase final
{
public:
    TempSqliteDatabase();
    QString path() const { return m_path; }
    QString uri() const { return QStringLiteral("sqlite:") + m_path; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace orv::testsupport
