#include "suite/QOpError.h"

#include "platform/Exceptions.h"
#include "platform/MessageService.h"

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

} // namespace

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

QString errorText(const QString& category, const std::exception* error)
{
    const QString message = error ? messageOf(*error) : QStringLiteral("Error sin descripción.");
    QString text =
        message + QStringLiteral("\n\nCategoría: %1 (%2)").arg(category, categoryMeaning(category));
    if (error)
        text += QStringLiteral("\nClase: ") + className(*error);
    return text;
}

} // namespace orv::suite

extern "C" __attribute__((visibility("default"))) void PGnMostrarError(WId, const QString& title,
                                                                       const QString& category,
                                                                       const std::exception* error,
                                                                       int)
{
    orv::platform::MessageService::messageBox(orv::suite::errorText(category, error), title,
                                              orv::platform::MB_OK | orv::platform::MB_ICONERROR);
}
