/*
 * Supplies the queries behind three lists of saved definitions and turns a definition into a menu
 * caption and back. The number travels inside the caption: captionDefinicion writes it and
 * numeroDeCaption reads it again, so both must agree on the ampersand and the blank. Each list is
 * built on first use and then shared by reference.
 */
#include "reports/ToolsMenu.h"

#include "platform/Exceptions.h"

namespace orv::reports::herramientas {

const ListaDefiniciones& listaReportes()
{
    static const ListaDefiniciones l{
        QStringLiteral(" SELECT * FROM GN_DREPO  WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) "),
        QStringLiteral("P_FOR_DREP"), QStringLiteral("RMT_DREP"), QStringLiteral("NOM_DREP")};
    return l;
}

const ListaDefiniciones& listaGraficas()
{
    static const ListaDefiniciones l{
        QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA "),
        QStringLiteral("P_FOR_DGRA"), QStringLiteral("RMT_DGRA"), QStringLiteral("NOM_DGRA")};
    return l;
}

const ListaDefiniciones& listaWord()
{
    static const ListaDefiniciones l{
        QStringLiteral(" SELECT * FROM GN_CWORD  WHERE FOR_CWOR = :P_FOR_CWOR "),
        QStringLiteral("P_FOR_CWOR"), QStringLiteral("RMT_CWOR"), QStringLiteral("NOM_CWOR")};
    return l;
}

QString captionDefinicion(qint64 numero, const QString& nombre)
{
    return QLatin1Char('&') + QString::number(numero) + QLatin1Char(' ') + nombre;
}

int numeroDeCaption(const QString& caption)
{
    QString palabra = caption;
    // A caption that starts with a blank leaves an empty word, which toInt refuses below.
    const qsizetype blanco = palabra.indexOf(QLatin1Char(' '));
    if (blanco >= 0)
        palabra = palabra.left(blanco);
    palabra = palabra.trimmed();
    const qsizetype amp = palabra.indexOf(QLatin1Char('&'));
    // Joins what stands on either side: 1&2 gives 12. A second ampersand stays and makes the
    // conversion fail.
    if (amp >= 0)
        palabra = palabra.left(amp).trimmed() + palabra.mid(amp + 1).trimmed();
    bool ok = false;
    const int numero = palabra.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" no es un valor entero válido.").arg(palabra));
    return numero;
}

} // namespace orv::reports::herramientas
