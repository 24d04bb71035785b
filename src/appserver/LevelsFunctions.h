#pragma once

#include "appserver/RemoteFunctions.h"

namespace orv::appserver {

/// The remote functions of "changed by others since my last visit" and of the near-duplicate
/// names of the levels screen. Each one works in the session's company (one it is linked to)
/// and, as every function that answers the program's rows, needs the query right:
///  - "RegistraVisita": () -> (the previous visit, null on the first one; this visit). Records,
///    by the server's clock, that the session's user opened the session's program in the
///    session's company (kept in orv_last_visit, one row per user, program and company);
///  - "CambiosDeOtros": (since) -> one array per row of BE_NIVES that another user added,
///    changed or deleted after `since`: (kind, COD_NIVE, COD_GRAE, NOM_GRAE, user, moment),
///    kind "A" added, "M" modified (the row's ACT_ESTA, of a row whose ACT_USUA is another user
///    and ACT_HORA later than `since`) or "D" deleted (from the change log, however the row
///    went), in the order of their moments. Nothing for a null `since` (a first visit);
///  - "NombreParecido": (COD_NIVE, COD_GRAE, NOM_GRAE) -> (COD_GRAE, NOM_GRAE) of another
///    grade of that level whose name differs from the one given only in accents, case or
///    blanks (platform::nameComparisonKey), or nothing when no grade has such a name. The
///    grade's own code is left out, so that a renamed grade is not compared with itself.
void addLevelsFunctions(RemoteFunctionRegistry& registry);

} // namespace orv::appserver
