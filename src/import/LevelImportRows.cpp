/*
 * Turns a table read from a file into the row lists that the server's import call takes, and turns
 * the server's reply back into verdicts. guessLevelColumns matches the header's captions to the
 * four values of a row, and LevelImport keeps the table with the chosen columns and builds its
 * rows from both. preview and apply share one call, which hands the reply to answerOf. apply
 * depends on an earlier preview on the same object, because it sends just the rows whose stored
 * verdict is New or Changed.
 */
#include "import/LevelImportRows.h"

#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"

#include <QHash>

namespace orv::importing {

namespace {

// Compatibility decomposition splits an accented letter into its base letter and a combining mark;
// the filter then drops the mark along with spaces, dots and underscores. "Cód. Nivel" becomes
// "codnivel" but "COD_NIVE" becomes "codnive", so both need their own entry in the name lists.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (QChar c : decomposed)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

int columnNamed(const QStringList& header, const QStringList& names)
{
    // The names form the outer loop, so their order counts before the position in the header: with
    // the columns "Nivel" and "Nombre Nivel" the level's name is found at 1, because "Nombre
    // Nivel" is listed earlier. The whole caption has to match, and of two equal captions the
    // leftmost wins.
    for (const QString& n : names)
        for (int i = 0; i < header.size(); ++i)
            if (folded(header[i]) == folded(n))
                return i;
    return -1;
}

QString cell(const TableRow& row, int column)
{
    // An unassigned column gives an empty text, so the value still takes up its place in the
    // server row.
    return column < 0 ? QString() : row.cells.value(column);
}

} // namespace

LevelColumns guessLevelColumns(const QStringList& header)
{
    LevelColumns c;
    c.level =
        columnNamed(header, {QStringLiteral("COD_NIVE"), QStringLiteral("Cód. Nivel"),
                             QStringLiteral("Cód. Nivel Escolaridad"),
                             QStringLiteral("Código Nivel"), QStringLiteral("Código del nivel")});
    c.levelName =
        columnNamed(header, {QStringLiteral("NOM_NIVE"), QStringLiteral("Nivel de Escolaridad"),
                             QStringLiteral("Nombre Nivel"), QStringLiteral("Nombre del nivel"),
                             QStringLiteral("Nivel")});
    // A bare "Código" or "Grado" is taken for the grade's code, while a bare "Nivel" is taken for
    // the level's name. The four lists share no folded caption, so one column is never guessed for
    // two values.
    c.grade = columnNamed(header,
                          {QStringLiteral("COD_GRAE"), QStringLiteral("Código"),
                           QStringLiteral("Cód. Grado Escolaridad"), QStringLiteral("Código Grado"),
                           QStringLiteral("Código del grado"), QStringLiteral("Grado")});
    c.name =
        columnNamed(header, {QStringLiteral("NOM_GRAE"), QStringLiteral("Nombre"),
                             QStringLiteral("Nombre Grado Escolaridad"),
                             QStringLiteral("Nombre Grado"), QStringLiteral("Nombre del grado")});
    return c;
}

QString LevelVerdict::kindText() const
{
    switch (kind) {
    case New:
        return QStringLiteral("Nuevo");
    case Changed:
        return QStringLiteral("Cambiado");
    case Unchanged:
        return QStringLiteral("Sin cambios");
    case Refused:
        break;
    }
    return QStringLiteral("Rechazado");
}

QString LevelVerdict::appliedText() const
{
    if (kind == New)
        return QStringLiteral("Agregado");
    if (kind == Changed)
        return QStringLiteral("Modificado");
    return kindText();
}

LevelImport::LevelImport(TableFile table, LevelColumns columns)
    : m_table(std::move(table)), m_columns(columns)
{}

QVariantList LevelImport::serverRows() const
{
    QVariantList out;
    out.reserve(m_table.rows.size());
    for (const TableRow& r : m_table.rows)
        out.push_back(QVariantList{r.line, cell(r, m_columns.level), cell(r, m_columns.grade),
                                   cell(r, m_columns.name), cell(r, m_columns.levelName)});
    return out;
}

LevelImportAnswer LevelImport::preview(data::PDCOMConnection* connection, bool createLevels,
                                       const QString& fileName)
{
    LevelImportAnswer a = call(connection, "V", createLevels, fileName, serverRows());
    // Stored only after the call has returned: if it throws, the former preview stays.
    m_preview = a.rows;
    return a;
}

LevelImportAnswer LevelImport::apply(data::PDCOMConnection* connection, bool createLevels,
                                     const QString& fileName)
{
    // The pointers lead into m_preview, which must not change while this map is in use. Verdicts
    // are matched to rows by line number, not by position.
    QHash<int, const LevelVerdict*> seen;
    for (const LevelVerdict& v : m_preview)
        seen.insert(v.line, &v);
    QVariantList rows;
    for (const QVariant& r : serverRows()) {
        QVariantList row = r.toList();
        const LevelVerdict* v = seen.value(row[0].toInt());
        if (!v || !v->accepted())
            continue;
        // What the preview saw: the row existed (a changed grade) with its old name, or not.
        row << QVariant(QVariantList{v->kind == LevelVerdict::Changed, v->oldName});
        // The row now has six values, the last a nested pair, for example (7, "3", "A", "Nuevo",
        // "", (true, "Viejo")). Without the QVariant around the pair, operator<< would append its
        // two elements separately.
        rows.push_back(row);
    }
    return call(connection, "A", createLevels, fileName, rows);
}

LevelImportAnswer LevelImport::call(data::PDCOMConnection* connection, const char* mode,
                                    bool createLevels, const QString& fileName,
                                    const QVariantList& rows)
{
    if (!connection)
        throw Exception(QStringLiteral("Conexión no asignada"));
    QVariant output;
    const int result = connection->Generic(
        {QStringLiteral("ImportaNiveles"), QString::fromLatin1(mode), createLevels, fileName, rows},
        output);
    return answerOf(result, output);
}

LevelImportAnswer LevelImport::answerOf(int result, const QVariant& output)
{
    // The reply is a list: error text, rows inserted, rows updated, verdicts. value() gives a
    // default for a missing element, so a short reply reads as zeros and empty texts.
    const QVariantList out = output.toList();
    if (result != 0) {
        const QString text = out.value(0).toString();
        throw Exception(text.isEmpty() ? QStringLiteral("El servidor no pudo importar el archivo")
                                       : text);
    }
    LevelImportAnswer a;
    a.inserted = out.value(1).toInt();
    a.updated = out.value(2).toInt();
    for (const QVariant& v : out.value(3).toList()) {
        const QVariantList f = v.toList();
        LevelVerdict r;
        r.line = f.value(0).toInt();
        const QString code = f.value(1).toString();
        // An unknown or missing code counts as Refused, so apply does not send such a row.
        r.kind = code == u"N"   ? LevelVerdict::New
                 : code == u"C" ? LevelVerdict::Changed
                 : code == u"U" ? LevelVerdict::Unchanged
                                : LevelVerdict::Refused;
        r.reason = f.value(2).toString();
        r.warning = f.value(3).toString();
        r.level = f.value(4).toInt();
        r.grade = f.value(5).toString();
        r.oldName = f.value(6).toString();
        r.newName = f.value(7).toString();
        r.createsLevel = f.value(8).toBool();
        a.rows.push_back(std::move(r));
    }
    return a;
}

} // namespace orv::importing
