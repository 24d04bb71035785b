#pragma once

#include "appserver/RemoteFunctions.h"
#include "appserver/StudiesTable.h"

#include <memory>

namespace orv::appserver {

/// The remote functions over the employees' studies of the levels and grades:
///  - "EstudiosPorNivel": ([company]) -> (level, grade, grade name, studies, ...) for every row
///    of BE_NIVES of the company (the session's current one when none is given; one of the
///    session's companies), in level and grade order. A grade counts its own studies, a level
///    every study of the level. Needs the query right.
///  - "TrasladarEstudios": (company, level, grade, target company, target level, target grade
///    [, reason]) -> (studies moved, rows deleted): moves the studies of a level (grade "-1", a
///    level without grades) or of a grade to another level or grade of the same company and deletes
///    the level or grade, in one transaction, with the audit entries of every moved study and
///    of the deleted row and one operation of the change log (kind "T") that holds them all. Needs
///    the rights to delete and to modify; the target must exist when the move runs, or nothing
///    changes.
///
///     RemoteFunctionRegistry r = RemoteFunctionRegistry::standard();
///     addStudiesFunctions(r, std::make_shared<StudiesTable>(StudiesTable::resolve(c, names)));
void addStudiesFunctions(RemoteFunctionRegistry& registry,
                         std::shared_ptr<const StudiesTable> studies);

} // namespace orv::appserver
