#include "module/QBeNivesExports.h"

#include "appserver/Server.h"
#include "controls/ReconcileErrorDialog.h"
#include "controls/TOrvaneDBgrid.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "platform/ToolkitTranslations.h"
#include "reports/dynamic/ReportesDinamicos.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "transport/AppServerApi.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <dlfcn.h>

#include <array>
#include <cstdio>

namespace {

using orv::platform::Application;

// The module's objects, owned by the module between load and unload.
struct ModuleState
{
    QPointer<orv::screens::TFrmBeNives> form;
    orv::screens::TDtmBeNives* dtm = nullptr;
    // The application's handlers before the load, given back at unload so that nothing
    // points at a destroyed screen.
    Application::ErrorHandler previousError;
    Application::HintHandler previousHint;
    bool handlersSaved = false;
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

QString fromWide(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// The folder this module was loaded from: the suite libraries it loads by name sit beside it.
QString moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QOpUnLoadDll), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

void prepareProcess()
{
    if (!orv::transport::hasEmbeddedBridge())
        orv::appserver::installEmbeddedBridge();
    orv::controls::installReconcileDialog();
    orv::reports::dynamic::instalarReportesDinamicos();
    orv::controls::TOrvaneDBgrid::setCompanyNumberSource(
        [] { return int(orv::session::session().gSmCodEmpr); });
    const QString folder = moduleFolder();
    if (!folder.isEmpty())
        orv::platform::LibraryLoader::addSearchFolder(folder);
}

// Frees the screen and the data module without the screen's close handling (a screen that did
// not start has no program session to record an exit in), gives the application its handlers
// back and forgets the session.
void discardModule()
{
    ModuleState& s = state();
    if (s.form) {
        for (auto* grid : s.form->findChildren<orv::controls::TOrvaneDBgrid*>())
            grid->setDataSource(nullptr);
        delete s.form.data();
    }
    delete s.dtm;
    s.dtm = nullptr;
    if (s.handlersSaved) {
        Application::instance().setErrorHandler(s.previousError);
        Application::instance().setHintHandler(s.previousHint);
        s.previousError = {};
        s.previousHint = {};
        s.handlersSaved = false;
    }
    orv::controls::TOrvaneDBgrid::setCompanyNumberSource({});
    // The master form library may outlive this module: it must not keep our code.
    orv::forms::TfrmFormaMaestro::setReportesDinamicos({});
    orv::session::session().clear();
}

WId load(WId host, const std::array<QString, 8>& texts)
{
    if (!QApplication::instance()) {
        std::fputs("QBeNives: el programa anfitrión no tiene una aplicación Qt.\n", stderr);
        return 0;
    }
    ModuleState& s = state();
    if (s.form || s.dtm)
        QOpUnLoadDll();
    // A host of the suite that did not load the toolkit's Spanish texts still gets them here:
    // the file dialogs and the boxes of this screen speak Spanish whoever hosts it.
    orv::platform::installToolkitTranslations(*QApplication::instance());

    Application& app = Application::instance();
    app.setOwnerWindowId(host);
    orv::session::TParamSesion& session = orv::session::session();
    // The data module and the screen are made and the screen's start-up runs now, inside the
    // load. A load that fails (no user type in the permission text, no connection, a refused
    // login, ...) leaves no screen: everything made is freed and the error is raised out of the
    // load for the host to show, so that the host never embeds a screen whose buttons cannot
    // work.
    try {
        orv::session::storeLoadTexts(session, texts);
        prepareProcess();
        s.previousError = app.errorHandler();
        s.previousHint = app.hintHandler();
        s.handlersSaved = true;
        s.dtm = new orv::screens::TDtmBeNives();
        s.form = new orv::screens::TFrmBeNives(s.dtm, QWidget::find(host));
        s.form->startUp();
    } catch (...) {
        discardModule();
        throw;
    }
    if (!s.form)
        return 0;
    s.form->show();
    return s.form->winId();
}

QString identityText(int which)
{
    const orv::session::ConnectionIdentity id = orv::session::connectionIdentity();
    switch (which) {
    case 0:
        return id.bridgeClassId;
    case 1:
        return id.bridgeProgId;
    default:
        return id.publicKeyToken;
    }
}

// The W forms hand out pointers to texts that live as long as the module.
const char16_t* wideIdentity(int which, const char16_t** out)
{
    static std::array<QString, 3> texts;
    if (texts[size_t(which)].isEmpty())
        texts[size_t(which)] = identityText(which);
    const auto* p = reinterpret_cast<const char16_t*>(texts[size_t(which)].utf16());
    if (out)
        *out = p;
    return p;
}

} // namespace

WId QOpLoadDll(WId host, const QString& t1, const QString& t2, const QString& t3, const QString& t4,
               const QString& t5, const QString& t6, const QString& t7, const QString& t8)
{
    return load(host, {t1, t2, t3, t4, t5, t6, t7, t8});
}

WId QOpLoadDllW(WId host, const char16_t* t1, const char16_t* t2, const char16_t* t3,
                const char16_t* t4, const char16_t* t5, const char16_t* t6, const char16_t* t7,
                const char16_t* t8)
{
    return load(host, {fromWide(t1), fromWide(t2), fromWide(t3), fromWide(t4), fromWide(t5),
                       fromWide(t6), fromWide(t7), fromWide(t8)});
}

void QOpUnLoadDll()
{
    ModuleState& s = state();
    if (s.form)
        s.form->close(); // its close handling runs (colours, exit recorded on the server)
    // The grids let go of their data sources first, so that no grid follows a dataset while
    // the screen is being taken apart; nothing that outlives the module may keep code of it:
    // the host may dlclose it next.
    discardModule();
}

QWidget* PFormCreate(WId host)
{
    Application::instance().setOwnerWindowId(host);
    return new orv::forms::TfrmFormaMaestro(nullptr);
}

void getServerGuidNet(QString& out)
{
    out = identityText(0);
}
void getServerNameNet(QString& out)
{
    out = identityText(1);
}
void getServerPublicT(QString& out)
{
    out = identityText(2);
}
const char16_t* getServerGuidNetW(const char16_t** out)
{
    return wideIdentity(0, out);
}
const char16_t* getServerNameNetW(const char16_t** out)
{
    return wideIdentity(1, out);
}
const char16_t* getServerPublicTW(const char16_t** out)
{
    return wideIdentity(2, out);
}

void CambiarAltura(int alto)
{
    if (auto* form = state().form.data())
        form->CambiarAltura(alto);
}

void CambiarTamano(int alto, int ancho)
{
    if (auto* form = state().form.data())
        form->CambiarTamano(alto, ancho);
}

void CambiarTamanoW(const QString& alto, const QString& ancho)
{
    const int h = orv::session::strToInt(alto);
    const int w = orv::session::strToInt(ancho);
    CambiarTamano(h, w);
}
