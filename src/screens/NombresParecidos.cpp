/*
 * Looks for another grade of the same level whose name becomes the same once normalised, and asks
 * the user before such a grade is saved. comprobarNombreGrado() takes the row being inserted or
 * edited and hands its level, code and name to buscarNombreParecido(), which scans the loaded rows
 * and turns to the server only when none of them matches. A result with an empty codigo means that
 * nothing was found, and the save then goes on without a question.
 */
#include "screens/NombresParecidos.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "platform/NameKey.h"

namespace orv::screens {

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

NombreParecido buscarNombreParecido(const data::PClientDataSet& grades, int level,
                                    const QString& code, const QString& name)
{
    // A name that normalises to nothing is not compared, because two such names would otherwise
    // count as alike.
    const QString key = platform::nameComparisonKey(name);
    if (key.isEmpty())
        return {};
    const auto parecido = [&](const QString& otro, const QString& nombre) {
        return NombreParecido{otro, nombre, nombre.trimmed() == name.trimmed()};
    };
    // The rows the screen holds first: they include what the user changed and has not saved.
    const data::Field* n = grades.findField(QStringLiteral("COD_NIVE"));
    const data::Field* g = grades.findField(QStringLiteral("COD_GRAE"));
    const data::Field* nom = grades.findField(QStringLiteral("NOM_GRAE"));
    if (grades.active() && n && g && nom)
        for (int row = 0; row < grades.recordCount(); ++row) {
            // recNo() counts from 1 and row from 0: with recNo() at 3, row 2 is the current one
            // and is left out, so that it cannot match itself.
            if (row == grades.recNo() - 1 || grades.valueAt(row, n).toInt() != level)
                continue;
            const QString otro = grades.valueAt(row, g).toString().trimmed();
            const QString nombre = grades.valueAt(row, nom).toString();
            if (otro != code.trimmed() && platform::nameComparisonKey(nombre) == key)
                return parecido(otro, nombre);
        }
    data::PDCOMConnection* servidor = grades.remoteServer();
    if (!servidor || !servidor->connected())
        return {};
    QVariant salida;
    if (servidor->Generic({QStringLiteral("NombreParecido"), level, code, name}, salida) != 0)
        return {}; // the server's rows could not be compared: nothing to warn of
    const QVariantList v = salida.toList();
    // The code is read from position 1 and the name from position 2, so a shorter answer counts as
    // no match.
    if (v.size() < 3)
        return {};
    return parecido(v[1].toString(), v[2].toString());
}

QString textoNombreParecido(const QString& name, const NombreParecido& existing)
{
    const QString grado = u("%1 «%2»").arg(existing.codigo, existing.nombre.trimmed());
    // The two-argument arg() replaces both marks in one pass, so a "%2" typed in the name stays as
    // typed.
    const QString aviso =
        existing.igual
            ? u("Ya existe el grado %1 en este nivel con el mismo nombre.").arg(grado)
            : u("El nombre «%1» solo se diferencia en tildes, mayúsculas o espacios del grado "
                "%2 que ya existe en este nivel.")
                  .arg(name.trimmed(), grado);
    return aviso + u("\n\n¿Desea guardarlo de todas formas? Responda No para volver y "
                     "corregirlo.");
}

void comprobarNombreGrado(data::PClientDataSet& grades)
{
    const data::DataSetState state = grades.state();
    if (state != data::DataSetState::Insert && state != data::DataSetState::Edit)
        return;
    data::Field* nombre = grades.fieldByName(QStringLiteral("NOM_GRAE"));
    // The comparison with the old value is exact, so a change of case or of one accent already
    // makes the name new and has it checked.
    const QString name = nombre->asString();
    // Only a new name is checked: a grade saved for another change keeps the name it had.
    if (state == data::DataSetState::Edit && nombre->oldValue().toString() == name)
        return;
    const NombreParecido existing = buscarNombreParecido(
        grades, int(grades.fieldByName(QStringLiteral("COD_NIVE"))->asInteger()),
        grades.fieldByName(QStringLiteral("COD_GRAE"))->asString(), name);
    if (existing.codigo.isEmpty())
        return;
    const int respuesta = platform::MessageService::messageBox(
        textoNombreParecido(name, existing), platform::Application::instance().title(),
        platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
    // An answer other than Yes counts as No. The exception has to leave this function before the
    // row is posted, so call it ahead of the save.
    if (respuesta != platform::IDYES)
        throw EAbort();
}

} // namespace orv::screens
