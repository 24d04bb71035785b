#pragma once

#include "transport/DataPacket.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::appserver {

class SqlConnection;

/// The SQL dialects the server runs on.
enum class Dialect
{
    Sqlite,
    Postgres
};

/// Dialect of a connection, from its engine name.
Dialect dialectOf(const SqlConnection& connection);

/// One column of a table of the schema.
struct ColumnDef
{
    QString name;
    transport::FieldType type = transport::FieldType::String;
    int size = 0;
    bool notNull = false;
    QString defaultValue; // SQL literal, empty for none
    bool secret = false;  // never readable by a client's statements (a stored password)
    int since = 1;        // the schema version that added the column (CREATE TABLE of 1 lacks it)
};

/// One table of the schema, with its primary key. The server checks every identifier that a
/// client names (resolver columns, existence checks) against these definitions, never against
/// the client's text.
struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    bool internal = false; // the server's own tables: never visible to client statements
    int since = 1;         // the schema version that created the table

    /// The column of that name (case-insensitive), or nullptr.
    const ColumnDef* column(const QString& name) const;
    bool isKey(const QString& column) const;
    bool hasAuditColumns() const;
};

/// Every table of the current schema, in creation order.
const QList<TableDef>& schemaTables();

/// The table of that name (case-insensitive), or nullptr.
const TableDef* findTable(const QString& name);

/// Whether a client's statements see and change only the rows of the session's companies in
/// this table: every table of the system with a `COD_EMPR` column but the users' directory
/// (`GN_USUAR`, whose `COD_EMPR` is a user's home company and whose rows every session lists)
/// and the audit log (which only auditors read: isAuditLogTable).
bool isCompanyTable(const TableDef& table);

/// The company tables of the schema, in creation order.
QList<const TableDef*> companyTables();

/// The tables only the server's own statements write: the audit log, whose entries the server
/// signs, and the tables whose rows it judges one by one as an apply brings them (the notes,
/// whose author decides, and the saved definitions, whose program and the print right
/// decide). A client's text may read them, never change them.
QStringList serverWrittenTables();

/// The notes store: a note (`GN_NOTAS`) belongs to its author (`USU_NOTA`); its files and mail
/// details, the tables below, belong to their note (`FOR_NOTA`, `RMT_NOTA`). A client's text
/// sees only the notes its user may read (his own, the generic ones, those he is the alternate
/// user of) and the rows of these tables whose note it sees.
inline constexpr const char* kNotesTable = "GN_NOTAS";
QStringList notePartTables();
bool isServerWrittenTable(const QString& table);

/// The audit log: read by auditors only, each of them only the entries of his companies (an
/// entry tied to no company, `COD_EMPR` null, by every auditor); written by the server alone.
inline constexpr const char* kAuditLogTable = "GN_LOGBO";
bool isAuditLogTable(const QString& table);

/// Whether a column of a table is a secret (ColumnDef::secret); false for unknown names.
bool isSecretColumn(const QString& table, const QString& column);

/// The secret columns of every table that has any: table name, then its secret columns.
QList<QPair<QString, QStringList>> secretColumns();

/// SQL type of a column in a dialect ("VARCHAR(16)", "TIMESTAMP", "BYTEA", ...).
QString columnTypeSql(const ColumnDef& column, Dialect dialect);

/// CREATE TABLE statement of a table in a dialect, with the columns the schema had at
/// `version` (ColumnDef::since).
QString createTableSql(const TableDef& table, Dialect dialect, int version);

/// A versioned step of the schema: the statements that bring a database from version - 1 to
/// version, in each dialect.
struct Migration
{
    int version = 0;
    QString description;
    QStringList (*statements)(Dialect dialect) = nullptr;
};

/// Every migration, in version order.
const std::vector<Migration>& migrations();

/// The version a fully migrated database has.
int latestSchemaVersion();

/// Name of the table that records the applied versions.
inline constexpr const char* kSchemaVersionTable = "orv_schema_version";

/// Brings the database of the connection to the latest version, in one transaction (two
/// processes opening a new database at once serialise on the database's write lock). Answers
/// the version the database had before.
int migrate(SqlConnection& connection);

/// Version of the database (0 when it has no schema yet).
int schemaVersion(SqlConnection& connection);

} // namespace orv::appserver
