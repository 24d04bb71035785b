// The master form's reports and tools menu: the items appended under "E&xportar", the
// "Herramientas" menu with its lists of saved definitions, the graphs and report-manager
// libraries of the suite, the column sum, the calculator and the preview event of the screens'
// reports.

#include "forms/TfrmFormaMaestro.h"

#include "controls/BoundWidget.h"
#include "controls/DBEdit.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/Params.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "platform/Process.h"
#include "query/TQsDBQbe.h"
#include "reports/ReportSession.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/TfrxReport.h"
#include "reports/ToolsMenu.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

namespace orv::forms {

namespace h = reports::herramientas;

namespace {

const char* const kSinReportes = "Los reportes dinámicos aún no están disponibles.";

// Literals with accented letters, such as "dinámicos" or "librería", go through here.
// QString::fromLatin1 would turn each accent into two wrong characters.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Runs a menu command inside the application's guard, with the normal cursor afterwards.
template <class F> auto comando(F f)
{
    // The command is held by value, so it stays valid for as long as the connection does. Override
    // cursors form a stack, which is why they are popped in a loop: a single restore would only
    // uncover the one below.
    return [f] {
        platform::Application::instance().guard([&] {
            f();
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        });
    };
}

} // namespace

void TfrmFormaMaestro::construirHerramientas()
{
    // The menu owns each action made here. The object name matters because entries can be looked
    // up by it later, as "zzz1" is below.
    auto item = [](QMenu* m, const char* name, const QString& text, const QString& icon = {}) {
        auto* a = new QAction(text, m);
        a->setObjectName(QString::fromLatin1(name));
        if (!icon.isEmpty())
            a->setIcon(QIcon(QStringLiteral(":/forms/") + icon));
        m->addAction(a);
        return a;
    };
    // "&Exportar a Excel" and "Exportar a MS Acces&s" are the exports' own entries
    // (conectarExportaciones), made before this.

    // "Herramientas", positions 0 to 7.
    MnuICorreo = item(MnuHerramientas, "MnuICorreo", QStringLiteral("&Correo"), "correo.png");
    // The entry presses the toolbar button instead of having its own handler, so both take the
    // same path. click() does nothing while the button is disabled.
    connect(MnuICorreo, &QAction::triggered, SpdBttnCorreo, &QToolButton::click);
    MnuHerramientas->addSeparator();
    auto submenu = [this](const char* name, const QString& title, const char* icon) {
        auto* m = new QMenu(title, MnuHerramientas);
        m->setObjectName(QString::fromLatin1(name));
        // A submenu appears in its parent through its menuAction, so that is where the icon has to
        // be set.
        m->menuAction()->setIcon(QIcon(QStringLiteral(":/forms/") + QString::fromLatin1(icon)));
        MnuHerramientas->addMenu(m);
        return m;
    };
    MnuReportes = submenu("MnuReportes", QStringLiteral("&Reportes"), "reportes.png");
    MnuGraficas = submenu("MnuGraficas", QStringLiteral("&Graficas"), "grafica.png");
    MnuWord = submenu("MnuWord", QStringLiteral("Combinacion con &Word"), "word.png");
    MnuHerramientas->addSeparator();
    MnuISumatoria = item(MnuHerramientas, "MnuISumatoria", QStringLiteral("&Sumatoria Columna"));
    connect(MnuISumatoria, &QAction::triggered, this, comando([this] { sumatoriaColumna(); }));
    MnuICalculadora = item(MnuHerramientas, "MnuICalculadora", QStringLiteral("Ca&lculadora"));
    connect(MnuICalculadora, &QAction::triggered, this, comando([this] { calculadoraClick(); }));
    // The saved definitions are listed once the form is connected (see DBQbe1 below).
    construirLista(MnuReportes, &s_reportes, 0, false);
    // The last argument, false, makes construirLista stop after the fixed entries, so no query is
    // sent while the form is still being built.
    construirLista(MnuGraficas, nullptr, 1, false);
    construirLista(MnuWord, nullptr, 2, false);

    // The calculator under "?" and the separator above it are hidden: it is reached here.
    if (auto* calc = MnuAyuda->findChild<QAction*>(QStringLiteral("zzz1"))) {
        const QList<QAction*> acciones = MnuAyuda->actions();
        // indexOf gives -1 if the action is not directly in this menu, and 0 means nothing stands
        // above it. Both fail the i > 0 test, so index i - 1 is always valid.
        const qsizetype i = acciones.indexOf(calc);
        if (i > 0 && acciones[i - 1]->isSeparator())
            acciones[i - 1]->setVisible(false);
    }

    connect(MnuIGenerarReportes, &QAction::triggered, this,
            comando([this] { MnuIGenerarReportesClick(); }));
    // The button's connection is decided here, once. s_reportes.insertar must already be set when
    // this method runs, or the button gets no handler from it.
    connect(SpdBttnGraph, &QToolButton::clicked, this, comando([this] { graficaInsertar(); }));
    if (s_reportes.insertar)
        connect(SpdBttnReportes, &QToolButton::clicked, this, comando([this] {
                    if (s_reportes.insertar(*this))
                        construirListaReportes();
                }));

    // The lists are read the first time the query button runs.
    auto anterior = DBQbe1->OnClick;
    // The handler already on the button is wrapped, not replaced, and it runs first. If it throws,
    // Bandera stays set and the lists are tried again on the next query.
    DBQbe1->OnClick = [this, anterior] {
        if (anterior)
            anterior();
        if (!Bandera)
            return;
        // Cleared before the lists are built, so a list that fails is not queried again at each
        // later press of the button.
        Bandera = false;
        for (auto construir :
             {&TfrmFormaMaestro::construirListaReportes, &TfrmFormaMaestro::construirListaGraficas,
              &TfrmFormaMaestro::construirListaWord}) {
            // Each list has its own try block: an error in the reports list is shown, and the
            // graphs and Word lists are still built.
            try {
                (this->*construir)();
            } catch (const std::exception& e) {
                platform::Application::instance().handleException(&e);
            }
        }
    };
    sincronizarHerramientas();
}

// Copies the present state of the toolbar buttons to the menu entries. It is a single copy, not a
// binding, so it has to be called again whenever those buttons are enabled or disabled.
void TfrmFormaMaestro::sincronizarHerramientas()
{
    MnuIExportarExcel->setEnabled(SpExportaExcel->isEnabled());
    MnuIExportarAccess->setEnabled(spAccessExport->isEnabled());
    MnuICorreo->setEnabled(SpdBttnCorreo->isEnabled());
    MnuReportes->setEnabled(SpdBttnGraph->isEnabled());
    MnuGraficas->setEnabled(SpdBttnGraph->isEnabled());
}

// Rebuilds one submenu from nothing. The value of lista selects it: 0 for reports, 1 for graphs, 2
// for Word merges. The fixed entries come first, then one entry per saved definition if consultar
// is true. usuario may be null, and only list 0 uses it.
void TfrmFormaMaestro::construirLista(QMenu* menu, const DefinicionesUsuario* usuario, int lista,
                                      bool consultar)
{
    menu->clear();
    const QString sinServicio = u(kSinReportes);
    // An empty accion still yields an entry, but a disabled one whose tooltip says why, so the
    // menu keeps the same layout in both cases.
    auto fijo = [&](const char* caption, std::function<void()> accion) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        if (accion) {
            connect(a, &QAction::triggered, this, comando(accion));
        } else {
            a->setEnabled(false);
            a->setToolTip(sinServicio);
            a->setStatusTip(sinServicio);
        }
        return a;
    };
    // Takes a pointer to one of the callbacks in DefinicionesUsuario and wraps it as a menu
    // command. A null usuario or an unset callback gives an empty function, which fijo turns into
    // a disabled entry.
    auto op = [&](std::function<bool(TfrmFormaMaestro&)> TfrmFormaMaestro::DefinicionesUsuario::*m)
        -> std::function<void()> {
        if (!usuario || !(usuario->*m))
            return {};
        // Only the pointer usuario is captured, so the object must outlive the menu. The list is
        // read again only when the callback returns true.
        return [this, usuario, m, lista] {
            if ((usuario->*m)(*this))
                lista == 0 ? construirListaReportes() : construirListaWord();
        };
    };
    if (lista == 1) {
        // The graph commands call construirListaGraficas themselves, so nothing is rebuilt from
        // here.
        fijo("&Insertar", [this] { graficaInsertar(); });
        fijo("&Eliminar", [this] { graficaEliminar(); });
        fijo("E&ditar", [this] { graficaEditar(); });
    } else if (lista == 2) {
        // The merge's own operations rebuild this list when they change it.
        fijo("&Insertar", [this] { SpBAyudaClick(); });
        fijo("&Eliminar", [this] { CombinacionWordEliminarClick(); });
        fijo("E&ditar", [this] { CombinacionWordEditarClick(); });
    } else {
        fijo("&Insertar", op(&DefinicionesUsuario::insertar));
        fijo("&Eliminar", op(&DefinicionesUsuario::eliminar));
        fijo("E&ditar", op(&DefinicionesUsuario::editar));
    }
    if (!consultar)
        return;

    const h::ListaDefiniciones& def = lista == 0   ? h::listaReportes()
                                      : lista == 1 ? h::listaGraficas()
                                                   : h::listaWord();
    platform::CursorGuard espera;
    // CdsTemporal is shared with sumatoriaColumna. Each user closes it and sets its own command
    // and parameters, so no rows may be expected to survive from one use to the next.
    CdsTemporal->close();
    CdsTemporal->setCommandText(QString());
    CdsTemporal->setCommandText(def.sql);
    // Without this, parameters left by the previous query, such as those sumatoriaColumna copies,
    // would be sent along with this one.
    CdsTemporal->params().clear();
    CdsTemporal->params()
        .add(def.parametro, transport::FieldType::String)
        .setValue(session::session().gStNomProg);
    CdsTemporal->open();
    // With no saved definitions the menu ends at "E&ditar", without a trailing separator.
    if (CdsTemporal->isEmpty())
        return;
    menu->addSeparator();
    // The two fields are looked up once and reused in the loop, since they read whichever row the
    // dataset is on.
    data::Field* numero = CdsTemporal->fieldByName(def.columnaNumero);
    data::Field* nombre = CdsTemporal->fieldByName(def.columnaNombre);
    for (CdsTemporal->first(); !CdsTemporal->eof(); CdsTemporal->next()) {
        QAction* a = menu->addAction(h::captionDefinicion(numero->asInteger(), nombre->asString()));
        std::function<void(int)> abrir;
        if (lista == 1)
            abrir = [this](int n) { graficaAbrir(n); };
        else if (lista == 2)
            abrir = [this](int n) { CombinacionWordEjecutar(n); };
        else if (usuario && usuario->abrir)
            abrir = [this, usuario](int n) { usuario->abrir(*this, n); };
        // Reached only for list 0 when no abrir callback is set: the saved reports are still
        // shown, but greyed out.
        if (!abrir) {
            a->setEnabled(false);
            a->setToolTip(sinServicio);
            continue;
        }
        // The number is read back from the caption at the moment of the click, so
        // captionDefinicion and numeroDeCaption must agree on the format. Capturing the action is
        // sound because the connection ends when the action is destroyed.
        connect(a, &QAction::triggered, this,
                comando([a, abrir] { abrir(h::numeroDeCaption(a->text())); }));
    }
}

void TfrmFormaMaestro::construirListaReportes()
{
    construirLista(MnuReportes, &s_reportes, 0);
}

void TfrmFormaMaestro::construirListaGraficas()
{
    construirLista(MnuGraficas, nullptr, 1);
}

void TfrmFormaMaestro::construirListaWord()
{
    construirLista(MnuWord, nullptr, 2);
}

platform::Library& TfrmFormaMaestro::cargarLibreria(std::unique_ptr<platform::Library>& handle,
                                                    const QString& nombre, const QString& mensaje)
{
    // Loaded on first use and kept for the life of the form.
    if (!handle || !handle->isLoaded()) {
        auto lib = std::make_unique<platform::Library>(platform::LibraryLoader::load(nombre));
        if (!lib->isLoaded())
            throw Exception(mensaje);
        // The handle is replaced only after a successful load. A failure throws with the handle
        // unchanged, and the next call tries again.
        handle = std::move(lib);
    }
    return *handle;
}

namespace {

quintptr ventanaAplicacion()
{
    return quintptr(platform::Application::instance().ownerWindowId());
}

} // namespace

void TfrmFormaMaestro::graficaInsertar()
{
    platform::Library& lib =
        cargarLibreria(gHQOprGrafica, QStringLiteral("QOprGrafica.dll"),
                       u("No se ha sido posible cargar la librería Gráficos: QOprGrafica.dll."));
    auto f = lib.resolveAs<h::FGenerarGrafica>("FGenerarGrafica");
    // If the library lacks this export, the command ends without a message and the list is left as
    // it was.
    if (!f)
        return;
    const auto& s = session::session();
    f(ventanaAplicacion(), DCOMCnction, mainDataset(), s.gStNomProg, s.gStCodUsua);
    // No result is checked, so the list is read again after each call, whether or not a graph was
    // added.
    construirListaGraficas();
}

void TfrmFormaMaestro::graficaEditar()
{
    platform::Library& lib =
        cargarLibreria(gHQOprGrafica, QStringLiteral("QOprGrafica.dll"),
                       u("No se ha sido posible cargar la librería Gráficos: QOprGrafica.dll."));
    if (auto f = lib.resolveAs<h::FEditarGraficaDinamica>("FEditarGraficaDinamica")) {
        f(ventanaAplicacion(), DCOMCnction, session::session().gStNomProg);
        construirListaGraficas();
    }
}

void TfrmFormaMaestro::graficaEliminar()
{
    platform::Library& lib =
        cargarLibreria(gHQOprGrafica, QStringLiteral("QOprGrafica.dll"),
                       u("No se ha sido posible cargar la librería Gráficos: QOprGrafica.dll."));
    if (auto f = lib.resolveAs<h::FEliminarGraficaDinamica>("FEliminarGraficaDinamica")) {
        f(ventanaAplicacion(), DCOMCnction, session::session().gStNomProg);
        construirListaGraficas();
    }
}

// The library takes the number as 16 bits, so definition numbers must not exceed 32767. Opening a
// graph leaves the list alone.
void TfrmFormaMaestro::graficaAbrir(int numero)
{
    platform::Library& lib =
        cargarLibreria(gHQOprGrafica, QStringLiteral("QOprGrafica.dll"),
                       u("No se ha sido posible cargar la librería Gráficos: QOprGrafica.dll."));
    if (auto f = lib.resolveAs<h::FAbrirGraficaDinamica>("FAbrirGraficaDinamica"))
        f(ventanaAplicacion(), DCOMCnction, qint16(numero), session::session().gStNomProg,
          mainDataset());
}

void TfrmFormaMaestro::MnuIGenerarReportesClick()
{
    platform::Library& lib =
        cargarLibreria(gHQOpManRepo, QStringLiteral("QOpManRepo.dll"),
                       u("No se ha sido posible cargar la librería de Reportes: QOpManRepo.dll."));
    auto f = lib.resolveAs<h::MostrarPantalla>("MostrarPantalla");
    if (!f)
        return;
    // The export takes no arguments: the library finds this screen's session in the registry.
    const auto& s = session::session();
    // This must be a named object created before f() runs: it lasts until the end of the method
    // and so covers the whole call, while an unnamed temporary would be gone before it.
    const reports::SesionReportesScope prestada(
        {DCOMCnction, mainDataset(), s.gStNomProg, s.gStCodUsua, s.gSmCodEmpr,
         TituloForma.isEmpty() ? windowTitle() : TituloForma, s.gStDateFormat});
    f();
}

// Totals the focused column on the server, by running the main dataset's own query again with its
// select list replaced by a SUM.
void TfrmFormaMaestro::sumatoriaColumna()
{
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    // The alias becomes a column prefix: "cli" gives "CLI.", so the sum reads SUM(CLI.VALOR). One
    // that already contains a dot is used as it stands, and an empty one leaves the column bare.
    QString prefijo = AliasTablaPrincipal().trimmed();
    if (!prefijo.isEmpty() && !prefijo.contains(QLatin1Char('.')))
        prefijo = prefijo.toUpper() + QLatin1Char('.');
    data::Field* campo = nullptr;
    QWidget* foco = QApplication::focusWidget();
    // An edit gives its field directly. Inside a grid the focus may be on a child widget, so the
    // parents are climbed until a grid supplies its selected column.
    if (auto* edit = qobject_cast<controls::DBEdit*>(foco))
        campo = edit->field();
    else
        for (QWidget* w = foco; w && !campo; w = w->parentWidget())
            if (auto* grid = qobject_cast<controls::TOrvaneDBgrid*>(w))
                campo = grid->selectedField();
    if (!campo)
        return;
    using transport::FieldType;
    const FieldType t = campo->dataType();
    if (t != FieldType::SmallInt && t != FieldType::Integer && t != FieldType::Float)
        throw Exception(QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
    // Calculated and lookup fields are not columns of the query's tables, so the server could not
    // add them up.
    if (campo->isCalculated() || campo->isLookup())
        return;
    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    if (!cds)
        return;
    QString texto = cds->commandText().trimmed().toUpper();
    // A one-row total needs no sorting, and many servers reject ordering by a column that is not
    // aggregated.
    const qsizetype orden = texto.indexOf(QLatin1String("ORDER BY"));
    if (orden >= 0)
        texto = texto.left(orden);
    const qsizetype desde = texto.indexOf(QLatin1String("FROM"));
    if (desde < 0)
        return;
    // For example, "SELECT A, B FROM T WHERE C = :P ORDER BY A" is reduced to "FROM T WHERE C =
    // :P", and the new SELECT SUM line is put in front of it.
    texto = texto.mid(desde);
    platform::CursorGuard espera;
    CdsTemporal->close();
    CdsTemporal->setCommandText(QString());
    CdsTemporal->setCommandText(QStringLiteral(" SELECT SUM(") + prefijo +
                                campo->fieldName().toUpper() + QStringLiteral(")\r\n") + texto);
    CdsTemporal->params().clear();
    // The WHERE clause kept above still names the original parameters, so each is copied with its
    // type and current value.
    for (int i = 0; i < ds->params().count(); ++i) {
        const data::Param& p = ds->params().at(i);
        CdsTemporal->params().add(p.name(), p.dataType()).setValue(p.value());
    }
    CdsTemporal->open();
    const QVariant suma = CdsTemporal->isEmpty() ? QVariant() : CdsTemporal->field(0)->value();
    // The cursor is released before the message box opens, otherwise the wait cursor would stay on
    // while the user reads the result.
    espera.release();
    // SUM over no rows, or over nulls only, gives null. In that case nothing is shown, not even a
    // zero.
    if (suma.isNull() || !suma.isValid())
        return;
    // "#,###.##": thousands grouped, at most two decimals.
    QString numero = QLocale(QLocale::English).toString(suma.toDouble(), 'f', 2);
    // 1200 arrives as "1,200.00" and becomes "1,200"; 1234.5 arrives as "1,234.50" and becomes
    // "1,234.5"; 12.05 is left alone. The ".00" test must come first, or 1200 would end as
    // "1,200.0".
    if (numero.endsWith(QLatin1String(".00")))
        numero.chop(3);
    else if (numero.contains(QLatin1Char('.')) && numero.endsWith(QLatin1Char('0')))
        numero.chop(1);
    platform::MessageService::messageBox(campo->displayLabel() + QStringLiteral(" : ") + numero,
                                         platform::Application::instance().title(),
                                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TfrmFormaMaestro::calculadoraClick()
{
    const QString archivo =
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
    QString programa = platform::IniFile(archivo).readString(QStringLiteral("PROGRAMAS"),
                                                             QStringLiteral("Calculadora"));
    // The command set in the ini file wins. Only when it is empty are these programs searched for
    // on the PATH, and the first one found is used.
    if (programa.isEmpty()) {
        for (const char* c : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"})
            if (!QStandardPaths::findExecutable(QString::fromLatin1(c)).isEmpty()) {
                programa = QString::fromLatin1(c);
                break;
            }
    }
    if (programa.isEmpty())
        throw Exception(u("No se encontró una calculadora instalada. Indíquela en la clave "
                          "Calculadora de la sección [PROGRAMAS] de textos.ini."));
    QString error;
    // A command that cannot be started, including one from the ini file, is reported with the text
    // the process layer puts in error.
    if (!platform::Process::startCommandLine(programa, &error))
        throw Exception(error);
}

// Sets TlRptPreview as the preview handler of each report that is a direct child of the given
// objects. Null entries are skipped, so callers may pass optional components. The handler captures
// this form, which must therefore outlive any preview.
void TfrmFormaMaestro::TlAsignarRptPreview(std::initializer_list<QObject*> components)
{
    for (QObject* c : components) {
        if (!c)
            continue;
        for (auto* rpt :
             c->findChildren<reports::TfrxReport*>(QString(), Qt::FindDirectChildrenOnly))
            rpt->setOnPreview([this](reports::TfrxReport& r) { TlRptPreview(r); });
    }
}

void TfrmFormaMaestro::TlRptPreview(reports::TfrxReport& Sender)
{
    if (reports::TfrxPreviewWindow* w = Sender.previewWindow()) {
        // The flags leave out the minimize and maximize buttons. Qt hides a visible widget when
        // its flags change, so the preview has to be shown after this handler has run.
        w->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        w->setWindowTitle(platform::Application::instance().title());
    }
}

} // namespace orv::forms
