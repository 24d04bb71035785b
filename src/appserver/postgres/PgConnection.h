#pragma once

#include "appserver/SqlBackend.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

namespace orv::appserver {

/// One libpq connection of the PostgreSQL backend. Every statement goes through PQexecParams,
/// so a text holding two statements is refused by the server itself. Reading statements run in
/// a read-only transaction as a sub-select, fetched row by row into chunks. When the database
/// has the least-privilege role, the connection acts as that role and accepts only data
/// statements in exec().
class PgConnection final : public SqlConnection
{
public:
    PgConnection(const QByteArray& conninfo, bool restricted);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    QString engineName() const override { return QStringLiteral("PG"); }
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }
    void query(const QString& sql, const transport::ParamList& params, int chunkRows,
               const ChunkSink& sink) override;
    qint64 exec(const QString& sql, const transport::ParamList& params) override;
    void setStatementTimeout(int milliseconds) override;

    /// Runs one of our own statements (no client text), without parameters.
    void run(const char* sql);
    PGconn* handle() const { return m_conn; }

private:
    void setUpSession();
    void ensureOpen();

    QByteArray m_conninfo;
    PGconn* m_conn = nullptr;
    bool m_restricted;
    bool m_inTransaction = false;
    int m_timeoutMs = 0;
};

} // namespace orv::appserver
