#pragma once

#include "appserver/RemoteFunctions.h"

#include <QList>
#include <QString>

namespace orv::appserver {

/// One row of BE_NIVES as the comparison between companies sees it: a level is the row whose
/// grade code is "-1" (its name, also "-1", means nothing: the screens show the level's name
/// from the fixed list of school levels by its code), a grade any other row of its level.
struct LevelRow
{
    int level = 0;
    QString grade;
    QString name;

    bool isLevel() const { return grade == QLatin1String("-1"); }
};

/// How a row of one company stands against the other company.
enum class LevelDifference
{
    Same,       // the same code, and for a grade the same name, in both
    OnlySource, // in the source company only
    OnlyTarget, // in the target company only
    OtherName,  // a grade whose code is in both with different names
};

/// One key of either company with its names in each (null where the company lacks it).
struct ComparedLevel
{
    int level = 0;
    QString grade;
    QString sourceName;
    QString targetName;
    LevelDifference difference = LevelDifference::Same;
};

/// The union of both companies' rows, by level and then grade code (the level's own row first),
/// each with how it differs. Names compare exactly: a trailing blank or another case is a
/// different name, as the screen would show it.
///
///     compareLevels({{2, "-1", "-1"}, {2, "01", "Primero"}}, {{2, "-1", "-1"}})
///     // level 2: Same; grade 2/01: OnlySource
QList<ComparedLevel> compareLevels(const QList<LevelRow>& source, const QList<LevelRow>& target);

/// What a copy does with one row of the target company.
enum class CopyAction
{
    Add,       // inserted
    Overwrite, // a grade of the same code with another name, whose name is replaced
    Conflict,  // the same, left as it is (names were not to be overwritten)
    Unchanged, // already there with the same name
};

struct PlannedCopy
{
    CopyAction action = CopyAction::Add;
    int level = 0;
    QString grade;
    QString name;                // the name in the source (what the target gets)
    QString targetName;          // the name in the target before the copy (empty when absent)
    bool broughtByGrade = false; // a level not asked for, added because a grade needs it
};

/// The level-or-grade keys a user selected (level, grade code; "-1" for the level itself).
struct LevelKey
{
    int level = 0;
    QString grade;

    friend bool operator==(const LevelKey&, const LevelKey&) = default;
};

/// What copying the selected rows of `source` into `target` does, in level and grade order:
/// a selected row absent from the target is added, one with the same code and name is left
/// unchanged, a grade with the same code and another name is a conflict, overwritten only when
/// `overwriteNames`; a grade that is written into a target that lacks its level brings the
/// level along. A selected key that `source` lacks raises orv::Exception with the refusal the
/// user reads; so does an empty selection. Keys repeated in the selection count once; codes
/// compare exactly, blanks included.
QList<PlannedCopy> planLevelsCopy(const QList<LevelRow>& source, const QList<LevelRow>& target,
                                  const QList<LevelKey>& selection, bool overwriteNames,
                                  int sourceCompany);

/// Adds the remote functions of the comparison and the copy between companies:
///  - "CompararNivelesEmpresas": (source company, target company) -> one array per key of
///    either company: (COD_NIVE, COD_GRAE, name in the source or null, name in the target or
///    null, difference: "I" same, "O" only in the source, "D" only in the target, "N" another
///    name). Both companies must be linked to the session's user.
///  - "CopiarNivelesEmpresas": (source company, target company, selection as an array of
///    (COD_NIVE, COD_GRAE) arrays, overwrite names, dry run) -> (added, overwritten, conflicts
///    skipped, one array per planned row: (action "A" add, "S" overwrite, "C" conflict skipped,
///    "E" unchanged; COD_NIVE, COD_GRAE, name, name in the target, brought by a grade)). The
///    user must be linked to both companies and hold, in the program, the insert right when
///    rows are added and the edit right when names are overwritten; a dry run answers the same
///    and changes nothing. A run writes every row with its stamps, its GN_LOGBO entries and
///    one operation of the change log (kind "C", the target company) in one transaction, or
///    nothing.
void addCompanyLevelFunctions(RemoteFunctionRegistry& registry);

} // namespace orv::appserver
