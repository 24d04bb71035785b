/*
 * Imports school levels and their grades from a client's rows into BE_NIVES for one company.
 * importaNiveles turns the raw values into rows, reads the company's present rows and has
 * judgeLevelImport give each row a verdict; in apply mode writeAccepted then writes the accepted
 * ones, with their log entries, in the same transaction as the read. A preview stops after the
 * verdicts and writes nothing. An apply judges again from fresh data, and what the preview showed
 * may come along with each row so that later changes surface as conflicts.
 */
#include "appserver/LevelImport.h"

#include "appserver/AuditTrail.h"
#include "appserver/ChangeLog.h"
#include "appserver/Schema.h"
#include "platform/AuditLines.h"
#include "platform/Exceptions.h"
#include "transport/Unassigned.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace orv::appserver {

using transport::FieldType;

namespace {

// Both the grade code and the name of the row that stands for a level itself: level 3 exists when
// its row with grade "-1" does. A grade may use neither value, or it could be taken for such a
// row.
const QString kMinusOne = QStringLiteral("-1");
// Measured on the trimmed, composed text, so an accented letter such as é counts once.
constexpr int kGradeCodeSize = 16;
constexpr int kGradeNameSize = 128;

QString quoted(const QString& text)
{
    return QStringLiteral("«%1»").arg(text);
}

// The level's name without its "N. " prefix.
QString bareLevelName(const QString& name)
{
    // The dot has to stand at position 1 to 3: "2. Primaria" has it at 1, "10. Educación
    // Inclusiva" at 2. A later dot belongs to the name.
    const qsizetype dot = name.indexOf(QLatin1String(". "));
    return dot > 0 && dot < 4 ? name.mid(dot + 2) : name;
}

// The code of the level a name names, with or without its number; 0 when none.
int levelOfName(const QString& name)
{
    // Folding makes "primaria", "PRIMARIA" and "2. Primaria" all give 2, the list position 1 plus
    // one.
    const QString folded = foldedText(name);
    const QStringList& names = schoolLevelNames();
    for (int i = 0; i < names.size(); ++i)
        if (folded == foldedText(names[i]) || folded == foldedText(bareLevelName(names[i])))
            return i + 1;
    return 0;
}

// Tabs and line breaks count as control characters; an ordinary space does not.
bool hasControlCharacters(const QString& text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// The level code of a row, or the reason it has none.
int judgeLevel(const LevelImportRow& row, QString& reason)
{
    // Returns either a level with `reason` untouched or 0 with `reason` filled. Code "3" with name
    // "Primaria" is refused, because that name gives 2.
    QString code = row.level.trimmed();
    QString name = row.levelName.trimmed();
    // A column of level numbers taken for the levels' names ("Nivel": 2) names them by code.
    if (bool number = false; code.isEmpty() && (name.toInt(&number), number))
        std::swap(code, name);
    const int levels = int(schoolLevelNames().size());
    if (code.isEmpty()) {
        if (name.isEmpty()) {
            reason = QStringLiteral("Falta el código del nivel");
            return 0;
        }
        const int byName = levelOfName(name);
        if (byName == 0)
            reason = QStringLiteral("Nombre de nivel desconocido: %1").arg(quoted(name));
        return byName;
    }
    bool ok = false;
    const int level = code.toInt(&ok);
    if (!ok || level < 1 || level > levels) {
        reason = QStringLiteral("Código de nivel inválido: %1 (debe ser un número del 1 al %2)")
                     .arg(quoted(code))
                     .arg(levels);
        return 0;
    }
    // levelOfName gives 0 for an unknown name, which differs from every valid code, so a misspelt
    // name is refused even beside a good code.
    if (!name.isEmpty() && levelOfName(name) != level) {
        reason = QStringLiteral("El nombre del nivel %1 no corresponde al código %2 (%3)")
                     .arg(quoted(name))
                     .arg(level)
                     .arg(schoolLevelNames()[level - 1]);
        return 0;
    }
    return level;
}

// The reason a grade's code or name is refused; empty when both are fit.
QString judgeGradeTexts(const QString& grade, const QString& name)
{
    // An empty code is not tested here: the caller passes only rows that have one.
    if (grade == kMinusOne || hasControlCharacters(grade))
        return QStringLiteral("Código de grado inválido: %1").arg(quoted(grade));
    if (grade.size() > kGradeCodeSize)
        return QStringLiteral("Código de grado demasiado largo: %1 caracteres (máximo %2)")
            .arg(grade.size())
            .arg(kGradeCodeSize);
    if (name.isEmpty())
        return QStringLiteral("Falta el nombre del grado");
    if (name == kMinusOne || hasControlCharacters(name))
        return QStringLiteral("Nombre del grado inválido: %1").arg(quoted(name));
    if (name.size() > kGradeNameSize)
        return QStringLiteral("Nombre del grado demasiado largo: %1 caracteres (máximo %2)")
            .arg(name.size())
            .arg(kGradeNameSize);
    return {};
}

// What the row is on the server now differs from what its preview showed.
QString conflictOf(const LevelImportRow& row, bool exists, const QString& name)
{
    // Without a preview there is nothing to compare. With one, existence must match and, for a row
    // that exists, the name too: seen as «Primero» and now «Primer grado» is a conflict, while a
    // row absent both times is none, whatever its seenName.
    if (!row.hasSeen || (row.seenExists == exists && (!exists || row.seenName == name)))
        return {};
    QString now;
    if (!exists)
        now = QStringLiteral("ya no existe");
    else if (row.grade.trimmed().isEmpty())
        now = QStringLiteral("ya existe");
    else
        now = QStringLiteral("ahora se llama %1").arg(quoted(name));
    return QStringLiteral("Cambió en el servidor después de la vista previa: %1").arg(now);
}

const QString kNoInsert = QStringLiteral("No tiene permiso para insertar registros");
const QString kNoEdit = QStringLiteral("No tiene permiso para modificar registros");

// An existing grade of the level whose code or name only differs from the row's in accents,
// case or spacing: a likely typing variant of it rather than a new grade.
QString likenessWarning(const QMap<QString, QString>& grades, const QString& grade,
                        const QString& name)
{
    // The map is sorted by grade code, so the first lookalike in that order is the one reported.
    // At each grade the code is compared before the name.
    const QString foldedCode = foldedText(grade);
    const QString foldedName = foldedText(name);
    for (auto it = grades.cbegin(); it != grades.cend(); ++it) {
        if (it.key() == kMinusOne || it.key() == grade)
            continue;
        if (foldedText(it.key()) == foldedCode)
            return QStringLiteral("El código se parece al del grado %1 (%2)")
                .arg(quoted(it.key()), it.value());
        if (foldedText(it.value()) == foldedName)
            return QStringLiteral("El nombre se parece al del grado %1 (%2)")
                .arg(quoted(it.key()), it.value());
    }
    return {};
}

} // namespace

// A level's code is its position here plus one, for levelOfName and judgeLevel alike. Reordering
// the list or inserting a name in the middle would change what the stored COD_NIVE values mean; a
// new level goes at the end.
const QStringList& schoolLevelNames()
{
    static const QStringList list = {
        QStringLiteral("1. Preescolar"),
        QStringLiteral("2. Primaria"),
        QStringLiteral("3. Primaria Internacional"),
        QStringLiteral("4. Secundaria"),
        QStringLiteral("5. Secundaria Internacional"),
        QStringLiteral("6. Téncico / Tecnológico"),
        QStringLiteral("7. Universitario"),
        QStringLiteral("8. Postgrado"),
        QStringLiteral("9. Pilotaje"),
        QStringLiteral("10. Educación Inclusiva"),
        QStringLiteral("11. Apoyos Pedagógicos y Terapéuticos"),
        QStringLiteral("12. No Escolarizado"),
    };
    return list;
}

QString foldedText(const QString& text)
{
    // The decomposition splits é into e and a mark, and the marks are dropped below, so ñ folds to
    // n as well: "  Décimo   A " becomes "decimo a". The result serves for comparing only; the
    // texts that are stored keep their accents.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    bool space = false;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isSpace()) {
            // A run of blanks is only remembered, then written as one space before the next
            // visible character, so leading and trailing blanks vanish.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c.toCaseFolded();
    }
    return out;
}

QList<LevelImportResult> judgeLevelImport(const QList<LevelImportRow>& rows,
                                          const LevelRows& existing, const Rights& rights,
                                          bool createLevels)
{
    // out[i] belongs to rows[i] in both passes. A row that leaves a pass early with a reason keeps
    // the verdict its result was built with.
    QList<LevelImportResult> out(rows.size());
    QHash<QString, int> firstLine;  // "level|grade" -> line of its first row
    QHash<QString, int> foldedLine; // the same by the folded grade code
    QSet<int> levelsInFile;         // levels an accepted level row adds or keeps
    QSet<int> levelsCreated;        // missing levels a grade row adds

    // Level rows first: a grade may come before the row of its level.
    std::vector<bool> pending(rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LevelImportRow& row = rows[i];
        LevelImportResult& r = out[i];
        r.line = row.line;
        // One spelling of every accented letter (files may bring them decomposed), so that a
        // name is compared with the stored one as the user reads it.
        r.grade = row.grade.trimmed().normalized(QString::NormalizationForm_C);
        r.newName = row.name.trimmed().normalized(QString::NormalizationForm_C);
        r.level = judgeLevel(row, r.reason);
        if (r.level == 0)
            continue;
        if (!r.grade.isEmpty()) {
            // Waits for the second pass, when levelsInFile holds every level row of the file that
            // was accepted.
            pending[i] = true;
            continue;
        }
        // A row without a grade code is a level row and carries no name; with a name it is taken
        // for a grade that lacks its code.
        if (!r.newName.isEmpty()) {
            r.reason = QStringLiteral("Falta el código del grado");
            continue;
        }
        r.newName.clear();
        const QString key = QString::number(r.level) + u'|';
        if (firstLine.contains(key)) {
            r.reason = QStringLiteral("Repetido en el archivo (fila %1)").arg(firstLine[key]);
            continue;
        }
        // Claimed before the checks below, so a second row for the same level is refused as a
        // repeat even when the first ends up refused.
        firstLine.insert(key, row.line);
        const bool exists = existing.value(r.level).contains(kMinusOne);
        // The stored name of a level's own row is "-1", so that is what a preview must have seen
        // for an existing level.
        if (const QString c = conflictOf(row, exists, kMinusOne); !c.isEmpty()) {
            r.reason = c;
            continue;
        }
        // The right is needed only to add: a level already there is Unchanged for a user without
        // it.
        if (!exists && !rights.insert) {
            r.reason = kNoInsert;
            continue;
        }
        r.verdict = exists ? LevelImportVerdict::Unchanged : LevelImportVerdict::New;
        levelsInFile.insert(r.level);
    }

    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!pending[i])
            continue;
        const LevelImportRow& row = rows[i];
        LevelImportResult& r = out[i];
        if (const QString bad = judgeGradeTexts(r.grade, r.newName); !bad.isEmpty()) {
            r.reason = bad;
            continue;
        }
        // The exact code counts: "5a" and "5A" of level 2 give the keys "2|5a" and "2|5A", two
        // different grades.
        const QString key = QString::number(r.level) + u'|' + r.grade;
        if (firstLine.contains(key)) {
            r.reason = QStringLiteral("Repetido en el archivo (fila %1)").arg(firstLine[key]);
            continue;
        }
        firstLine.insert(key, row.line);
        // A code of the file that only differs from an earlier one of the level in case or
        // accents is a new grade to the database, and most likely a typing slip.
        const QString foldedKey = QString::number(r.level) + u'|' + foldedText(r.grade);
        // 0 when no earlier row folds the same. The first row's line is the one kept, so later
        // lookalikes all point to it.
        const int alike = foldedLine.value(foldedKey);
        if (alike == 0)
            foldedLine.insert(foldedKey, row.line);
        const QMap<QString, QString> grades = existing.value(r.level);
        const bool levelExists = grades.contains(kMinusOne);
        const bool exists = grades.contains(r.grade);
        const QString old = grades.value(r.grade);
        if (const QString c = conflictOf(row, exists, old); !c.isEmpty()) {
            r.reason = c;
            continue;
        }
        // A grade needs its level: already stored, accepted as a level row of this file, added by
        // an earlier grade, or allowed by createLevels.
        if (!levelExists && !levelsInFile.contains(r.level) && !levelsCreated.contains(r.level) &&
            !createLevels) {
            r.reason =
                QStringLiteral("Grado sin nivel: el nivel %1 no existe en la empresa ni en el "
                               "archivo")
                    .arg(r.level);
            continue;
        }
        if (!exists) {
            if (!rights.insert) {
                r.reason = kNoInsert;
                continue;
            }
            r.verdict = LevelImportVerdict::New;
            r.warning = likenessWarning(grades, r.grade, r.newName);
            // There is one warning per row, and a likeness to a stored grade goes before one
            // within the file.
            if (r.warning.isEmpty() && alike != 0)
                r.warning =
                    QStringLiteral("El código se parece al de la fila %1 del archivo").arg(alike);
            if (!levelExists && !levelsInFile.contains(r.level) &&
                !levelsCreated.contains(r.level)) {
                // Only the first accepted grade of a missing level carries the flag. With two new
                // grades of a missing level 4, the first adds the level's row and the second finds
                // 4 in levelsCreated; without the set that row would be inserted twice.
                r.createsLevel = true;
                levelsCreated.insert(r.level);
            }
            continue;
        }
        r.oldName = old;
        // Tested before the edit right, so a file that changes nothing can be imported without it.
        if (old == r.newName) {
            r.verdict = LevelImportVerdict::Unchanged;
            continue;
        }
        if (!rights.edit) {
            r.reason = kNoEdit;
            continue;
        }
        r.verdict = LevelImportVerdict::Changed;
        // From «Decimo» to «Décimo», for example: the change is still accepted, only pointed out.
        if (foldedText(old) == foldedText(r.newName))
            r.warning = QStringLiteral("Solo cambian tildes, mayúsculas o espacios");
    }
    return out;
}

namespace {

// Missing, null and unassigned values all read as empty text, so the judging code has a single
// case for an absent field.
QString text(const QVariant& v)
{
    if (!v.isValid() || v.isNull() || transport::isUnassigned(v))
        return {};
    return v.toString();
}

QList<LevelImportRow> rowsOf(const QVariant& value)
{
    const QVariantList list = value.toList();
    // Tested before the rows are built, so an oversized list is turned away early.
    if (list.size() > kMaxImportRows)
        throw EInvalidOperation(
            QStringLiteral("El archivo tiene demasiadas filas: %1 (máximo %2 por importación)")
                .arg(list.size())
                .arg(kMaxImportRows));
    QList<LevelImportRow> rows;
    rows.reserve(list.size());
    for (const QVariant& v : list) {
        // Anything but a list is an empty row (a text would convert to its characters).
        const QVariantList f = v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
        LevelImportRow r;
        r.line = f.value(0).toInt();
        r.level = text(f.value(1));
        r.grade = text(f.value(2));
        r.name = text(f.value(3));
        r.levelName = text(f.value(4));
        const QVariant seen = f.value(5);
        if (seen.typeId() == QMetaType::QVariantList) {
            const QVariantList s = seen.toList();
            r.hasSeen = true;
            r.seenExists = s.value(0).toBool();
            r.seenName = text(s.value(1));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// The company's rows as the server has them: their names for the judgement, and every column
// (in the table's order) of each, for the entries of the rows an apply renames. An apply locks
// them on PostgreSQL until it commits, so that what it judged is what it changes.
struct CompanyRows
{
    // Level, then grade code, then name. A "-1" among a level's grade codes shows that the level
    // itself exists.
    LevelRows names;
    QHash<QString, QVariantList> full; // "level|grade" -> the row
};

// The key of CompanyRows::full, such as "2|5A". Reading and writing both build it here, so that a
// lookup meets the stored row.
QString rowKey(int level, const QString& grade)
{
    return QString::number(level) + u'|' + grade;
}

CompanyRows readCompanyRows(SqlConnection& c, const TableDef& t, int company, bool lock)
{
    // The select lists the columns as t.columns does, so value i of each stored row is column i of
    // the table. setColumn relies on that order.
    QStringList names;
    for (const ColumnDef& col : t.columns)
        names << col.name;
    QString sql = QStringLiteral("SELECT %1 FROM BE_NIVES WHERE COD_EMPR = :E")
                      .arg(names.join(QStringLiteral(", ")));
    if (lock && dialectOf(c) == Dialect::Postgres)
        sql += QStringLiteral(" FOR UPDATE");
    const transport::DataPacket p =
        c.queryAll(sql, {{QStringLiteral("E"), FieldType::SmallInt, company}});
    const auto at = [&](const char* column) { return int(names.indexOf(QLatin1String(column))); };
    const int level = at("COD_NIVE"), grade = at("COD_GRAE"), name = at("NOM_GRAE");
    CompanyRows rows;
    for (qsizetype i = 0; i < p.rowCount(); ++i) {
        const int l = p.value(i, level).toInt();
        const QString g = p.value(i, grade).toString();
        rows.names[l].insert(g, p.value(i, name).toString());
        QVariantList row;
        row.reserve(t.columns.size());
        for (int c2 = 0; c2 < t.columns.size(); ++c2)
            row << p.value(i, c2);
        rows.full.insert(rowKey(l, g), row);
    }
    return rows;
}

// The row must already hold one value per column of t. A column name the table lacks changes
// nothing.
void setColumn(const TableDef& t, QVariantList& row, const char* column, const QVariant& v)
{
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].name == QLatin1String(column))
            row[i] = v;
}

// These codes go back to the client in the verdicts. The switch has no default, so a compiler can
// warn when a new verdict is not handled; Refused ends at "R".
const char* verdictCode(LevelImportVerdict v)
{
    switch (v) {
    case LevelImportVerdict::New:
        return "N";
    case LevelImportVerdict::Changed:
        return "C";
    case LevelImportVerdict::Unchanged:
        return "U";
    case LevelImportVerdict::Refused:
        break;
    }
    return "R";
}

// Counts rows of the table, not of the file: a grade that also creates its level adds 2 to
// `inserted`.
struct Written
{
    int inserted = 0;
    int updated = 0;
};

// Writes the accepted rows and their entries in GN_LOGBO: an edit entry per changed grade, as
// an apply of the grades writes it, and one general entry that lists the rows the import added
// (the server logs no entry of an added row otherwise, so this one is the trace of the import);
// and the import as one operation of the structured change log. Everything goes to the
// database as one batch (on PostgreSQL, one round trip).
Written writeAccepted(RemoteCallContext& context, const TableDef& t, const CompanyRows& rows,
                      const QList<LevelImportResult>& results, const QString& fileName,
                      const QDateTime& when)
{
    SqlConnection& c = context.connection;
    const AuditedTable* audited = findAuditedTable(t.name);
    const QString provider = QStringLiteral("DtsPBeDNive");
    const transport::Param company{QStringLiteral("E"), FieldType::SmallInt, context.company};
    const transport::Param user{QStringLiteral("U"), FieldType::String, context.user};
    // One instant serves the whole import, so its rows, log entries and change records carry the
    // same time.
    const transport::Param hour{QStringLiteral("H"), FieldType::DateTime, when};
    ChangeRecorder changes(QString::fromUtf16(change_kind::kImport), context.user, t.name);
    changes.setOrigin(context.addresses, context.machine);
    changes.setCompany(context.company);
    QList<SqlStatement> batch;
    QList<qsizetype> updates; // the renames in the batch: each must meet its row
    QStringList added;
    Written w;
    // Shared by the entry of each rename and the closing general one, which differ only in their
    // text.
    const auto entry = [&](const QString& text) {
        AuditEntry e;
        e.kind = QStringLiteral("E");
        e.user = context.user;
        e.when = when;
        e.table = t.name;
        e.addresses = context.addresses;
        e.machine = context.machine;
        e.company = context.company;
        e.employee = 0.0;
        e.text = text;
        return insertEntryStatement(e);
    };

    // Records an added row three times: as the INSERT, as the row for the change log and as a line
    // of the general entry. A column added to the INSERT must be set in `after` too, or the change
    // log would differ from the table.
    const auto insert = [&](int level, const QString& grade, const QString& name) {
        batch.push_back({QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, "
                                        "COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE) VALUES (:U, :H, "
                                        "'A', :E, :N, :G, :M)"),
                         {user,
                          hour,
                          company,
                          {QStringLiteral("N"), FieldType::Integer, level},
                          {QStringLiteral("G"), FieldType::String, grade},
                          {QStringLiteral("M"), FieldType::String, name}}});
        // Columns the INSERT leaves out stay as invalid values. The empty list passed to
        // changes.add stands for the row before, as there was none.
        QVariantList after(t.columns.size());
        setColumn(t, after, "ACT_USUA", context.user);
        setColumn(t, after, "ACT_HORA", when);
        setColumn(t, after, "ACT_ESTA", QStringLiteral("A"));
        setColumn(t, after, "COD_EMPR", context.company);
        setColumn(t, after, "COD_NIVE", level);
        setColumn(t, after, "COD_GRAE", grade);
        setColumn(t, after, "NOM_GRAE", name);
        changes.add(t, {}, after);
        added << QStringLiteral("%1 = %2, %3 = %4, %5 = %6")
                     .arg(audited->label(provider, QStringLiteral("COD_NIVE")))
                     .arg(level)
                     .arg(audited->label(provider, QStringLiteral("COD_GRAE")), grade,
                          audited->label(provider, QStringLiteral("NOM_GRAE")), name);
        ++w.inserted;
    };

    for (const LevelImportResult& r : results) {
        // The level's row goes into the batch ahead of its grade. With createsLevel one result
        // yields both: this adds the "-1" row and the next test adds the grade.
        if (r.createsLevel || (r.verdict == LevelImportVerdict::New && r.grade.isEmpty()))
            insert(r.level, kMinusOne, kMinusOne);
        if (r.verdict == LevelImportVerdict::New && !r.grade.isEmpty())
            insert(r.level, r.grade, r.newName);
        if (r.verdict != LevelImportVerdict::Changed)
            continue;
        // Comes from the same read the verdicts were judged on, so the row of a Changed grade is
        // found in it.
        const QVariantList before = rows.full.value(rowKey(r.level, r.grade));
        // The index the UPDATE is about to get, kept to look up its count after the batch. Each
        // rename adds two statements, so two renames alone have their updates at 0 and 2 and their
        // entries at 1 and 3.
        updates.push_back(batch.size());
        // With the old name in the WHERE, an update misses its row instead of overwriting a name
        // that another session set after the read.
        batch.push_back(
            {QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = :M, ACT_USUA = :U, ACT_HORA = :H, "
                            "ACT_ESTA = 'M' WHERE COD_EMPR = :E AND COD_NIVE = :N AND COD_GRAE = "
                            ":G AND NOM_GRAE = :O"),
             {{QStringLiteral("M"), FieldType::String, r.newName},
              user,
              hour,
              company,
              {QStringLiteral("N"), FieldType::Integer, r.level},
              {QStringLiteral("G"), FieldType::String, r.grade},
              {QStringLiteral("O"), FieldType::String, r.oldName}}});
        // Starts as a copy, so that the columns the UPDATE does not touch are equal before and
        // after.
        QVariantList after = before;
        setColumn(t, after, "NOM_GRAE", r.newName);
        setColumn(t, after, "ACT_USUA", context.user);
        setColumn(t, after, "ACT_HORA", when);
        setColumn(t, after, "ACT_ESTA", QStringLiteral("M"));
        batch.push_back(
            entry(editDescription(*audited, provider, t, before, after, context.dateFormat)));
        changes.add(t, before, after);
        ++w.updated;
    }
    // With no row added or renamed there is nothing to trace, so not even the general entry is
    // written.
    if (changes.isEmpty())
        return w;

    // Built only now because it needs the final counts and the list of added rows.
    QString text =
        QStringLiteral("Importación de niveles y grados desde %1: %2 nuevos, %3 cambiados\r\n")
            .arg(fileName.isEmpty() ? QStringLiteral("(sin nombre)") : fileName.left(200))
            .arg(w.inserted)
            .arg(w.updated);
    for (const QString& line : added)
        text += QStringLiteral("Nuevo: ") + line + QStringLiteral("\r\n");
    batch.push_back(entry(text));
    batch += changes.statements(dialectOf(c), when);

    // An exception from here on leaves importaNiveles before its commit, so no part of the import
    // is committed.
    const BatchOutcome done = c.execBatch(batch, false);
    if (done.failedAt >= 0)
        throw EDatabaseError(done.error);
    // A rename that met no row: another session changed it after this one read it (SQLite; on
    // PostgreSQL the rows read are locked).
    for (qsizetype i : updates)
        if (done.affected.value(i) != 1)
            throw EDatabaseError(QStringLiteral("Otro usuario cambió los grados mientras se "
                                                "importaban; vuelva a revisar el archivo"));
    return w;
}

} // namespace

QVariantList importaNiveles(RemoteCallContext& context, const QVariantList& inputs)
{
    // Inputs go by position: mode, whether missing levels may be created, file name, rows. The
    // mode is trimmed and upper-cased, so "a" applies just as "A" does.
    const QString mode = text(inputs.value(0)).trimmed().toUpper();
    if (mode != u"V" && mode != u"A")
        throw EInvalidOperation(
            QStringLiteral("ImportaNiveles: modo desconocido %1 (V vista previa, A aplicar)")
                .arg(quoted(mode.left(20))));
    // The company comes from the session's context, not from the file, and must be among the
    // context's companies, since every read and write below uses it.
    if (context.company <= 0 || !context.companies.contains(context.company))
        throw EInvalidOperation(QStringLiteral("No ha seleccionado una empresa"));
    const bool createLevels = inputs.value(1).toBool();
    const QString fileName = text(inputs.value(2));
    const QList<LevelImportRow> rows = rowsOf(inputs.value(3));

    const TableDef& table = *findTable(QStringLiteral("BE_NIVES"));
    QList<LevelImportResult> results;
    Written written;
    if (mode == u"V") {
        // Reads without a lock, so the verdicts may be out of date by the time the user applies
        // them; the seen values sent back with the rows reveal that.
        results = judgeLevelImport(
            rows, readCompanyRows(context.connection, table, context.company, false).names,
            context.rights, createLevels);
    } else {
        // Opened before the read, because row locks last only as long as their transaction and the
        // verdicts must still hold at the commit.
        Transaction t(context.connection);
        const CompanyRows now = readCompanyRows(context.connection, table, context.company, true);
        results = judgeLevelImport(rows, now.names, context.rights, createLevels);
        // Refused rows do not stop the others: the New and Changed ones are written all the same.
        written =
            writeAccepted(context, table, now, results, fileName, QDateTime::currentDateTime());
        t.commit();
    }

    // One entry per input row, in input order. The client receives the fields by position, so a
    // new one belongs at the end.
    QVariantList verdicts;
    verdicts.reserve(results.size());
    for (const LevelImportResult& r : results)
        verdicts.push_back(QVariantList{r.line, QString::fromLatin1(verdictCode(r.verdict)),
                                        r.reason, r.warning, r.level, r.grade, r.oldName, r.newName,
                                        r.createsLevel});
    // Both counts are 0 for a preview.
    return {written.inserted, written.updated, verdicts};
}

} // namespace orv::appserver
