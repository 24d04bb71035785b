#include "suite/QOpError.h"

#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orv::suite {

namespace {

QString className(const std::exception& error)
{
    if (auto* e = dynamic_cast<const orv::Exception*>(&error))
        return QString::fromLatin1(e->className());
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get())
                               : QString::fromLatin1(typeid(error).name());
}

QString messageOf(const std::exception& error)
{
    if (auto* e = dynamic_cast<const orv::Exception*>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

// The technical side of an error of the hierarchy: engine texts, statements, addresses.
QString detailsOf(const std::exception& error)
{
    if (auto* e = dynamic_cast<const orv::Exception*>(&error))
        return e->details();
    return {};
}

QString stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Appends one line; the folder is made when missing. Errors of the log itself are dropped: the
// user must see the error box whatever the disk does.
void appendToErrorLog(const QString& line)
{
    const QString path = errorLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(line.toUtf8() + '\n');
}

QString categoryMeaning(const QString& category)
{
    if (category == QLatin1String("R"))
        return QStringLiteral("recursos");
    if (category == QLatin1String("D"))
        return QStringLiteral("base de datos");
    if (category == QLatin1String("C"))
        return QStringLiteral("conversión");
    if (category == QLatin1String("G"))
        return QStringLiteral("ninguno");
    return QStringLiteral("otro");
}

// The clerk reads the message alone; the category and the class of the error are for whoever
// supports the program and wait in the details (and the log).
QString errorText(const QString& /*category*/, const std::exception* error)
{
    return error ? messageOf(*error) : QStringLiteral("Error sin descripción.");
}

QString errorDetails(const QString& title, const QString& category, const std::exception* error,
                     const QDateTime& when)
{
    QStringList lines;
    lines << QStringLiteral("Programa: ") + title;
    lines << QStringLiteral("Fecha: ") + stamp(when);
    lines << QStringLiteral("Usuario: ") + platform::HostInfo::logonName();
    lines << QStringLiteral("Equipo: ") + platform::HostInfo::computerName();
    lines << QStringLiteral("Categoría: %1 (%2)").arg(category, categoryMeaning(category));
    if (error)
        lines << QStringLiteral("Clase: ") + className(*error);
    lines << QString();
    lines << (error ? messageOf(*error) : QStringLiteral("Error sin descripción."));
    if (const QString technical = error ? detailsOf(*error) : QString(); !technical.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("Detalle técnico:");
        lines << technical;
    }
    return withoutSecrets(lines.join(QLatin1Char('\n')));
}

QString withoutSecrets(QString text)
{
    static const QRegularExpression address(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s:/@]*:)[^\s@]*@)"));
    // "clave" is also the Spanish for a key: "Violación de clave: ya existe..." names no
    // password, and masking its next word would hide what the support needs to read.
    static const QRegularExpression assignment(
        QStringLiteral(
            R"((?<!\bde\s)\b(password|passwd|pwd|clave|contraseña)(\s*[=:]\s*)("[^"]*"|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    text.replace(address, QStringLiteral("\\1****@"));
    text.replace(assignment, QStringLiteral("\\1\\2****"));
    return text;
}

QString errorLogLine(const QString& title, const QString& category, const std::exception* error,
                     const QDateTime& when)
{
    QString message = error ? messageOf(*error) : QStringLiteral("Error sin descripción.");
    if (const QString technical = error ? detailsOf(*error) : QString(); !technical.isEmpty())
        message += QStringLiteral(" | Detalle técnico: ") + technical;
    message.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    message.replace(QLatin1Char('\n'), QLatin1String(" | "));
    message.replace(QLatin1Char('\r'), QLatin1String(" | "));
    QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                       .arg(stamp(when), platform::HostInfo::logonName(), title, category,
                            error ? className(*error) : QString(), message);
    return withoutSecrets(line);
}

QString errorLogPath()
{
    return platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Logs\\QOpError.log"));
}

} // namespace orv::suite

extern "C" __attribute__((visibility("default"))) void PGnMostrarError(WId, const QString& title,
                                                                       const QString& category,
                                                                       const std::exception* error,
                                                                       int)
{
    const QDateTime now = QDateTime::currentDateTime();
    orv::suite::appendToErrorLog(orv::suite::errorLogLine(title, category, error, now));
    orv::platform::MessageService::messageBox(
        orv::suite::errorText(category, error), title,
        orv::platform::MB_OK | orv::platform::MB_ICONERROR,
        orv::suite::errorDetails(title, category, error, now));
}
