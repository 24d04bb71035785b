#pragma once

#include "data/Dataset.h"
#include "forms/TFrmCliAncestro.h"
#include "forms/TQListComponents.h"
#include "session/RightsFlags.h"
#include "update/GnUpdateText.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QCursor;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace orv::data {
class ClientDataSet;
class DataSource;
class Field;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
enum class NavigateBtn : int;
class DBEdit;
class DBRadioGroup;
class TOrvaneDBgrid;
class TQNavegador;
class TQsCmbCodigo;
} // namespace orv::controls
namespace orv::query {
class TQsDBQbe;
}
namespace orv::audit {
class TQDatasetLog;
}
namespace orv::notes {
class TQNotas;
}
namespace orv::platform {
class Library;
}
namespace orv::reports {
class TfrxReport;
}

namespace orv::forms {

/// The generic maintenance screen every screen of the suite inherits: tool bar with the
/// navigator and the query button, company selector, grid and record panel, audit panel,
/// status bar and main menu; the start-up (connection, login, rights, companies, first query),
/// the company change, the rights guards on the main dataset, and the error handler.
///
/// A concrete screen puts its controls into the record panel (`ScBFrm->widget()`), names its
/// main dataset through `dtsFrm`, and overrides FormCreate (set the program code, then call the
/// master's) and, when it has company-dependent datasets, cmbEmpresaChange:
///
///     class TFrmBeNives final : public TfrmFormaMaestro {
///         void FormCreate() override {
///             orv::session::session().gStNomProg = "QBeNives";
///             TfrmFormaMaestro::FormCreate();
///         }
///     };
///
/// The start-up runs when the form is first shown (inside the application's guard, so an error
/// reaches the error handler); a caller that needs the error itself calls startUp() first.
class TfrmFormaMaestro : public TFrmCliAncestro
{
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QWidget* parent = nullptr);
    ~TfrmFormaMaestro() override;

    // ---- Components (object names as the system names them) ----
    // Top band: tool area and logo.
    QWidget* PnlHerramientas = nullptr; // the tool area (two rows)
    QWidget* PnlLogo = nullptr;         // 185 px, right of the tool area
    QLabel* ImgOrvane = nullptr;
    // First row.
    QToolButton* SpdBttnCorreo = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* spbReporte = nullptr;
    QToolButton* spbPreview = nullptr;
    controls::TQNavegador* QNvgdrFrm = nullptr;
    query::TQsDBQbe* DBQbe1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpdBttnGraph = nullptr;
    notes::TQNotas* NotasOrvane = nullptr;
    QToolButton* SpdBttnReportes = nullptr;
    QToolButton* SpBAyuda = nullptr;
    QToolButton* SpExportaExcel = nullptr;
    QToolButton* spAccessExport = nullptr;
    // Second row.
    controls::TQsCmbCodigo* cmbEmpresa = nullptr;
    QToolButton* TBtnFiltro = nullptr;
    QToolButton* SpFiltroFecha = nullptr;
    QFrame* PnlFecFilt = nullptr;
    QToolButton* SpReglaA = nullptr; // hidden rule buttons
    QToolButton* SpReglaB = nullptr;
    // Body: grid and record panel share the area, one shown at a time.
    QWidget* Panel2 = nullptr; // the client panel holding both
    QStackedLayout* LayCuerpo = nullptr;
    controls::TOrvaneDBgrid* DBGFrm = nullptr;
    QScrollArea* ScBFrm = nullptr;
    // Audit panel.
    QFrame* pnlAuditor = nullptr;
    controls::DBEdit* EdtActUsua = nullptr;
    controls::DBEdit* EdtActHora = nullptr;
    controls::DBRadioGroup* RgpActEsta = nullptr;
    // Status bar.
    QFrame* PnlStatus = nullptr;
    QLabel* Panel4 = nullptr;
    QLabel* PD = nullptr;
    QLabel* pnlEmpresa = nullptr;
    QLabel* pnlUsuario = nullptr;
    QLabel* pnlPrograma = nullptr;
    QFrame* pnlMotor = nullptr;
    // Main menu.
    QMenuBar* MMnFrm = nullptr;
    QMenu* MnuArchivo = nullptr;
    QAction* MnuIPresentacion = nullptr;   // "Presentacion Preliminar"
    QAction* MnuIPrepararPagina = nullptr; // "Preparar Página ..."
    QAction* MnuIImprimir = nullptr;       // "Imprimir ..."
    QAction* MnuIGenerarReportes = nullptr;
    QMenu* MnuEdicion = nullptr;
    QAction* MnuICortar = nullptr;
    QAction* MnuICopiar = nullptr;
    QAction* MnuIPegar = nullptr;
    QAction* QBE1 = nullptr;
    QAction* Tabla1 = nullptr;
    QMenu* MnuBorradoGrupo = nullptr; // "Borrado en Grupo"
    QAction* MnuIBorradoLogRegistro = nullptr;
    QAction* MnuIBorradoLogGeneral = nullptr;
    QMenu* MnuActualizacionGrupo = nullptr; // "Actualizacion en Grupo"
    QAction* MnuIActualizaLogRegistro = nullptr;
    QAction* MnuIActualizaLogGeneral = nullptr;
    QMenu* MnuExportar = nullptr;
    QMenu* MnuHerramientas = nullptr;
    QMenu* MnuParametros = nullptr; // built at creation
    QAction* MnuIGnVexaf = nullptr;
    QAction* MnuParametrosDependInfo = nullptr;
    QMenu* MnuAyuda = nullptr; // "?"
    QAction* InfoBde = nullptr;
    // Data components.
    data::DataSource* dtsFrm = nullptr;
    data::PDCOMConnection* DCOMCnction = nullptr;
    data::PClientDataSet* CdsGnEmpre = nullptr;
    data::DataSource* DtsGnEmpre = nullptr;
    data::PClientDataSet* CdsTemporal = nullptr;
    data::PClientDataSet* CdsGnUempr = nullptr;
    data::PClientDataSet* CdsTmpExpExcel = nullptr;
    /// The audit log of the main dataset (enabled, close time 60000 ms), hooked at start-up.
    audit::TQDatasetLog* QDtstLgFrm = nullptr;

    // ---- Form state ----
    QString gStSvrVersion, gStSvrDate;
    bool gBoTraza = false;
    bool TrazaActiva() const { return gBoTraza; }
    QString FWFCodEmpl;
    QString CasCont; // carried, no behaviour
    bool gBoCopyPaste = false;
    bool gBoActivarSound = false;
    QString gStMaquina;
    update::TListaCampos Lista; // the main dataset's updatable fields, for the group update
    struct BeforePostEntry
    {
        data::Dataset* dataset = nullptr;
        std::function<void(data::Dataset&)> handler;
    };
    QList<BeforePostEntry> ListaBeforePost;
    bool Bandera = false;
    QStringList BtnNavigator; // visible navigator buttons after the rights
    int gSmCantHilos = 1;
    QString gStSqlExcel;
    /// The form title the application takes at start-up (the window title when empty).
    QString TituloForma;
    /// The fixed product line the status panel PD shows when no hint is shown.
    static QString lineaProducto();

    // ---- Module-wide state ----
    /// The rights kept for the editing rules and the group operations ("S"/"N"; empty when no
    /// rights were applied, which counts as granted).
    struct Derechos
    {
        QString edicion, insercion, borrado, consulta, impresion;
    };
    static Derechos& derechos();
    /// The components this form created at run time (its "&Parámetros" menu and items).
    TQListComponents& componentesRunTime() { return m_componentes; }
    static QStringList& variablesVexaflags();
    static QVariantList& portapapelesRegistro();
    static bool& coloresCambiados();
    static QString& sentenciaBase(); // command text captured after each company change
    static QString& nombreMotor();
    bool filtroInicialPendiente() const { return m_filtroPendiente; }

    // ---- Operations ----
    /// The start-up; runs once. Raises what fails (the show handler catches it for the
    /// application's error handler).
    void startUp();
    bool startedUp() const { return m_startedUp; }
    /// The screen's main dataset (dtsFrm's dataset).
    data::Dataset* mainDataset() const;

    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    int ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                           QString& pStError);
    using TFrmCliAncestro::ExecRemoteFunction;

    /// "Forma / Tabla" (also a double click on the grid): shows the grid in place of the record
    /// panel or the other way round, and moves the focus there.
    void SpeedButton1Click();
    /// "Tabla": shows or hides the record panel over the grid.
    void Tabla1Click();
    bool registroVisible() const;

    /// The application-wide error handler: hands the error to "QOpError.dll".
    void AppException(const std::exception* error);
    void ApplicationEventsModalBegin();
    void ApplicationEventsModalEnd();

    // Editing rules installed on the main dataset.
    void AfterOpenMaestro(data::Dataset& dataset);
    void BeforeDeleteMaestro(data::Dataset& dataset);
    void BeforeEditMaestro(data::Dataset& dataset);
    void BeforeInsertMaestro(data::Dataset& dataset);
    void dtsFrmDataChange(data::Field* field);
    /// For screens that stamp the server time into ACT_HORA before posting.
    void BeforePostMaestro(data::Dataset& dataset);
    /// The group delete statement: " DELETE " and, for a client dataset, "TABLE WHERE ...".
    void GenerarSqlBorrado(QStringList& lines);
    /// The main table's alias in the main dataset's command text (empty when none).
    QString AliasTablaPrincipal() const;

    // Group operations (TfrmFormaMaestroGroup.cpp): "Borrado en Grupo" and "Actualizacion en
    // Grupo", each record by record ("Log Registro") or as one statement ("Log General").
    void LogRegistro1Click();
    void LogGeneral1Click();
    void LogRegistro2Click();
    void LogGeneral2Click();
    /// The general entry of a group statement, as the server stores it with the statement:
    /// kind ("D" or "E"), table and the statement's text as written.
    QVariantList GrabarLogGeneral(const QString& sentencia, const QString& tipo) const;

    // ---- Filter bar (TfrmFormaMaestroFilter.cpp) ----
    QMenu* PpFiltro = nullptr;         // one item per saved query, rebuilt at each press
    QLineEdit* EdtFecIfil = nullptr;   // audit-date filter: initial date
    QLineEdit* EdtFecFfil = nullptr;   // final date (inclusive)
    QToolButton* SpFecFiltr = nullptr; // applies the audit-date filter
    /// Runs before every query-by-example cycle: shows the grid and gives it the focus.
    void DBQbe1Click();
    /// Rebuilds PpFiltro from the saved queries of this form.
    void TBtnFiltroClick();
    /// Applies the saved query named by a PpFiltro caption to the main dataset.
    void MyPopupHandler(const QString& caption);
    /// Opens the audit-date panel with both dates set to today.
    void SpFiltroFechaClick();
    /// Applies the audit-date filter and closes the panel.
    void SpFecFiltrClick();
    /// The saved-query folder computed at the last press of TBtnFiltro.
    QString carpetaFiltros() const { return m_carpetaFiltros; }

    /// Next column/value pair of a start-up condition ("AND COL = VAL AND ...").
    static void HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pValor, QString& pCampo);

    // Exports of the current view and the e-mail hand-over (TfrmFormaMaestroExport.cpp).
    QAction* MnuIExportarExcel = nullptr;  // "&Exportar a Excel", under "E&xportar"
    QAction* MnuIExportarAccess = nullptr; // "Exportar a MS Acces&s"
    void SpBExcelClick();
    void spAccessExportClick();
    void MnuITextoClick();
    void MnuIXmlClick();
    void SpdBttnCorreoClick();
    /// The level names of the custom export statement's rows, from the payroll tree.
    void ExpExcelOnCalcFields(data::Dataset& dataset);
    /// The payroll tree that names the levels of a row (RMT_NIVE, company code); installed by
    /// the module that has one.
    using ArbolNomina = std::function<void(data::Dataset& dataset, const QVariant& rmtNive,
                                           const QString& codEmpr)>;
    static void setArbolNomina(ArbolNomina arbol) { s_arbolNomina = std::move(arbol); }

    // Menus, record clipboard, column sum, grid colours, help and hints
    // (TfrmFormaMaestroMenus.cpp, TfrmFormaMaestroClipboard.cpp).
    QMenu* PpMGrilla = nullptr; // the grid's pop-up menu
    QAction* ColorFoco1 = nullptr;
    QAction* DesactivarColores1 = nullptr;
    QAction* ColoresDefault1 = nullptr;
    QAction* ColorFilaA1 = nullptr;
    QAction* ColorFilaB1 = nullptr;
    QAction* Ayuda1 = nullptr;          // "Ayuda" under "?"
    QAction* zzz1 = nullptr;            // "Calculadora" under "?" (hidden; see zzz1Click)
    QAction* AcercadeOrvane1 = nullptr; // "Acerca de Orvane"
    /// "Copiar Registro": keeps the current record's values, field by field.
    void SpeedButton2Click();
    void spCopiarClick();
    /// "Pegar Registro": a new record with the kept values and fresh audit columns.
    void SpeedButton4Click();
    void SpbPegarClick();
    /// "&Sumatoria Columna": the sum of the focused numeric column over the main statement,
    /// shown in a message box. Raises "Funcionalidad No Aplica Para Este Tipo de Dato!!!" for
    /// another type, and the server's error when the sum fails: call it inside the
    /// application's guard, as a menu entry's handler is.
    void SumatoriaColumna1Click();
    /// "Calculadora": the program of textos.ini [PROGRAMAS] Calculadora, else the desktop's;
    /// raises a message that says how to name one when there is none.
    void zzz1Click();
    static QString programaCalculadora();
    /// The colour dialog for the focus colour ("F") or a row colour ("A", "B").
    void CustomColor(QChar item);
    void ColorFoco1Click();
    void ColorFilaA1Click();
    void ColorFilaB1Click();
    void DesactivarColores1Click();
    void ColoresDefault1Click();
    /// A column entry of the grid's pop-up: selects the first column with that title.
    void SetupColumnaGrilla(QAction* entrada);
    /// "Ayuda": the program's help document, or the error page when it has none.
    void Ayuda1Click();
    /// The about box (the logo and "Acerca de Orvane").
    void ImgOrvaneClick();
    /// The application's hint handler: the status panel PD shows the hint.
    void MostrarAyuda(const QString& hint);
    /// The screen's help cursor: the pointer of the "what is this" mode (Shift+F1), in which a
    /// click on a control shows its hint.
    const QCursor* cursorAyuda() const { return m_cursorAyuda; }
    void modoAyuda();
    /// Brings the host's window back and gives it the focus.
    void MostrarAdmonTareas();
    void ObjectMouseEnter(QObject* Sender);
    void ObjectMouseLeave(QObject* Sender);

    // ---- Reports and the tools menu (TfrmFormaMaestroReports.cpp) ----
    QAction* MnuICorreo = nullptr;      // "Herramientas": "&Correo"
    QMenu* MnuReportes = nullptr;       // "&Reportes"
    QMenu* MnuGraficas = nullptr;       // "&Graficas"
    QMenu* MnuWord = nullptr;           // "Combinacion con &Word"
    QAction* MnuISumatoria = nullptr;   // "&Sumatoria Columna"
    QAction* MnuICalculadora = nullptr; // "Calculadora"
    std::unique_ptr<platform::Library> gHQOpManRepo;
    std::unique_ptr<platform::Library> gHQOprGrafica;

    /// Sets the preview event of every report component owned by each of `components` to
    /// TlRptPreview.
    void TlAsignarRptPreview(std::initializer_list<QObject*> components);
    /// The preview event: the report's preview window keeps only its system menu and takes the
    /// application's title as caption.
    void TlRptPreview(reports::TfrxReport& Sender);

    /// Rebuilds a list of saved definitions under "Herramientas" (positions 2, 3 and 4): the
    /// three fixed items, then, when the program has definitions, a separator and one item per
    /// definition. A failing query raises its error and leaves the three fixed items.
    void construirListaReportes();
    void construirListaGraficas();
    void construirListaWord();
    /// "Generar Reportes": the report manager of the suite.
    void MnuIGenerarReportesClick();
    /// The graphs library's operations (also "Cubo / Gráficas" for the first).
    void graficaInsertar();
    void graficaEditar();
    void graficaEliminar();
    void graficaAbrir(int numero);
    /// "&Sumatoria Columna": the sum of the focused numeric column over the main query.
    void sumatoriaColumna();
    /// "Calculadora": the calculator named in the settings file ([PROGRAMAS] Calculadora), or
    /// the desktop's own.
    void calculadoraClick();

    /// The dynamic reports are served by their own code, which installs these entries; until it
    /// does, their items stay disabled and say why. The operations answer whether the list of
    /// saved definitions may have changed.
    struct DefinicionesUsuario
    {
        std::function<bool(TfrmFormaMaestro&)> insertar, eliminar, editar;
        std::function<void(TfrmFormaMaestro&, int numero)> abrir;
    };
    static void setReportesDinamicos(DefinicionesUsuario d) { s_reportes = std::move(d); }

    // Word-processor mail merge (TfrmFormaMaestroMerge.cpp). The tools menu calls these; each
    // one that changes the saved merges then calls the list-changed handler.
    void SpBAyudaClick();                // tool button, and "Combinacion con &Word" -> "&Insertar"
    void CombinacionWordEliminarClick(); // "Combinacion con &Word" -> "&Eliminar"
    void CombinacionWordEditarClick();   // "Combinacion con &Word" -> "E&ditar"
    void CombinacionWordEjecutar(int numero);       // a saved merge of the menu
    std::function<void()> onCombinacionesCambiadas; // rebuilds the menu's list of saved merges

protected:
    /// The start-up steps; a screen sets its program code and then calls this.
    virtual void FormCreate();
    /// Company selector change; a screen refreshes its own company datasets after calling it.
    virtual void cmbEmpresaChange();
    void FormClose();
    /// Before the form closes: when a record of the form's datasets is being edited with
    /// changes, asks whether to save them (Yes posts, No cancels them, Cancel keeps the form
    /// open). False when the form must stay open (Cancel, or a save that failed).
    bool askAboutPendingChanges();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Layout (TfrmFormaMaestroLayout.cpp).
    void buildLayout();
    void buildMenus();
    void buildDataComponents();
    QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint,
                            const QString& icon);
    // Creation and destruction (TfrmFormaMaestro.cpp).
    void GnNormaFormCreate();
    void FormDestroy();
    // Start-up pieces (TfrmFormaMaestroStartUp.cpp).
    void configurarBotones();
    /// The start-up of a user without companies: no query of the main dataset can run.
    void sinEmpresas();
    void configurarSesion();
    void conectarEventos();
    void primeraCarga();
    void llenarEmpresas(const QVariantList& response);
    void aplicarFormatoFecha(const QString& format);
    // Rights (TfrmFormaMaestroRights.cpp).
    void aplicarDerechos();
    void aplicarDerechosNavegador(controls::TQNavegador* nav);
    // Company change (TfrmFormaMaestroCompany.cpp).
    void reconstruirVexaflags();
    void colorearEstado(const QColor& color);
    // Editing rules (TfrmFormaMaestroEditing.cpp).
    void actualizarAutoEdicion();
    bool DBGFrmKeyDown(QKeyEvent* event);
    bool DBGFrmKeyPress(QKeyEvent* event);
    bool FormKeyPress(QKeyEvent* event);
    void mostrarVexaflags();
    void instalarFiltroTeclas();
    // Group operations (TfrmFormaMaestroGroup.cpp).
    void conectarOperacionesGrupo();
    qint64 contarRegistrosGrupo(data::PDCOMConnection* servidor, const QString& sentencia,
                                const QString& prefijoError);
    void mostrarHint(QObject* control, bool entra);
    void conectarHover(QWidget* w);
    // Filter bar (TfrmFormaMaestroFilter.cpp).
    void construirBarraFiltros();
    void EdtFecFiltExit(QLineEdit* box);

    // Menus and commands (TfrmFormaMaestroMenus.cpp, TfrmFormaMaestroClipboard.cpp).
    void conectarMenus();
    void construirColumnasGrilla();
    QString tituloColumna(int columna) const;
    void aplicarDerechosAcciones();
    /// Paste follows the company: without one there is nothing to insert into.
    void actualizarPegar();
    /// "Vexa&Flags" is on exactly when the program has flag codes; off, its hint says why.
    void habilitarVexaflags(bool hayCodigos);
    data::Field* campoEnfocado() const;
    /// Leaves CdsTemporal closed, without statement or parameters, when it goes.
    struct LimpiezaTemporal
    {
        data::PClientDataSet* cds;
        ~LimpiezaTemporal();
    };

    // Exports (TfrmFormaMaestroExport.cpp).
    void conectarExportaciones();
    void conectarCombinacionWord();
    void exportarSentenciaPropia();
    static inline ArbolNomina s_arbolNomina;
    std::unique_ptr<platform::Library> gHQOpCorreo;

    // Reports and the tools menu (TfrmFormaMaestroReports.cpp).
    void construirHerramientas();
    void sincronizarHerramientas();
    void construirLista(QMenu* menu, const DefinicionesUsuario* usuario, int lista,
                        bool consultar = true);
    platform::Library& cargarLibreria(std::unique_ptr<platform::Library>& handle,
                                      const QString& nombre, const QString& mensaje);
    static inline DefinicionesUsuario s_reportes;
    bool m_startedUp = false;
    bool m_filtroPendiente = false;
    // The grid's row A, row B and focus colours when the start-up settled them: closing asks
    // to save the colours only when they differ from these.
    QList<qint32> m_coloresIniciales;
    QString m_carpetaFiltros;
    bool m_closed = false;
    bool m_focoInicial = false;    // the screen took the focus when it first showed
    bool m_borradoEnGrupo = false; // a confirmed group delete runs: no question per record
    int m_modalSubscription = 0;
    int m_modalDepth = 0;
    QList<QPointer<QWidget>> m_desactivadosModal;
    // Focus and keyboard (TfrmFormaMaestroTeclado.cpp).
    /// The record commands' keys: Ins inserts, Ctrl+Intro applies, Esc cancels (on the
    /// navigator of the focused grid, else the main one); Ctrl+F runs the query.
    void construirAtajos();
    /// Adds the keys to the hints of the buttons they press.
    void mostrarAtajos();
    controls::TQNavegador* navegadorEnfocado() const;
    void pulsarNavegador(controls::NavigateBtn boton);
    QPointer<QWidget> m_focoModal; // the form's focused control when the first dialog opened
    bool m_focoFueraModal = false; // the focus was outside the form (in the host) then
    /// Before the first dialog: the control that has the focus.
    void recordarFoco();
    /// After the last dialog: the focus back on that control, or on another one on screen.
    void devolverFoco();
    /// The control that takes the focus when none of the screen has it.
    QWidget* controlEnPantalla() const;
    // The last notice of a lost application server: when, and how many calls the server had
    // answered by then (it is not repeated until the server answers again, or a while passed).
    QDateTime m_avisoServidorPerdido;
    quint64 m_respuestasAlAvisar = 0;
    // The control whose hint the status panel shows (none: the product line).
    QPointer<QWidget> m_hintDe;
    // The application's handlers found at start-up, given back when the form goes.
    bool m_manejadoresInstalados = false;
    std::function<void(const QString&)> m_hintAnterior;
    std::function<void(const std::exception*)> m_errorAnterior;
    std::unique_ptr<platform::Library> gHQOpError;
    TQListComponents m_componentes;
    QCursor* m_cursorAyuda = nullptr;
    struct Recordados // the screen's own handlers of the main dataset
    {
        data::Dataset* dataset = nullptr;
        data::Dataset::Event afterOpen, beforeDelete, beforeEdit, beforeInsert, beforeOpen;
    };
    std::unique_ptr<Recordados> m_recordados;
};

/// Pure statement helpers of the master form (exposed for tests and the group operations).
namespace maestro {

/// The alias of `mainTable` in the FROM list of `commandText` (empty when none).
QString aliasTablaPrincipal(const QString& commandText, const QString& mainTable);
/// The group delete statement lines for a client dataset's command text. Raises
/// orv::Exception "La consulta principal debe ser de una única tabla." for a multi-table one.
QStringList generarSqlBorrado(const QString& commandText);
/// The initial filter rebuilt for the main dataset: each "AND" piece prefixed with `prefix`.
QString reconstruirFiltroInicial(const QString& filtro, const QString& prefix);
/// The caption of the database information item `InfoBde`.
QString lineaInfoBde(const QString& motor, const QString& base, const QString& servidor,
                     const QString& protocolo);
/// The colour tag of the database engine (invalid: unchanged); trace mode wins.
QColor colorMotor(const QString& motor, bool traza);

/// The column sum's statement: " SELECT SUM(prefix.FIELD)" and the main statement from its
/// FROM, upper-cased, without its ORDER BY.
QString sentenciaSumatoria(const QString& commandText, const QString& alias, const QString& campo);
/// A sum as "#,###.##" shows it.
QString formatoSumatoria(double valor);
/// The toolkit's colour text: "clInfoBk" for a named colour, "$00FBFBFB" otherwise.
QString textoColor(qint32 color);
/// The hint of a control that a right took away: its own hint and the right it lacks.
QString hintSinDerecho(const QString& hint, session::Right right);
/// The grid's titles for the pop-up menu: trimmed, without duplicates, sorted.
QStringList titulosColumnas(const QStringList& titulos);

/// The login response elements the form uses, with their defaults.
struct RespuestaLogin
{
    QString motor, base, servidor, mensaje;
    bool rechazo = false;
    bool tieneEmpresas = false;
    QStringList codigos, nombres;
    QString versionServidor, fechaServidor, permisos, formatoFecha;
    int hilos = 1;
    bool traza = false;
};
RespuestaLogin leerRespuestaLogin(const QVariantList& response);
/// The toolkit's comma text: items separated by commas; an item holding blanks or commas is
/// quoted with double quotes (inner quotes doubled).
QStringList leerCommaText(const QString& text);

} // namespace maestro

} // namespace orv::forms
