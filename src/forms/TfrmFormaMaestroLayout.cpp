// The master form's window: tool band, company row, grid and record panel, audit panel,
// status bar, main menu and the data components.
#include "forms/TfrmFormaMaestro.h"

#include "audit/TQDatasetLog.h"

#include "controls/Colors.h"
#include "controls/DBEdit.h"
#include "controls/DBRadioGroup.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "forms/ControlesMaestro.h"
#include "forms/Iconos.h"
#include "notes/TQNotas.h"
#include "query/TQsDBQbe.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::forms {

using controls::fromTColor;
namespace colors = controls::colors;

// Makes a BotonMaestro that belongs to the given parent but places it in no layout, so the caller
// still has to add it to a row. Its common size is 28 by 28 pixels; a button that needs another
// one calls setFixedSize again afterwards, as buildLayout does for TBtnFiltro (34 by 24) and
// SpFiltroFecha (25 by 25). An empty icon name skips the icon lookup and leaves the button blank,
// which is how SpReglaA and SpReglaB are made.
QToolButton* TfrmFormaMaestro::toolButton(QWidget* parent, const char* name, const QString& hint,
                                          const QString& icon)
{
    auto* b = new BotonMaestro(parent);
    b->setObjectName(QString::fromLatin1(name));
    // The tool buttons take no focus, as the navigator's do: Tab goes through the data controls
    // only, and the keyboard reaches the commands through the menus and their keys.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setIconSize(QSize(24, 24));
    if (!icon.isEmpty())
        b->setIcon(icono(icon));
    return b;
}

// One sunken cell of the status bar. The width is a minimum and not a fixed size, so a long text
// can still widen its cell. Zero sets no minimum; PD passes it because its width comes from the
// stretch it gets in the layout.
static QLabel* panelEstado(QWidget* parent, const char* name, int width)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // A label normally lets its parent's background show through; with this on, a background
    // colour set in the cell's palette is really painted.
    l->setAutoFillBackground(true);
    l->setContentsMargins(3, 0, 3, 0);
    if (width > 0)
        l->setMinimumWidth(width);
    return l;
}

// Creates the visible part of the form from top to bottom and ends by filling the menu bar. It has
// to run before buildDataComponents, which binds the grid, the navigator and the audit controls
// made here, and before conectarMenus, which uses the buttons and menus without testing them for
// null.
void TfrmFormaMaestro::buildLayout()
{
    setObjectName(QStringLiteral("frmFormaMaestro"));
    setWindowTitle(QStringLiteral("frmFormaMaestro"));
    // The window system draws no title bar or border. The window title still matters, because
    // Ayuda1Click uses it as the caption of its messages.
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(866, 554);
    QFont f(QStringLiteral("Arial"));
    // A size in pixels, not points, keeps the text in proportion to the fixed pixel sizes of the
    // band and its buttons. The child widgets inherit this font unless they set their own.
    f.setPixelSize(11);
    setFont(f);

    // The order of the addWidget calls on this layout is the order on screen: band, Panel2, audit
    // panel, status bar. Panel2 alone gets a stretch factor, so it takes the height that is left
    // when the window grows.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    MMnFrm = new QMenuBar(this);
    MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
    // On desktops with a global menu bar Qt would move the menus out of the window; this keeps
    // them inside it, above the tool band.
    MMnFrm->setNativeMenuBar(false);
    raiz->setMenuBar(MMnFrm);

    // Top band: the tool area and, on the right, the logo.
    auto* banda = new QFrame(this);
    banda->setObjectName(QStringLiteral("PnlBanda"));
    banda->setFixedHeight(65);
    auto* layBanda = new QHBoxLayout(banda);
    layBanda->setContentsMargins(0, 0, 0, 0);
    layBanda->setSpacing(0);
    PnlHerramientas = new QWidget(banda);
    PnlHerramientas->setObjectName(QStringLiteral("PnlHerramientas"));
    PnlLogo = new QFrame(banda);
    PnlLogo->setObjectName(QStringLiteral("PnlLogo"));
    PnlLogo->setFixedWidth(185);
    // The stretch gives the tool area the width the logo leaves: at the initial 866 pixels that is
    // 866 - 185 = 681.
    layBanda->addWidget(PnlHerramientas, 1);
    layBanda->addWidget(PnlLogo);
    ImgOrvane = new QLabel(PnlLogo);
    ImgOrvane->setObjectName(QStringLiteral("ImgOrvane"));
    ImgOrvane->setToolTip(QStringLiteral("Acerca de Orvane"));
    ImgOrvane->setPixmap(QPixmap(QStringLiteral(":/forms/ORVANE")));
    ImgOrvane->setAlignment(Qt::AlignCenter);
    auto* layLogo = new QHBoxLayout(PnlLogo);
    layLogo->setContentsMargins(0, 0, 0, 0);
    layLogo->addWidget(ImgOrvane);

    auto* layHerr = new QVBoxLayout(PnlHerramientas);
    layHerr->setContentsMargins(2, 2, 2, 2);
    layHerr->setSpacing(2);
    // The two rows are made without a parent; addLayout hands them to layHerr. The band is 65
    // pixels high, so after the margins (2 + 2), the gap between the rows (2) and a first row of
    // 28, 31 pixels remain for the second. A taller control in either row needs a higher band.
    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(0);
    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(2);
    layHerr->addLayout(fila1);
    layHerr->addLayout(fila2);

    QWidget* h = PnlHerramientas;
    SpdBttnCorreo = toolButton(h, "SpdBttnCorreo", QStringLiteral("Correo Electrónico"),
                               QStringLiteral("CORREO"));
    SpeedButton2 =
        toolButton(h, "SpeedButton2", QStringLiteral("Copiar Registro"), QStringLiteral("COPIAR"));
    SpeedButton4 =
        toolButton(h, "SpeedButton4", QStringLiteral("Pegar Registro"), QStringLiteral("PEGAR"));
    spbReporte =
        toolButton(h, "spbReporte", QStringLiteral("Imprimir Reporte"), QStringLiteral("REPORTE"));
    spbPreview = toolButton(h, "spbPreview", QStringLiteral("Presentación Preliminar"),
                            QStringLiteral("PREVIEW"));
    QNvgdrFrm = new controls::TQNavegador(h);
    QNvgdrFrm->setObjectName(QStringLiteral("QNvgdrFrm"));
    QNvgdrFrm->setVisibleButtons(controls::NavigateButtons::range(controls::NavigateBtn::First,
                                                                  controls::NavigateBtn::Cancel));
    QNvgdrFrm->setFlat(true);
    // The height equals that of the tool buttons, so the navigator lines up with its neighbours in
    // the row.
    QNvgdrFrm->setFixedSize(252, 28);
    DBQbe1 = new query::TQsDBQbe(h);
    DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
    // DBQbe1 does not come from toolButton, so it has to be taken out of the Tab order here; the
    // same goes for NotasOrvane below.
    DBQbe1->setFocusPolicy(Qt::NoFocus);
    DBQbe1->PermiteFiltro = true;
    SpeedButton1 =
        toolButton(h, "SpeedButton1", QStringLiteral("Forma / Tabla"), QStringLiteral("LISTA"));
    SpdBttnGraph =
        toolButton(h, "SpdBttnGraph", QStringLiteral("Cubo / Gráficas"), QStringLiteral("GRAFICA"));
    NotasOrvane = new notes::TQNotas(h);
    NotasOrvane->setObjectName(QStringLiteral("NotasOrvane"));
    NotasOrvane->setFocusPolicy(Qt::NoFocus);
    SpdBttnReportes = toolButton(h, "SpdBttnReportes", QStringLiteral("Reportes Dinámicos"),
                                 QStringLiteral("REPORTES"));
    SpBAyuda =
        toolButton(h, "SpBAyuda", QStringLiteral("Combinación con Word"), QStringLiteral("WORD"));
    SpExportaExcel =
        toolButton(h, "SpExportaExcel", QStringLiteral("Exportar Excel"), QStringLiteral("EXCEL"));
    spAccessExport = toolButton(h, "spAccessExport", QStringLiteral("Exportar MS Access"),
                                QStringLiteral("ACCESS"));
    // The order of this list is the order of the buttons from left to right, whatever the order in
    // which they were created. The element type is written out because the pointers have different
    // classes and no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             SpdBttnCorreo, SpeedButton2, SpeedButton4, spbReporte, spbPreview, QNvgdrFrm, DBQbe1,
             SpeedButton1, SpdBttnGraph, NotasOrvane, SpdBttnReportes, SpBAyuda, SpExportaExcel,
             spAccessExport})
        fila1->addWidget(w);
    // The spare width goes to the right end, so the buttons stay together on the left when the
    // window widens.
    fila1->addStretch(1);

    cmbEmpresa = new controls::TQsCmbCodigo(h);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setFixedWidth(400);
    {
        // Working on a copy of the combo's own font changes the weight alone and keeps the family
        // and size it inherited.
        QFont bold = cmbEmpresa->font();
        bold.setBold(true);
        cmbEmpresa->setFont(bold);
        QPalette p = cmbEmpresa->palette();
        // The text colour is worked out against the background it will lie on. Whoever changes the
        // Base or Button colour below must pass the same colour here, or the contrast is computed
        // for the wrong background.
        const QColor navy =
            controls::readableOn(fromTColor(colors::InfoBk), fromTColor(colors::Navy));
        // Depending on the style and on whether it can be edited, a combo draws itself with Text
        // on Base or with ButtonText on Button. Setting both pairs gives the same look either way.
        p.setColor(QPalette::Text, navy);
        p.setColor(QPalette::ButtonText, navy);
        p.setColor(QPalette::Base, fromTColor(colors::InfoBk));
        p.setColor(QPalette::Button, fromTColor(colors::InfoBk));
        cmbEmpresa->setPalette(p);
    }
    TBtnFiltro = toolButton(h, "TBtnFiltro", QStringLiteral("Ejecutar Filtros"),
                            QStringLiteral("EJECFILTRO"));
    TBtnFiltro->setFixedSize(34, 24);
    // The button has two parts in this mode: a click on its face emits clicked, while the arrow
    // beside it opens the attached menu. The extra width set above leaves room for that arrow.
    TBtnFiltro->setPopupMode(QToolButton::MenuButtonPopup);
    SpFiltroFecha = toolButton(h, "SpFiltroFecha", QStringLiteral("Seleccionar X Fecha Auditoria"),
                               QStringLiteral("FECHA"));
    SpFiltroFecha->setFixedSize(25, 25);
    PnlFecFilt = new QFrame(h);
    PnlFecFilt->setObjectName(QStringLiteral("PnlFecFilt"));
    PnlFecFilt->setFrameShape(QFrame::Panel);
    PnlFecFilt->setFrameShadow(QFrame::Sunken);
    PnlFecFilt->setFixedSize(210, 25);
    // A hidden widget takes no room in a layout, so the 210 pixels of this panel count only once
    // it is shown. SpReglaA and SpReglaB below work alike: they already have their place in the
    // row, and showing one needs no change to the layout.
    PnlFecFilt->hide();
    SpReglaA = toolButton(h, "SpReglaA", QString(), QString());
    SpReglaA->hide();
    SpReglaB = toolButton(h, "SpReglaB", QString(), QString());
    SpReglaB->hide();
    fila2->addWidget(cmbEmpresa);
    fila2->addWidget(TBtnFiltro);
    fila2->addWidget(SpFiltroFecha);
    fila2->addWidget(PnlFecFilt);
    fila2->addWidget(SpReglaA);
    fila2->addWidget(SpReglaB);
    fila2->addStretch(1);
    raiz->addWidget(banda);

    // Body: the grid and the record panel in the same place; the record panel shows first.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // A stacked layout shows one page at a time, so the grid and the record panel share the whole
    // area and switching between them is a matter of changing the current widget.
    LayCuerpo = new QStackedLayout(Panel2);
    DBGFrm = new controls::TOrvaneDBgrid(Panel2);
    DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
    // No tab stop while the record panel lies over it; the switch to the table gives it one.
    DBGFrm->setFocusPolicy(Qt::NoFocus);
    DBGFrm->setColorFilaA(16514043);
    DBGFrm->setColorFilaB(colors::InfoBk);
    DBGFrm->setColorFoco(16744448);
    ScBFrm = new QScrollArea(Panel2);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    // The inner widget follows the size of the visible area, and scroll bars appear when its
    // minimum size no longer fits. Without this it would keep its own size whatever the window
    // does.
    ScBFrm->setWidgetResizable(true);
    // Created without a parent because setWidget takes ownership of it; the scroll area deletes
    // it.
    auto* registro = new QWidget;
    registro->setObjectName(QStringLiteral("ScBFrmClient"));
    ScBFrm->setWidget(registro);
    LayCuerpo->addWidget(DBGFrm);
    LayCuerpo->addWidget(ScBFrm);
    // The first page added to a stacked layout becomes the current one, which here is the grid.
    // Without this call the form would open on the table.
    LayCuerpo->setCurrentWidget(ScBFrm);
    raiz->addWidget(Panel2, 1);

    // Audit panel: who changed the record last, when, and how.
    pnlAuditor = new QFrame(this);
    pnlAuditor->setObjectName(QStringLiteral("pnlAuditor"));
    pnlAuditor->setFrameShape(QFrame::StyledPanel);
    auto* layAud = new QHBoxLayout(pnlAuditor);
    layAud->setContentsMargins(4, 2, 4, 2);
    auto* lblUsua = new QLabel(QStringLiteral("Usuario"), pnlAuditor);
    lblUsua->setObjectName(QStringLiteral("LblActUsua"));
    EdtActUsua = new controls::DBEdit(pnlAuditor);
    EdtActUsua->setObjectName(QStringLiteral("EdtActUsua"));
    EdtActUsua->setMaxLength(8);
    EdtActUsua->setFixedWidth(80);
    auto* lblHora = new QLabel(QStringLiteral("Fecha/Hora"), pnlAuditor);
    lblHora->setObjectName(QStringLiteral("LblActHora"));
    EdtActHora = new controls::DBEdit(pnlAuditor);
    EdtActHora->setObjectName(QStringLiteral("EdtActHora"));
    EdtActHora->setFixedWidth(140);
    RgpActEsta = new controls::DBRadioGroup(pnlAuditor);
    RgpActEsta->setObjectName(QStringLiteral("RgpActEsta"));
    // Three columns for three items put the options side by side on one line, which keeps the
    // audit panel low.
    RgpActEsta->setColumns(3);
    RgpActEsta->setItems(
        {QStringLiteral("Adicionó"), QStringLiteral("Modificó"), QStringLiteral("Temporal")});
    // Values and items are matched by position: a record whose act_esta is "M" marks the second
    // option, "Modificó". Adding or moving an option means changing both lists in the same way.
    RgpActEsta->setValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
    layAud->addWidget(lblUsua);
    layAud->addWidget(EdtActUsua);
    layAud->addWidget(lblHora);
    layAud->addWidget(EdtActHora);
    layAud->addWidget(RgpActEsta);
    layAud->addStretch(1);
    raiz->addWidget(pnlAuditor);

    // Status bar.
    PnlStatus = new QFrame(this);
    PnlStatus->setObjectName(QStringLiteral("PnlStatus"));
    auto* layEst = new QHBoxLayout(PnlStatus);
    layEst->setContentsMargins(0, 0, 0, 0);
    layEst->setSpacing(1);
    Panel4 = panelEstado(PnlStatus, "Panel4", 60);
    PD = panelEstado(PnlStatus, "PD", 0);
    // The product line is the resting text of this cell. MostrarAyuda replaces it with a hint and
    // writes it again when the hint is empty.
    PD->setText(lineaProducto());
    pnlEmpresa = panelEstado(PnlStatus, "pnlEmpresa", 90);
    pnlUsuario = panelEstado(PnlStatus, "pnlUsuario", 120);
    pnlPrograma = panelEstado(PnlStatus, "pnlPrograma", 80);
    // A narrow strip with no text, so it is a plain frame and not a panelEstado label. The
    // background is filled so that a colour given to its palette shows.
    pnlMotor = new QFrame(PnlStatus);
    pnlMotor->setObjectName(QStringLiteral("pnlMotor"));
    pnlMotor->setFixedWidth(9);
    pnlMotor->setAutoFillBackground(true);
    layEst->addWidget(Panel4);
    // PD alone stretches; the other cells stay near their minimum widths and sit at the two ends
    // of the bar.
    layEst->addWidget(PD, 1);
    layEst->addWidget(pnlEmpresa);
    layEst->addWidget(pnlUsuario);
    layEst->addWidget(pnlPrograma);
    layEst->addWidget(pnlMotor);
    raiz->addWidget(PnlStatus);

    // Left to the end because the menus go into MMnFrm, which has to exist by then.
    buildMenus();
}

// Fills the bar from left to right in the order of the calls. In each text the letter after "&" is
// the entry's access key and should be unique within its menu: Qt only moves between entries that
// share one, without running either. The entries do nothing until they are connected: the four
// group operations at the end of this method, others in conectarMenus.
void TfrmFormaMaestro::buildMenus()
{
    auto menu = [this](const char* name, const QString& title) {
        // The form is the parent because QMenuBar::addMenu does not take ownership. This also lets
        // the findChildren call of conectarMenus reach the menu when it connects the hints.
        auto* m = new QMenu(title, this);
        m->setObjectName(QString::fromLatin1(name));
        MMnFrm->addMenu(m);
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& text) {
        // The menu is the action's parent, so the two are deleted together and the action can be
        // found as a child of its menu.
        auto* a = new AccionMaestro(text, m);
        a->setObjectName(QString::fromLatin1(name));
        m->addAction(a);
        return a;
    };

    MnuArchivo = menu("MnuArchivo", QStringLiteral("&Archivo"));
    MnuIPresentacion =
        item(MnuArchivo, "MnuIPresentacion", QStringLiteral("Presentacion &Preliminar"));
    MnuIPrepararPagina =
        item(MnuArchivo, "MnuIPrepararPagina", QStringLiteral("Prepa&rar Página ..."));
    MnuIImprimir = item(MnuArchivo, "MnuIImprimir", QStringLiteral("&Imprimir ..."));
    MnuIGenerarReportes =
        item(MnuArchivo, "MnuIGenerarReportes", QStringLiteral("&Generar Reportes"));

    MnuEdicion = menu("MnuEdicion", QStringLiteral("&Edición"));
    MnuICortar = item(MnuEdicion, "MnuICortar", QStringLiteral("Co&rtar Registro"));
    MnuICortar->setVisible(false);
    MnuICopiar = item(MnuEdicion, "MnuICopiar", QStringLiteral("&Copiar Registro"));
    MnuIPegar = item(MnuEdicion, "MnuIPegar", QStringLiteral("&Pegar Registro"));
    MnuEdicion->addSeparator();
    QBE1 = item(MnuEdicion, "QBE1", QStringLiteral("&QBE"));
    Tabla1 = item(MnuEdicion, "Tabla1", QStringLiteral("&Tabla"));
    // Checked while the table shows in place of the record panel, however it came there.
    Tabla1->setCheckable(true);
    MnuEdicion->addSeparator();
    // The two group submenus are built by hand because the menu helper would hang them on the bar.
    // Here MnuEdicion owns them and shows them as entries of its own.
    MnuBorradoGrupo = new QMenu(QStringLiteral("&Borrado en Grupo"), MnuEdicion);
    MnuBorradoGrupo->setObjectName(QStringLiteral("MnuBorradoGrupo"));
    MnuEdicion->addMenu(MnuBorradoGrupo);
    MnuIBorradoLogRegistro =
        item(MnuBorradoGrupo, "MnuIBorradoLogRegistro", QStringLiteral("Log &Registro"));
    MnuIBorradoLogGeneral =
        item(MnuBorradoGrupo, "MnuIBorradoLogGeneral", QStringLiteral("Log &General"));
    MnuActualizacionGrupo = new QMenu(QStringLiteral("&Actualizacion en Grupo"), MnuEdicion);
    MnuActualizacionGrupo->setObjectName(QStringLiteral("MnuActualizacionGrupo"));
    MnuEdicion->addMenu(MnuActualizacionGrupo);
    MnuIActualizaLogRegistro =
        item(MnuActualizacionGrupo, "MnuIActualizaLogRegistro", QStringLiteral("Log &Registro"));
    MnuIActualizaLogGeneral =
        item(MnuActualizacionGrupo, "MnuIActualizaLogGeneral", QStringLiteral("Log &General"));

    MnuExportar = menu("MnuExportar", QStringLiteral("E&xportar"));
    // These two actions are not kept in members. aplicarDerechosAcciones looks them up by object
    // name under MnuExportar when it takes the printing right away, so a name changed here must be
    // changed there too, or the entry stays enabled.
    item(MnuExportar, "MnuITexto", QStringLiteral("&Texto"));
    item(MnuExportar, "MnuIXml", QStringLiteral("&XML"));
    MnuHerramientas = menu("MnuHerramientas", QStringLiteral("&Herramientas"));

    MnuAyuda = menu("MnuAyuda", QStringLiteral("?"));
    // The shortcut only triggers the menu's action, which does not open the menu by itself;
    // conectarMenus connects that signal to do so.
    MnuAyuda->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    Ayuda1 = item(MnuAyuda, "Ayuda1", QStringLiteral("A&yuda"));
    MnuAyuda->addSeparator();
    zzz1 = item(MnuAyuda, "zzz1", QStringLiteral("&Calculadora"));
    // The entry is hidden but conectarMenus still connects it to zzz1Click. While it is hidden the
    // separators before and after it are neighbours, and QMenu draws such a run as a single line.
    zzz1->setVisible(false);
    MnuAyuda->addSeparator();
    AcercadeOrvane1 = item(MnuAyuda, "AcercadeOrvane1", QStringLiteral("Acerca &de Orvane"));

    // An action placed straight on the bar, without a menu under it. It is added after the menus
    // and so comes last; its text starts empty.
    InfoBde = new QAction(QString(), MMnFrm);
    InfoBde->setObjectName(QStringLiteral("InfoBde"));
    MMnFrm->addAction(InfoBde);
    // Reads the four group actions, so it can run only after they have been created.
    conectarOperacionesGrupo();
}

// Creates the data side of the form and ties the controls to it, without opening any dataset.
// dtsFrm gets no dataset here; the controls bound to it show whichever one is assigned to it
// later.
void TfrmFormaMaestro::buildDataComponents()
{
    using transport::FieldType;
    dtsFrm = new data::DataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DCOMCnction = new data::PDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));

    // Every client dataset made here goes through the one server connection, so DCOMCnction has to
    // exist before the first call.
    auto cds = [this](const char* name, const char* provider) {
        auto* c = new data::PClientDataSet(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setRemoteServer(DCOMCnction);
        c->setProviderName(QString::fromLatin1(provider));
        return c;
    };
    CdsGnEmpre = cds("CdsGnEmpre", "DtsGnEmpre");
    CdsGnEmpre->setCommandText(
        QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
    // The parameter is added only if setting the command text has not already produced it, so it
    // never appears twice. It gets its type here but no value.
    if (!CdsGnEmpre->params().find(QStringLiteral("PSM_COD_EMPR")))
        CdsGnEmpre->params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt);
    CdsGnEmpre->addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
    CdsGnEmpre->addField(QStringLiteral("INI_EMPR"), FieldType::String, 10);
    CdsGnEmpre->addField(QStringLiteral("NOM_EMPR"), FieldType::String, 80);
    CdsGnEmpre->addField(QStringLiteral("BMP_REPO"), FieldType::Blob);
    CdsGnEmpre->addField(QStringLiteral("NIT_EMPR"), FieldType::Float);
    CdsGnEmpre->addField(QStringLiteral("PAI_EMPR"), FieldType::SmallInt);
    DtsGnEmpre = new data::DataSource(this);
    DtsGnEmpre->setObjectName(QStringLiteral("DtsGnEmpre"));
    DtsGnEmpre->setDataSet(CdsGnEmpre);
    // A shared scratch dataset with no command of its own. Each user closes it and sets its text
    // and parameters anew, as Ayuda1Click does, so nothing may count on what an earlier query left
    // in it.
    CdsTemporal = cds("CdsTemporal", "DtsPTemporal");
    CdsGnUempr = cds("CdsGnUempr", "DtsPGnUempr");
    CdsGnUempr->setCommandText(
        QStringLiteral("select * from gn_uempr where cod_usua = :P_COD_USUA"));
    if (!CdsGnUempr->params().find(QStringLiteral("P_COD_USUA")))
        CdsGnUempr->params().add(QStringLiteral("P_COD_USUA"), FieldType::String);
    CdsTmpExpExcel = cds("CdsTmpExpExcel", "DtsPExpExcel");
    QDtstLgFrm = new audit::TQDatasetLog(this);
    QDtstLgFrm->setObjectName(QStringLiteral("QDtstLgFrm"));
    QDtstLgFrm->setEnabled(true);
    QDtstLgFrm->setCloseTime(60000);

    // The grid and the navigator share one data source and therefore one current record: moving
    // with the navigator moves the grid's row, and the audit controls below follow.
    DBGFrm->setDataSource(dtsFrm);
    QNvgdrFrm->setDataSource(dtsFrm);
    EdtActUsua->setDataSource(dtsFrm);
    EdtActUsua->setDataField(QStringLiteral("act_usua"));
    // The audit controls only display: who changed the record, when and how must not be typed
    // over, so all three are bound read-only.
    EdtActUsua->setReadOnlyBinding(true);
    EdtActHora->setDataSource(dtsFrm);
    EdtActHora->setDataField(QStringLiteral("act_hora"));
    EdtActHora->setReadOnlyBinding(true);
    RgpActEsta->setDataSource(dtsFrm);
    RgpActEsta->setDataField(QStringLiteral("act_esta"));
    RgpActEsta->setReadOnly(true);
}

} // namespace orv::forms
