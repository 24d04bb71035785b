#include "platform/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

namespace orv::platform {

bool installToolkitTranslations(QCoreApplication& app)
{
    // Once per application: the host and the module it loads both ask for them.
    static const char* const kInstaladas = "orvToolkitTranslations";
    if (app.property(kInstaladas).toBool())
        return true;
    // The user interface is Spanish whatever the workstation's language, so the toolkit's texts
    // follow it rather than the system locale. Owned by the application: it lives as long as
    // the texts it translates.
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    app.setProperty(kInstaladas, true);
    return true;
}

} // namespace orv::platform
