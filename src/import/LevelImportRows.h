#pragma once

#include "import/TableFile.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace orv::data {
class PDCOMConnection;
}

namespace orv::importing {

/// Which column of the file holds each value of a row (-1: none).
struct LevelColumns
{
    int level = -1;
    int levelName = -1;
    int grade = -1;
    int name = -1;
};

/// The columns a header names, by the usual captions and the table's column names: "Cód.
/// Nivel" or "COD_NIVE" for the level, "Nivel de Escolaridad" for its name, "Código" or
/// "COD_GRAE" for the grade, "Nombre" or "NOM_GRAE" for its name, without regard to accents,
/// case or spacing.
LevelColumns guessLevelColumns(const QStringList& header);

/// The server's verdict of one row of the file.
struct LevelVerdict
{
    enum Kind
    {
        New,
        Changed,
        Unchanged,
        Refused,
    };
    int line = 0;
    Kind kind = Refused;
    QString reason;
    QString warning;
    int level = 0;
    QString grade;
    QString oldName;
    QString newName;
    bool createsLevel = false;

    bool accepted() const { return kind == New || kind == Changed; }
    /// The verdict as the user reads it: "Nuevo", "Cambiado", "Sin cambios", "Rechazado".
    QString kindText() const;
    /// The same once applied: "Agregado", "Modificado", "Sin cambios", "Rechazado".
    QString appliedText() const;
};

/// The server's answer to a preview or an apply.
struct LevelImportAnswer
{
    int inserted = 0;
    int updated = 0;
    QList<LevelVerdict> rows;
};

/// The rows of a file and their preview: builds what the server's "ImportaNiveles" takes, and
/// sends it. A preview judges every row; the apply sends again only the rows the preview
/// accepted, each with what the preview saw of it on the server, so that the server refuses a
/// row changed since instead of overwriting it.
///
///     LevelImport import(table, guessLevelColumns(table.header));
///     LevelImportAnswer preview = import.preview(connection, false, "niveles.xlsx");
///     LevelImportAnswer done = import.apply(connection, false, "niveles.xlsx");
class LevelImport
{
public:
    LevelImport(TableFile table, LevelColumns columns);

    /// The rows as the server takes them: (line, level, grade, name, level name).
    QVariantList serverRows() const;

    LevelImportAnswer preview(data::PDCOMConnection* connection, bool createLevels,
                              const QString& fileName);
    /// Applies the rows the last preview accepted. Raises orv::Exception with the server's text
    /// when the call fails as a whole.
    LevelImportAnswer apply(data::PDCOMConnection* connection, bool createLevels,
                            const QString& fileName);

    const QList<LevelVerdict>& lastPreview() const { return m_preview; }
    const TableFile& table() const { return m_table; }

    /// Answers the server's reply, raising its error text when it failed.
    static LevelImportAnswer answerOf(int result, const QVariant& output);

private:
    static LevelImportAnswer call(data::PDCOMConnection* connection, const char* mode,
                                  bool createLevels, const QString& fileName,
                                  const QVariantList& rows);

    TableFile m_table;
    LevelColumns m_columns;
    QList<LevelVerdict> m_preview;
};

} // namespace orv::importing
