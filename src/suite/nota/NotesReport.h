#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orv::reports::engine {
class Report;
}

namespace orv::suite::nota {

/// What the notes report prints of one note (a GN_NOTAS row).
struct NotaImpresa
{
    QDate fecha;           // FEC_NOTA
    QString usuario;       // USU_NOTA
    QString tipo;          // TIP_ALER: "G" genérica, "U" usuario
    bool alerta = false;   // ALE_NOTA = "S"
    QDate fechaAlerta;     // FEC_ALER
    QString prioridad;     // PRI_ALER: "0" alta, "1" media, "2" baja
    bool cumplida = false; // CUM_ALER = "S"
    bool correo = false;   // COR_ALER = "S"
    QString usuarioAlterno;
    QStringList lineas; // DES_NOT1 to DES_NOT5 as stored (null lines empty)
    QString texto;      // LIT_NOTA
};

/// The body of a note as the report prints it: the date, author and kind; the alert (date,
/// priority, whether it was met) and the mail recipient when set; the numbered lines that have
/// text; then the free text. Dates in `formatoFecha` (system notation; empty: the session's).
QString textoNota(const NotaImpresa& nota, const QString& formatoFecha);

/// The parameters a notes statement names, with their values: the selections of the notes
/// form compare upper-cased columns with the upper-cased form, user, field and key, and the
/// generic kind "G". Only the parameters the text names (":PST_FOR_NOTA"...) are returned.
QList<QPair<QString, QVariant>> parametrosNotas(const QString& sentencia, const QString& usuario,
                                                const QString& forma, const QString& campo,
                                                const QString& clave);

/// The design of the notes report on the house template: per note (master band over
/// QryGnNotas) its number and topic on a shaded line, then the body of the function
/// DetalleNota(), which grows with the text.
void disenarReporteNotas(reports::engine::Report& report, const QString& subtitulo);

} // namespace orv::suite::nota
