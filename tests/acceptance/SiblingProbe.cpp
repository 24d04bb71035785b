// A stand-in for the suite's graphs and report-manager libraries in the tools-menu tests: it
// records each call with its arguments, which the test reads back through SiblingCalls().

#include "data/PDCOMConnection.h"

#include <QString>
#include <QStringList>

namespace {

QStringList& calls()
{
    static QStringList list;
    return list;
}

} // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT const QStringList* SiblingCalls()
{
    return &calls();
}

PROBE_EXPORT void FGenerarGrafica(quintptr, orv::data::PDCOMConnection* server, void* dataset,
                                  const QString& programa, const QString& usuario)
{
    calls() << QStringLiteral("FGenerarGrafica %1 %2 %3 %4")
                   .arg(server ? "conexion" : "sin-conexion", dataset ? "datos" : "sin-datos",
                        programa, usuario);
}

PROBE_EXPORT void FEditarGraficaDinamica(quintptr, orv::data::PDCOMConnection*,
                                         const QString& programa)
{
    calls() << QStringLiteral("FEditarGraficaDinamica ") + programa;
}

PROBE_EXPORT void FAbrirGraficaDinamica(quintptr, orv::data::PDCOMConnection*, qint16 grafica,
                                        const QString& programa, void*)
{
    calls() << QStringLiteral("FAbrirGraficaDinamica %1 %2").arg(grafica).arg(programa);
}

PROBE_EXPORT void MostrarPantalla()
{
    calls() << QStringLiteral("MostrarPantalla");
}
