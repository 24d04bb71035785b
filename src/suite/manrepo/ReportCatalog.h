#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv::data {
class PDCOMConnection;
}

namespace orv::suite::manrepo {

/// A program the user may print reports of.
struct Programa
{
    QString codigo, nombre;
};

/// A saved dynamic report (a GN_DREPO row) as the report manager lists it.
struct ReporteGuardado
{
    QString programa;       // FOR_DREP as stored
    QString nombrePrograma; // the program's name (empty when GN_PROGR has none)
    int numero = 0;         // RMT_DREP
    QString nombre;         // NOM_DREP
    bool conDiseno = false; // REP_PLAN is not null
};

/// The programs whose reports the session's user may print, as the server answers them (its
/// remote function "ProgramasUsuario"). Raises the server's error text.
QList<Programa> programasVisibles(data::PDCOMConnection* conexion);

/// The saved reports of those programs (the program code compared without regard to case),
/// ordered by program and number; the designs themselves are not read.
QList<ReporteGuardado> listarReportes(data::PDCOMConnection* conexion,
                                      const QList<Programa>& programas);

/// The stored design of one report; empty when the row is gone or has none.
QByteArray disenoDe(data::PDCOMConnection* conexion, const QString& programa, int numero);

/// Whether a report matches the search text: every word of it appears in the program's code or
/// name, the number or the report's name, without regard to case or accents ("nivel grados"
/// finds "Grados por Nivel"; an empty text matches everything).
bool coincide(const ReporteGuardado& reporte, const QString& busqueda);

} // namespace orv::suite::manrepo
