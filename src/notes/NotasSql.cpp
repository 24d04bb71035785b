/*
 * Builds the SQL of the notes store and turns field values, paths and notes into plain text. The
 * selections of notes share one column list, and the place queries choose between a record and a
 * whole form through a flag. The statements hold named parameters, so the caller binds the values
 * before it opens a data set. The mail body is put together from a filled structure and cuts
 * stored paths down to file names on the way. Nothing here talks to the server or changes shared
 * state.
 */
#include "notes/NotasSql.h"

#include "data/Field.h"

#include <QRegularExpression>

namespace orv::notes {

namespace sql {

// The names and their order match kNotas, the field table of the notes form, so a change here goes
// with a change there.
QString columnasNotas()
{
    return QStringLiteral("FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, "
                          "CUM_ALER, TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, "
                          "DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, "
                          "ACT_USUA, ACT_HORA, ACT_ESTA");
}

// The first branch finds the user's own notes, the second those of the given TIP_ALER whoever
// wrote them. AND binds tighter than OR, but the parentheses keep the two branches apart under the
// one WHERE.
QString lista(bool recordLevel)
{
    const QString base =
        QStringLiteral(" SELECT ") + columnasNotas() + QStringLiteral(" FROM GN_NOTAS WHERE ");
    // The order of the numbers keeps the list stable between openings and databases.
    if (recordLevel)
        return base +
               QStringLiteral(
                   "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA "
                   "AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP) "
                   "OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "
                   "AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP) "
                   "ORDER BY RMT_NOTA");
    // A form-level note is one without a field name, so notes tied to a record stay out. UPPER of
    // a null is null, which makes both null tests equal.
    return base + QStringLiteral(
                      "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA "
                      "AND CAM_NOTA IS NULL) "
                      "OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "
                      "AND UPPER(CAM_NOTA) IS NULL) "
                      "ORDER BY RMT_NOTA");
}

// The 'G' is written into the text here, so the caller binds no alert type. COUNT gives one row
// even when nothing matches, with EXISTE at 0.
QString cuenta(bool recordLevel)
{
    const QString base = QStringLiteral(" SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE ");
    if (recordLevel)
        return base + QStringLiteral(
                          "(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA "
                          "AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE "
                          ":P_CON_CAMP) "
                          "OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "
                          "AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE "
                          ":P_CON_CAMP) ");
    return base +
           QStringLiteral("(UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE :P_USU_NOTA "
                          "AND CAM_NOTA IS NULL) "
                          "OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "
                          "AND CAM_NOTA IS NULL) ");
}

// There is no branch for shared notes: a note of another user is found only if its USU_NOTA fits
// the pattern.
QString notaUnica()
{
    return QStringLiteral(" SELECT ") + columnasNotas() +
           QStringLiteral(" FROM GN_NOTAS WHERE UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND "
                          "UPPER(USU_NOTA) LIKE :P_USU_NOTA AND RMT_NOTA = :P_RMT_NOTA ");
}

// No condition on the user, so the note is found whoever wrote it.
QString notaPorNumero()
{
    return QStringLiteral(" SELECT ") + columnasNotas() +
           QStringLiteral(
               " FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA ");
}

// RTRIM drops padding of the stored name; the caller trims and upper-cases its argument to match.
// The text has no lower-case literal, so the form can upper-case the whole statement.
QString archivos()
{
    return QStringLiteral(" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
                          "DES_FILE FROM GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "
                          "AND RMT_NOTA = :PIN_RMT_NOTA ");
}

QString detallesCorreo()
{
    return QStringLiteral(" SELECT  * FROM GN_CONOT  WHERE  FOR_NOTA  = :FOR_NOTA  AND      "
                          "RMT_NOTA = :RMT_NOTA ");
}

QString usuarios()
{
    return QStringLiteral("select cod_usua,nom_usua from gn_usuar");
}

// The join gives one row per matching nm_contr row, and none for an employee without one.
QString validarEmpleado()
{
    return QStringLiteral(" select   a.cod_empr,a.cod_empl,a.nom_empl,a.ape_empl,ind_acti  from  "
                          "    bi_emple a , nm_contr b  where   a.cod_empr =  b.cod_empr  and    "
                          "   a.cod_empl =  b.cod_empl  and       a.cod_empl = :P_COD_EMPL ");
}

QString destinatario()
{
    return QStringLiteral(" select usu_mbox  from gn_usuar  where (cod_usua = :P_COD_USUA) ");
}

} // namespace sql

QString textoClave(const data::Field& field)
{
    using transport::FieldType;
    // QString::number ignores the locale, so 1250 gives "1250" without a group separator.
    switch (field.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QString::number(field.asInteger());
    case FieldType::Float:
    case FieldType::DateTime:
    case FieldType::String:
    case FieldType::WideString:
        return field.asString();
    default:
        return {};
    }
}

QString nombreArchivo(const QString& path)
{
    // lastIndexOf gives -1 when the separator is absent, so a bare name is kept whole. In
    // "C:\docs\a.pdf" the last backslash is at 7 and the name starts at 8: "a.pdf".
    const qsizetype corte =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(corte + 1);
}

QString cuerpoCorreo(const ContenidoCorreo& c)
{
    const QString cr = QStringLiteral("\r");
    QString texto;
    if (!c.fechaAlerta.isEmpty())
        texto += cr + QStringLiteral("Fecha: ") + c.fechaAlerta;
    if (!c.prioridad.isEmpty())
        texto += cr + QStringLiteral("Prioridad: ") + c.prioridad;
    // Added even without date and priority: with a single line "Hola" the text is CR CR "1: Hola",
    // which makes two empty lines before it.
    texto += cr;
    // The number is the line's position, not a running count: "a", "", "c" give "1: a" and "3: c".
    for (int i = 0; i < c.lineas.size() && i < 5; ++i)
        if (!c.lineas.at(i).isEmpty())
            texto += cr + QString::number(i + 1) + QStringLiteral(": ") + c.lineas.at(i);
    if (!c.texto.isEmpty())
        texto += cr + QStringLiteral("Texto: ") + cr + c.texto;

    // The text becomes lines the way a string list takes a text: CR LF, CR or LF ends a line,
    // and a final break adds no empty line.
    static const QRegularExpression saltos(QStringLiteral("\r\n|\r|\n"));
    // CR LF stands first in the pattern, or it would count as two breaks and add an empty line.
    QStringList lineas = texto.split(saltos);
    if (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    QString cuerpo;
    for (const QString& l : lineas)
        cuerpo += l + QStringLiteral("\r\n");
    // The files are added after the split, so their breaks stay single CRs.
    cuerpo += cr;
    for (const ContenidoCorreo::Archivo& a : c.archivos)
        cuerpo += cr + QStringLiteral("Archivo: ") + nombreArchivo(a.ruta) + cr + a.descripcion;
    return cuerpo;
}

} // namespace orv::notes
