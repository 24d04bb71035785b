#pragma once

#include <QString>
#include <QStringList>

namespace orv::data {
class Field;
}

namespace orv::notes {

/// The statements of the notes store and the pure helpers around them. Every selection
/// compares upper-cased columns with upper-cased arguments by LIKE, so the arguments act as
/// patterns ("_" and "%" match other values); the arguments are always bound, never written
/// into the text.
namespace sql {

/// The 24 columns of GN_NOTAS, in order.
QString columnasNotas();
/// The notes of a place: record-level when `recordLevel` (parameters PST_FOR_NOTA,
/// PST_USU_NOTA, PST_CAM_NOTA, PST_CON_CAMP, PST_TIP_ALER), else form-level (PST_FOR_NOTA,
/// PST_USU_NOTA, PST_TIP_ALER).
QString lista(bool recordLevel);
/// The count of the same rows ("EXISTE"; parameters P_FOR_NOTA, P_USU_NOTA and, record-level,
/// P_CAM_NOTA, P_CON_CAMP).
QString cuenta(bool recordLevel);
/// One note by form pattern, user pattern and number (P_FOR_NOTA, P_USU_NOTA, P_RMT_NOTA).
QString notaUnica();
/// One note by exact upper-cased form name and number (FOR_NOTA, RMT_NOTA).
QString notaPorNumero();
/// The files of a note (PST_FOR_NOTA, PIN_RMT_NOTA).
QString archivos();
/// The mail details of a note (FOR_NOTA, RMT_NOTA).
QString detallesCorreo();
/// The users of the alternate-user list.
QString usuarios();
/// The employee check (P_COD_EMPL).
QString validarEmpleado();
/// The alternate user's mailbox (P_COD_USUA).
QString destinatario();

} // namespace sql

/// The key text of a record: the field's value as text by its type (integers in decimal,
/// floating-point and date-time as the locale's text, strings unchanged, anything else empty).
QString textoClave(const data::Field& field);

/// The file name of a stored path, without its folder ('/' or '\' separators).
QString nombreArchivo(const QString& path);

/// What the mail of a note says, and the body built from it.
struct ContenidoCorreo
{
    QString fechaAlerta; // empty: no alert date
    QString prioridad;   // the priority's name; empty: none selected
    QStringList lineas;  // the five note lines; null (empty) ones are left out
    QString texto;       // the free text; empty: none
    struct Archivo
    {
        QString ruta;
        QString descripcion;
    };
    QList<Archivo> archivos;
};
/// The mail body: the note's text split into lines, each ended by CR LF, then a CR and, per
/// file, CR "Archivo: " name CR description.
QString cuerpoCorreo(const ContenidoCorreo& c);

} // namespace orv::notes
