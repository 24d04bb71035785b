#pragma once

#include "appserver/RemoteFunctions.h"
#include "appserver/Rights.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

namespace orv::appserver {

/// One row of a file of levels and grades, as the client sends it: a level row when the grade
/// code is empty, a grade row otherwise. `seen` is what the preview showed of the row on the
/// server (whether it existed and its name then): an apply that finds it otherwise refuses the
/// row instead of overwriting a change made since.
struct LevelImportRow
{
    int line = 0;      // the row's number in the file, for the user
    QString level;     // the level's code as written (may be empty when levelName names it)
    QString grade;     // empty for a level row
    QString name;      // the grade's name
    QString levelName; // optional: the level's name as written
    bool hasSeen = false;
    bool seenExists = false;
    QString seenName;
};

/// What an import does with a row.
enum class LevelImportVerdict
{
    New,
    Changed,
    Unchanged,
    Refused,
};

struct LevelImportResult
{
    int line = 0;
    LevelImportVerdict verdict = LevelImportVerdict::Refused;
    QString reason;  // why a row is refused
    QString warning; // a doubt about an accepted row (a name that only differs in accents ...)
    int level = 0;   // the level's code, once known
    QString grade;   // the grade's code; empty for a level row
    QString oldName; // the name on the server (changed and unchanged rows)
    QString newName; // the name the row brings
    bool createsLevel = false; // a new grade that also adds its missing level
};

/// The rows of one company as they are on the server: level code -> grade code -> name, the
/// level itself under grade "-1".
using LevelRows = QMap<int, QMap<QString, QString>>;

/// The twelve school levels, in code order ("1. Preescolar" is code 1).
const QStringList& schoolLevelNames();

/// A text reduced for comparison: without accents, in lower case, its spaces collapsed.
QString foldedText(const QString& text);

/// Judges every row of a file against the company's rows and the session's rights: new,
/// changed (old name -> new name), unchanged, or refused with its reason (missing or invalid
/// codes, names too long, a row repeated in the file, a grade whose level neither exists nor
/// comes in the file, a right the session lacks, a row changed on the server since its
/// preview). `createLevels` lets a grade add its missing level. A pure function: the remote
/// function reads the rows and writes what this accepts.
QList<LevelImportResult> judgeLevelImport(const QList<LevelImportRow>& rows,
                                          const LevelRows& existing, const Rights& rights,
                                          bool createLevels);

/// The remote function "ImportaNiveles" of the levels screen:
///   (mode "V" preview or "A" apply, create missing levels, file name, rows) ->
///   (rows inserted, rows changed, verdicts).
/// Each row is (line, level code, grade code, grade name, level name[, (existed, name)]); each
/// verdict is (line, "N"/"C"/"U"/"R", reason, warning, level, grade, old name, new name,
/// creates level). A preview writes nothing. An apply judges the rows again on the server and
/// writes the accepted ones and their audit entries in one transaction, in the session's
/// company.
QVariantList importaNiveles(RemoteCallContext& context, const QVariantList& inputs);

/// Rows one import takes at most.
inline constexpr int kMaxImportRows = 20000;

} // namespace orv::appserver
