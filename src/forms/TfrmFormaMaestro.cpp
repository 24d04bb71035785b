/*
 * Assembles and runs a master maintenance screen whose body switches between a record panel and a
 * grid. The constructor builds the parts and then connects them; startUp does the once-only
 * opening work, from the first show if nobody called it earlier. Closing asks about pending
 * changes before FormClose, and the destructor takes back what the form installed in the
 * application and in its datasets. The menu and button signals connected here run their commands
 * through Application::guard.
 */
#include "forms/TfrmFormaMaestro.h"

#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/LibraryLoader.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands outside orv::forms.
static void initFormsResources()
{
    Q_INIT_RESOURCE(forms);
}

namespace orv::forms {

// This and the accessors below that return references share one value among all the forms of the
// process: a change made through one form is seen by the others. Each value is created at its
// first use.
TfrmFormaMaestro::Derechos& TfrmFormaMaestro::derechos()
{
    static Derechos d;
    return d;
}
QStringList& TfrmFormaMaestro::variablesVexaflags()
{
    static QStringList l;
    return l;
}
QVariantList& TfrmFormaMaestro::portapapelesRegistro()
{
    // Starts with two slots, so positions 0 and 1 exist before anything is copied.
    static QVariantList l{QVariant(), QVariant()};
    return l;
}
bool& TfrmFormaMaestro::coloresCambiados()
{
    static bool b = false;
    return b;
}
QString& TfrmFormaMaestro::sentenciaBase()
{
    static QString s;
    return s;
}
QString& TfrmFormaMaestro::nombreMotor()
{
    static QString s;
    return s;
}
QString TfrmFormaMaestro::lineaProducto()
{
    return QStringLiteral("Orvane - Gestión y Administración de Recursos Humanos");
}

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent)
    : TFrmCliAncestro(parent), m_recordados(std::make_unique<Recordados>())
{
    // Comes before the building steps: icono() answers an empty icon for a drawing whose resource
    // is not registered yet.
    initFormsResources();
    // The order matters: GnNormaFormCreate inserts its menu before MnuAyuda, which must exist by
    // then, and the connections below use controls that these steps create.
    buildLayout();
    buildDataComponents();
    construirBarraFiltros();
    GnNormaFormCreate();
    conectarExportaciones();
    construirHerramientas();
    conectarMenus();
    conectarCombinacionWord();
    construirAtajos();

    // activated fires for the user's choice only, so setting the company from code does not run
    // the change.
    connect(cmbEmpresa, &QComboBox::activated, this,
            [this] { platform::Application::instance().guard([this] { cmbEmpresaChange(); }); });
    // The "QBE" menu item runs the query button.
    connect(QBE1, &QAction::triggered, this, [this] {
        // The menu entry obeys the button's state too: a disabled query button blocks both ways
        // in.
        if (QBE1->isEnabled() && DBQbe1->isEnabled())
            platform::Application::instance().guard([this] { DBQbe1->Click(); });
    });
    // "Forma / Tabla", a double click on the grid and the "Tabla" menu item switch between the
    // record panel and the grid.
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { SpeedButton1Click(); }); });
    connect(Tabla1, &QAction::triggered, this,
            [this] { platform::Application::instance().guard([this] { Tabla1Click(); }); });
    DBGFrm->setOnDblClick([this](controls::TOrvaneDBgrid&) { SpeedButton1Click(); });
    // Keeps the check mark right whichever command switched the page. setChecked does not emit
    // triggered, so this cannot start another switch.
    connect(LayCuerpo, &QStackedLayout::currentChanged, this,
            [this] { Tabla1->setChecked(!registroVisible()); });
    // The callbacks capture this form, so the subscription is kept for the destructor to cancel.
    m_modalSubscription = platform::Application::instance().subscribeModal(
        [this] { ApplicationEventsModalBegin(); }, [this] { ApplicationEventsModalEnd(); });
}

TfrmFormaMaestro::~TfrmFormaMaestro()
{
    auto& app = platform::Application::instance();
    app.unsubscribeModal(m_modalSubscription);
    // The earlier handlers go back only if this form replaced them; otherwise the application's
    // current ones stay.
    if (m_manejadoresInstalados) {
        app.setHintHandler(m_hintAnterior);
        app.setErrorHandler(m_errorAnterior);
    }
    FormDestroy();
    // The form's children go after this body: nothing may call back into the form meanwhile.
    dtsFrm->setOnDataChange({});
    // The screen's datasets may outlive the form (they belong to its data module): give them
    // their own handlers back so that nothing calls into a destroyed form.
    if (data::Dataset* ds = m_recordados->dataset) {
        ds->setAfterOpen(m_recordados->afterOpen);
        ds->setBeforeDelete(m_recordados->beforeDelete);
        ds->setBeforeEdit(m_recordados->beforeEdit);
        ds->setBeforeInsert(m_recordados->beforeInsert);
        ds->setBeforeOpen(m_recordados->beforeOpen);
    }
    delete m_cursorAyuda;
}

void TfrmFormaMaestro::GnNormaFormCreate()
{
    // "&Parámetros" stands just before "?"; it and its items belong to the run-time list.
    MnuParametros = new QMenu(QStringLiteral("&Parámetros"));
    MnuParametros->setObjectName(QStringLiteral("MnuParametros"));
    MMnFrm->insertMenu(MnuAyuda->menuAction(), MnuParametros);
    MnuIGnVexaf = new QAction(QStringLiteral("Vexa&Flags"));
    MnuIGnVexaf->setObjectName(QStringLiteral("MnuIGnVexaf"));
    MnuParametrosDependInfo = new QAction(QStringLiteral("&Librerías Vinculadas"));
    MnuParametrosDependInfo->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
    MnuParametros->addAction(MnuIGnVexaf);
    MnuParametros->addAction(MnuParametrosDependInfo);
    // The list destroys from last to first, so the two entries go before the menu that shows them.
    // They were created without a parent because the list owns them.
    m_componentes.Add(MnuParametros);
    m_componentes.Add(MnuIGnVexaf);
    m_componentes.Add(MnuParametrosDependInfo);
    connect(MnuIGnVexaf, &QAction::triggered, this,
            [this] { platform::Application::instance().guard([this] { mostrarVexaflags(); }); });
    connect(MnuParametrosDependInfo, &QAction::triggered, this,
            [this] { platform::Application::instance().guard([this] { DependencyInfo(); }); });
}

void TfrmFormaMaestro::SpeedButton1Click()
{
    DBGFrm->setFocusPolicy(DBGFrm->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : Qt::NoFocus);
    if (LayCuerpo->currentWidget() == ScBFrm) {
        LayCuerpo->setCurrentWidget(DBGFrm);
        DBGFrm->setFocus();
    } else {
        LayCuerpo->setCurrentWidget(ScBFrm);
        ScBFrm->setFocus();
    }
}

// Switches the page only; unlike SpeedButton1Click it neither sets the focus nor changes the
// grid's focus policy.
void TfrmFormaMaestro::Tabla1Click()
{
    LayCuerpo->setCurrentWidget(LayCuerpo->currentWidget() == ScBFrm
                                    ? static_cast<QWidget*>(DBGFrm)
                                    : static_cast<QWidget*>(ScBFrm));
}

bool TfrmFormaMaestro::registroVisible() const
{
    return LayCuerpo->currentWidget() == ScBFrm;
}

void TfrmFormaMaestro::FormDestroy()
{
    Lista.clear();
    ListaBeforePost.clear();
    variablesVexaflags().clear();
    // The run-time list (a member) frees the "&Parámetros" menu and its items when it goes.
}

data::Dataset* TfrmFormaMaestro::mainDataset() const
{
    // Null both before the data source exists and while it has no dataset; callers must check.
    return dtsFrm ? dtsFrm->dataSet() : nullptr;
}

void TfrmFormaMaestro::startUp()
{
    if (m_startedUp)
        return;
    // Set before the work, so a nested call returns at once and a failure in FormCreate is not
    // retried at the next show.
    m_startedUp = true;
    mostrarAtajos();
    FormCreate();
}

void TfrmFormaMaestro::showEvent(QShowEvent* event)
{
    TFrmCliAncestro::showEvent(event);
    // A spontaneous event comes from the window system, such as a restored window, and is not an
    // opening of the screen.
    if (event->spontaneous())
        return;
    if (!m_startedUp)
        platform::Application::instance().guard([this] { startUp(); });
    if (!m_focoInicial) {
        m_focoInicial = true;
        // The screen takes the keys as soon as it shows, so that they need no mouse first: once
        // the host's menu that opened it has closed and given back the focus it had.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Focus already inside the form is left where it is. The call is queued with the
                // form as context, so Qt drops it if the form is destroyed first.
                const QWidget* foco = window()->focusWidget();
                if (!foco || !isAncestorOf(foco))
                    if (QWidget* control = controlEnPantalla())
                        control->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

void TfrmFormaMaestro::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        // Starts as false: unless the question runs to its end and agrees, the form stays open.
        bool proceed = false;
        platform::Application::instance().guard([&] { proceed = askAboutPendingChanges(); });
        if (!proceed) {
            event->ignore();
            return;
        }
        // Set before FormClose, so a further close event neither asks again nor repeats the
        // closing work.
        m_closed = true;
        platform::Application::instance().guard([this] { FormClose(); });
    }
    TFrmCliAncestro::closeEvent(event);
}

void TfrmFormaMaestro::CambiarAltura(int Alto)
{
    setMaximumHeight(Alto - 18);
}

void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho)
{
    // Only upper limits are set: for 400 by 600 the form may grow to 382 high and 598 wide.
    setMaximumHeight(Alto - 18);
    setMaximumWidth(Ancho - 2);
}

int TfrmFormaMaestro::ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn,
                                         QVariant& pDataOut, QString& pStError)
{
    // Uses the form's own connection, so screens need not pass one; an answer of 1 means failure,
    // with the text in pStError.
    return ExecRemoteFunctionTS(DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}

} // namespace orv::forms
