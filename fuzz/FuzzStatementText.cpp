// The analysis and splices of statement texts: the server's (kind, target table, the group
// DELETE form, date literals, schema names, the write target's qualification, named
// parameters for PostgreSQL) and the master form's (main-table alias, group delete
// statements, the initial filter, comma texts).
#include "FuzzInput.h"
#include "appserver/DateLiterals.h"
#include "appserver/SqliteIsolation.h"
#include "appserver/StatementText.h"
#include "appserver/postgres/PgParamRewriter.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orv;
    const QString t = fuzz::text(data, size);
    try {
        (void)appserver::classifyStatement(t);
        (void)appserver::targetTable(t);
        (void)appserver::withDeleteFrom(t);
        (void)appserver::normalizeDateLiterals(t, QStringLiteral("dd/mm/yyyy"));
        (void)appserver::schemaQualifier(t);
        const appserver::QualifiedWrite w = appserver::qualifyWriteTarget(t);
        if (!w.table.isEmpty() && !w.sql.contains(QLatin1String("main.")))
            __builtin_trap(); // a qualified write always names the schema
        (void)appserver::rewriteNamedParams(t);
        (void)appserver::withoutTrailingSemicolons(t);
        (void)forms::maestro::aliasTablaPrincipal(t, QStringLiteral("BE_NIVES"));
        (void)forms::maestro::generarSqlBorrado(t);
        (void)forms::maestro::reconstruirFiltroInicial(t, QStringLiteral("A."));
        (void)forms::maestro::leerCommaText(t);
    } catch (const Exception&) {
    }
    return 0;
}
