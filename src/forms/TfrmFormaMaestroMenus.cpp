// The master form's own commands behind its menus and buttons: the grid's pop-up menu (colours
// and column jumps), the colour commands, the calculator, help, the about box, the linked
// libraries, the company flags, the status hints, and the rights on every path to an action.
#include "forms/TfrmFormaMaestro.h"

#include "controls/Colors.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "dialogs/Ayuda.h"
#include "dialogs/TDlgDependInfo.h"
#include "dialogs/TDlgVexaflags.h"
#include "dialogs/TFrmGnAcerc.h"
#include "forms/Iconos.h"
#include "notes/TQNotas.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QWhatsThis>

#include <algorithm>

namespace orv::forms {

using platform::MessageService;
using session::Right;

namespace maestro {

// Gives the constant's name for a colour in the table and "$" with eight hexadecimal digits for
// any other. The numbers hold red in the lowest byte, as clRed (0x0000FF) and clBlue (0xFF0000)
// show, so they are not in the usual web order. System colours have 0xFF in the top byte.
QString textoColor(controls::TColor c)
{
    // The colour constants that have a name; every other colour is written as its number.
    static const std::pair<quint32, const char*> kNombres[] = {
        {0x000000, "clBlack"},
        {0x000080, "clMaroon"},
        {0x008000, "clGreen"},
        {0x008080, "clOlive"},
        {0x800000, "clNavy"},
        {0x800080, "clPurple"},
        {0x808000, "clTeal"},
        {0x808080, "clGray"},
        {0xC0C0C0, "clSilver"},
        {0x0000FF, "clRed"},
        {0x00FF00, "clLime"},
        {0x00FFFF, "clYellow"},
        {0xFF0000, "clBlue"},
        {0xFF00FF, "clFuchsia"},
        {0xFFFF00, "clAqua"},
        {0xFFFFFF, "clWhite"},
        {0xC0DCC0, "clMoneyGreen"},
        {0xF0CAA6, "clSkyBlue"},
        {0xF0FBFF, "clCream"},
        {0xA4A0A0, "clMedGray"},
        {0x1FFFFFFF, "clNone"},
        {0x20000000, "clDefault"},
        {0xFF000000, "clScrollBar"},
        {0xFF000001, "clBackground"},
        {0xFF000002, "clActiveCaption"},
        {0xFF000003, "clInactiveCaption"},
        {0xFF000004, "clMenu"},
        {0xFF000005, "clWindow"},
        {0xFF000006, "clWindowFrame"},
        {0xFF000007, "clMenuText"},
        {0xFF000008, "clWindowText"},
        {0xFF000009, "clCaptionText"},
        {0xFF00000A, "clActiveBorder"},
        {0xFF00000B, "clInactiveBorder"},
        {0xFF00000C, "clAppWorkSpace"},
        {0xFF00000D, "clHighlight"},
        {0xFF00000E, "clHighlightText"},
        {0xFF00000F, "clBtnFace"},
        {0xFF000010, "clBtnShadow"},
        {0xFF000011, "clGrayText"},
        {0xFF000012, "clBtnText"},
        {0xFF000013, "clInactiveCaptionText"},
        {0xFF000014, "clBtnHighlight"},
        {0xFF000015, "cl3DDkShadow"},
        {0xFF000016, "cl3DLight"},
        {0xFF000017, "clInfoText"},
        {0xFF000018, "clInfoBk"},
        {0xFF00001A, "clHotLight"},
        {0xFF00001B, "clGradientActiveCaption"},
        {0xFF00001C, "clGradientInactiveCaption"},
        {0xFF00001D, "clMenuHighlight"},
        {0xFF00001E, "clMenuBar"}};
    // Both sides are compared as unsigned 32-bit numbers, so a system colour such as 0xFF000005
    // also matches if it arrives as a negative number.
    for (const auto& [valor, nombre] : kNombres)
        if (valor == quint32(c))
            return QString::fromLatin1(nombre);
    // Padded with zeros to eight digits and put in upper case, because arg writes hexadecimal
    // letters in lower case. The value 0xFF8000 gives "$00FF8000"; 0xFF000019, which the table
    // does not list, gives "$FF000019".
    return QStringLiteral("$%1").arg(quint32(c), 8, 16, QLatin1Char('0')).toUpper();
}

// The name of a right as the user reads it inside the hint of hintSinDerecho. A new value of Right
// needs its own case here; without one the result is empty and the hint ends without naming the
// right.
QString textoDerecho(Right r)
{
    switch (r) {
    case Right::Edit:
        return QStringLiteral("Edición");
    case Right::Insert:
        return QStringLiteral("Inserción");
    case Right::Delete:
        return QStringLiteral("Borrado");
    case Right::Query:
        return QStringLiteral("Consulta");
    case Right::Print:
        return QStringLiteral("Impresión y Exportación");
    case Right::GroupUpdateRecordLog:
        return QStringLiteral("Actualización en Grupo - Log Registro");
    case Right::GroupUpdateGeneralLog:
        return QStringLiteral("Actualización en Grupo - Log General");
    case Right::GroupDeleteRecordLog:
        return QStringLiteral("Borrado en Grupo - Log Registro");
    case Right::GroupDeleteGeneralLog:
        return QStringLiteral("Borrado en Grupo - Log General");
    }
    return {};
}

// Adds the reason to a hint: "&Pegar Registro" with Right::Insert becomes "Pegar Registro (sin
// permiso de Inserción)". The "&" goes because a hint would show it as a character. An empty hint
// yields the reason alone, without brackets. The text is added on each call, so feeding a result
// back in repeats the reason.
QString hintSinDerecho(const QString& hint, Right r)
{
    const QString motivo = QStringLiteral("sin permiso de %1").arg(textoDerecho(r));
    QString base = hint;
    base.remove(QLatin1Char('&'));
    return base.isEmpty() ? motivo : base + QStringLiteral(" (") + motivo + QLatin1Char(')');
}

// Turns the raw column titles into the list for the pop-up menu: trimmed, without empty ones, each
// once, in the alphabetical order of the user's language. For example " Nombre", "Código", "" and
// "Nombre" give "Código", "Nombre". The comparison for repeats is exact, so titles that differ in
// upper and lower case both stay.
QStringList titulosColumnas(const QStringList& titulos)
{
    QStringList l;
    for (const QString& t : titulos) {
        const QString limpio = t.trimmed();
        if (!limpio.isEmpty() && !l.contains(limpio))
            l << limpio;
    }
    // A plain comparison goes by character code and would put accented capitals after "Z"; the
    // locale's order keeps them among their letters.
    std::sort(l.begin(), l.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    return l;
}

} // namespace maestro

namespace {

// Connects an entry to its handler by way of Application::guard, because handlers such as
// zzz1Click throw and an exception must not leave a Qt slot. The enabled state is read at the
// moment of the trigger, so a right taken away after connecting still counts. With contexto as the
// receiver, the connection ends when that object is destroyed.
void conectarAccion(QObject* contexto, QAction* a, std::function<void()> manejador)
{
    QObject::connect(a, &QAction::triggered, contexto, [a, manejador = std::move(manejador)] {
        // A disabled entry does nothing, however it was reached (menu, shortcut, a script).
        if (a->isEnabled())
            platform::Application::instance().guard(manejador);
    });
}

// The same arrangement for the tool buttons: the state is tested at the click and the handler runs
// under guard.
void conectarBoton(QObject* contexto, QToolButton* b, std::function<void()> manejador)
{
    QObject::connect(b, &QToolButton::clicked, contexto, [b, manejador = std::move(manejador)] {
        if (b->isEnabled())
            platform::Application::instance().guard(manejador);
    });
}

} // namespace

void TfrmFormaMaestro::conectarMenus()
{
    // The grid's pop-up menu: the colour commands; the column entries follow at start-up.
    PpMGrilla = new QMenu(this);
    PpMGrilla->setObjectName(QStringLiteral("PpMGrilla"));
    auto entrada = [this](const char* nombre, const QString& texto) {
        auto* a = new QAction(texto, PpMGrilla);
        a->setObjectName(QString::fromLatin1(nombre));
        PpMGrilla->addAction(a);
        return a;
    };
    ColorFoco1 = entrada("ColorFoco1", QStringLiteral("Color Foco"));
    DesactivarColores1 = entrada("DesactivarColores1", QStringLiteral("Desactivar Colores"));
    ColoresDefault1 = entrada("ColoresDefault1", QStringLiteral("Colores Default"));
    ColorFilaA1 = entrada("ColorFilaA1", QStringLiteral("Color Fila A"));
    ColorFilaB1 = entrada("ColorFilaB1", QStringLiteral("Color Fila B"));
    conectarAccion(this, ColorFoco1, [this] { ColorFoco1Click(); });
    conectarAccion(this, DesactivarColores1, [this] { DesactivarColores1Click(); });
    conectarAccion(this, ColoresDefault1, [this] { ColoresDefault1Click(); });
    conectarAccion(this, ColorFilaA1, [this] { ColorFilaA1Click(); });
    conectarAccion(this, ColorFilaB1, [this] { ColorFilaB1Click(); });
    // With this policy the grid does not handle the right click itself but emits
    // customContextMenuRequested, which the connection below needs.
    DBGFrm->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a title is the grid's own (it opens the title's link).
    DBGFrm->horizontalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);
    // For a scrolling widget Qt gives the point in viewport coordinates, so it is mapped through
    // the viewport; mapping it through the grid would shift the menu by the size of its headers.
    connect(DBGFrm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PpMGrilla->popup(DBGFrm->viewport()->mapToGlobal(p)); });

    // Record clipboard: the buttons and the menu entries do the same.
    conectarBoton(this, SpeedButton2, [this] { SpeedButton2Click(); });
    conectarBoton(this, SpeedButton4, [this] { SpeedButton4Click(); });
    conectarAccion(this, MnuICopiar, [this] { spCopiarClick(); });
    conectarAccion(this, MnuIPegar, [this] { SpbPegarClick(); });

    conectarAccion(this, Ayuda1, [this] { Ayuda1Click(); });
    conectarAccion(this, zzz1, [this] { zzz1Click(); });
    // The menu entry runs the handler named for the logo, so there is a single about box to
    // maintain.
    conectarAccion(this, AcercadeOrvane1, [this] { ImgOrvaneClick(); });
    ImgOrvane->setCursor(Qt::PointingHandCursor);
    auto* ayuda = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(ayuda, &QShortcut::activated, this, [this] { modoAyuda(); });
    // Ctrl+F1 (the "?" menu's shortcut) opens that menu.
    connect(MnuAyuda->menuAction(), &QAction::triggered, this,
            [this] { MMnFrm->setActiveAction(MnuAyuda->menuAction()); });
    DBQbe1->setIcon(icono(QStringLiteral("QBE")));

    // Hints of the menu entries in the status panel, as the buttons' hints are.
    QList<QMenu*> menus = findChildren<QMenu*>();
    menus << MnuParametros;
    for (QMenu* m : std::as_const(menus)) {
        connect(m, &QMenu::hovered, this, [](QAction* a) {
            // The status tip has priority. When there is none the tool tip serves, and Qt derives
            // that from the entry's text if nobody set it, so an entry without any tip still shows
            // its own name.
            platform::Application::instance().showHint(a->statusTip().isEmpty() ? a->toolTip()
                                                                                : a->statusTip());
        });
        // An empty hint ends the display: it is the value for which MostrarAyuda puts the product
        // line back.
        connect(m, &QMenu::aboutToHide, this,
                [] { platform::Application::instance().showHint(QString()); });
    }
}

// ---- Grid colours ----

void TfrmFormaMaestro::CustomColor(QChar item)
{
    // The dialog starts from the colour now in use. 'A' and 'B' select the two row colours; any
    // other letter, such as the 'F' of ColorFoco1Click, keeps this first value, the focus colour.
    controls::TColor actual = DBGFrm->ColorFoco();
    if (item == QLatin1Char('A'))
        actual = DBGFrm->ColorFilaA();
    else if (item == QLatin1Char('B'))
        actual = DBGFrm->ColorFilaB();
    QColorDialog ColorGrilla(controls::fromTColor(actual), this);
    ColorGrilla.setObjectName(QStringLiteral("ColorGrilla"));
    // The toolkit's own dialog, in Spanish like the rest: a desktop's dialog speaks the
    // desktop's language.
    ColorGrilla.setOption(QColorDialog::DontUseNativeDialog);
    // Cancelling leaves the grid as it was and does not mark the colours as changed.
    if (MessageService::execModal(ColorGrilla) != QDialog::Accepted)
        return;
    DBGFrm->EstablecerColores(false, item, QVariant(ColorGrilla.currentColor()));
    // coloresCambiados returns a reference, so this assignment sets the flag itself. Each of the
    // colour commands has to set it after its change.
    coloresCambiados() = true;
}

void TfrmFormaMaestro::ColorFoco1Click()
{
    CustomColor(QLatin1Char('F'));
}

void TfrmFormaMaestro::ColorFilaA1Click()
{
    CustomColor(QLatin1Char('A'));
}

void TfrmFormaMaestro::ColorFilaB1Click()
{
    CustomColor(QLatin1Char('B'));
}

void TfrmFormaMaestro::DesactivarColores1Click()
{
    // Same letter and same empty colour as in ColoresDefault1Click; the first argument alone tells
    // switching the colours off (true) from restoring the defaults (false).
    DBGFrm->EstablecerColores(true, QLatin1Char('G'), QVariant());
    coloresCambiados() = true;
}

void TfrmFormaMaestro::ColoresDefault1Click()
{
    DBGFrm->EstablecerColores(false, QLatin1Char('G'), QVariant());
    coloresCambiados() = true;
}

// ---- Column entries of the grid's pop-up ----

void TfrmFormaMaestro::construirColumnasGrilla()
{
    // Reads the columns visible at this moment and appends one entry for each distinct title to
    // the pop-up, so conectarMenus must have created PpMGrilla. Nothing is removed first: a second
    // call would add the entries again.
    QStringList titulos;
    // The titles come from tituloColumna, the same method SetupColumnaGrilla compares with later.
    // If the two took them from different sources, an entry might not find its column.
    for (int i = 0; i < DBGFrm->visibleColumnCount(); ++i)
        titulos << tituloColumna(i);
    const QStringList lista = maestro::titulosColumnas(titulos);
    // Without titles no separator is added either, which would otherwise hang at the end of the
    // menu.
    if (lista.isEmpty())
        return;
    PpMGrilla->addSeparator();
    for (const QString& t : lista) {
        // Titles are shown as written: an "&" of a title is no hot key.
        QString texto = t;
        texto.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* a = new QAction(texto, PpMGrilla);
        a->setObjectName(QStringLiteral("MnuIColumna"));
        PpMGrilla->addAction(a);
        // The action itself is captured, not a column number: the handler works from the entry's
        // text at the time of the click.
        conectarAccion(this, a, [this, a] { SetupColumnaGrilla(a); });
    }
}

// The text that identifies a column to the user, from the first source that has one: the column's
// own title, the display label of its field, or the field name. The first and last are tried only
// if the grid returns a column for that position. With none of them the result is empty, and
// titulosColumnas leaves it out.
QString TfrmFormaMaestro::tituloColumna(int columna) const
{
    const controls::GridColumn* c = DBGFrm->visibleColumn(columna);
    QString t = c ? c->title() : QString();
    if (t.isEmpty())
        if (data::Field* f = DBGFrm->columnField(columna))
            t = f->displayLabel();
    if (t.isEmpty() && c)
        t = c->fieldName();
    return t.trimmed();
}

// Moves the grid's cursor to the column named by the entry. The column is searched by title on
// each click, because its position may have changed since the menu was built. If two visible
// columns share a title the first one wins; if the column is no longer visible nothing happens.
void TfrmFormaMaestro::SetupColumnaGrilla(QAction* entrada)
{
    QString titulo = entrada->text().trimmed();
    const qsizetype amp = titulo.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        titulo.remove(amp, 1);
    for (int i = 0; i < DBGFrm->visibleColumnCount(); ++i)
        if (tituloColumna(i) == titulo) {
            const QModelIndex actual = DBGFrm->currentIndex();
            // The current row is kept, so only the column changes. Without a current cell Qt
            // reports row -1, and qMax turns that into row 0.
            DBGFrm->setCurrentIndex(DBGFrm->model()->index(qMax(0, actual.row()), i));
            // Gives the grid the keyboard, so the arrow keys go on from the cell just chosen.
            DBGFrm->setFocus();
            return;
        }
}

// ---- Calculator ----

QString TfrmFormaMaestro::programaCalculadora()
{
    // A program named in textos.ini wins over the search below. It is returned as written, apart
    // from outer blanks, and its existence is not checked here; if it cannot be started, zzz1Click
    // reports the error.
    const platform::IniFile ini(
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));
    const QString configurado =
        ini.readString(QStringLiteral("PROGRAMAS"), QStringLiteral("Calculadora"));
    if (!configurado.trimmed().isEmpty())
        return configurado.trimmed();
    // The desktops' own calculators, the most common first.
    for (const char* nombre : {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                               "qalculate-gtk", "qalculate-qt", "xcalc"}) {
        // findExecutable looks through the directories of PATH and returns the full path, or an
        // empty text if the program is absent; the first one found ends the search.
        const QString ruta = QStandardPaths::findExecutable(QString::fromLatin1(nombre));
        if (!ruta.isEmpty())
            return ruta;
    }
    return {};
}

// Both failures, no program found and a program that does not start, are thrown and not shown
// here; conectarAccion runs this handler under guard. The program is started as a command line, so
// the setting can carry arguments.
void TfrmFormaMaestro::zzz1Click()
{
    const QString programa = programaCalculadora();
    if (programa.isEmpty())
        throw Exception(QStringLiteral(
            "No se encontró una calculadora en este equipo. Indique el programa en la clave "
            "\"Calculadora\" de la sección [PROGRAMAS] de textos.ini."));
    QString error;
    if (!platform::Process::startCommandLine(programa, &error))
        throw Exception(error);
}

// ---- About, linked libraries, company flags ----

void TfrmFormaMaestro::ImgOrvaneClick()
{
    const auto& s = session::session();
    dialogs::TFrmGnAcerc acerca(this);
    // The client's program name, date and version come from the session, the server's date and
    // version from the form, so the box shows both sides together.
    acerca.PGn_Acercade(NotasOrvane->TituloForma(), s.gStNomProg, s.gStFechaCliente,
                        s.gStVersionCliente, gStSvrDate, gStSvrVersion);
    MessageService::execModal(acerca);
    // Override cursors are stacked in Qt and one restore removes one level. The loop empties the
    // stack, so no wait cursor remains after the box closes.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A disabled entry explains itself: the status tip takes priority in the hover hint that
// conectarMenus sets up. When there are codes the tip is cleared, so the hint goes back to the
// entry's tool tip.
void TfrmFormaMaestro::habilitarVexaflags(bool hayCodigos)
{
    MnuIGnVexaf->setEnabled(hayCodigos);
    MnuIGnVexaf->setStatusTip(
        hayCodigos ? QString() : QStringLiteral("El programa no tiene variables Vexaflags"));
}

void TfrmFormaMaestro::mostrarVexaflags()
{
    // With no variables there is nothing to show and the call ends without a message;
    // habilitarVexaflags has already given the reason in the entry's hint.
    if (variablesVexaflags().isEmpty())
        return;
    dialogs::TDlgVexaflags flags(this, variablesVexaflags(), DCOMCnction);
    {
        // The wait cursor covers the loading only. Its block ends before execModal, or it would
        // stay on over the dialog while the user works in it.
        platform::CursorGuard espera;
        flags.mostrar(); // a database error stops here, before the dialog shows
    }
    MessageService::execModal(flags);
}

// ---- Help and hints ----

void TfrmFormaMaestro::Ayuda1Click()
{
    // The help document is found in steps: the program's row in gn_progr gives its name in
    // rtf_help, destinoDocumento joins that with the help folder, and openDocument hands the
    // result to the desktop.
    const QString carpeta = dialogs::ayuda::carpetaAyuda();
    QString documento;
    {
        // The block limits the wait cursor and the use of CdsTemporal to the query, so both are
        // finished with before any message box waits for the user.
        platform::CursorGuard espera;
        LimpiezaTemporal limpieza{CdsTemporal};
        // CdsTemporal is shared scratch space and may still hold another query's rows, so it is
        // closed before its command changes.
        CdsTemporal->close();
        CdsTemporal->setCommandText(QStringLiteral(
            " select * from gn_progr  where upper (cod_prog) = upper(:P_COD_PROG) "));
        // Parameters left from an earlier command are dropped, so the query runs with P_COD_PROG
        // alone. Both sides of its condition are in upper case, so the case of the program name
        // does not matter.
        CdsTemporal->params().clear();
        CdsTemporal->params()
            .add(QStringLiteral("P_COD_PROG"), transport::FieldType::String)
            .setAsString(session::session().gStNomProg);
        CdsTemporal->open();
        // No row, no rtf_help column or a blank value all leave documento empty; destinoDocumento
        // then decides with an empty name, and no error is raised here.
        if (!CdsTemporal->isEmpty())
            if (data::Field* f = CdsTemporal->findField(QStringLiteral("rtf_help")))
                documento = f->asString().trimmed();
    }
    const QString destino = dialogs::ayuda::destinoDocumento(carpeta, documento);
    if (destino.isEmpty()) {
        // The page is written for whoever looks for it; the user is told at once.
        dialogs::ayuda::escribirPaginaError(lineaProducto());
        MessageService::messageBox(dialogs::ayuda::kSinDocumento, windowTitle(),
                                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    QString error;
    // A destination was found but could not be opened: the same message as above, with the
    // system's reason added.
    if (!platform::openDocument(destino, &error))
        MessageService::messageBox(dialogs::ayuda::kSinDocumento + QStringLiteral(": ") + error,
                                   windowTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TfrmFormaMaestro::MostrarAyuda(const QString& hint)
{
    // An empty hint means that the pointer has left or the menu has closed, and the cell returns
    // to the product line that buildLayout put there.
    PD->setText(hint.isEmpty() ? lineaProducto() : hint);
}

void TfrmFormaMaestro::MostrarAdmonTareas()
{
    QWidget* host = platform::Application::instance().ownerWindow();
    if (!host)
        return;
    // The owner may be a widget inside a larger window, and only the top-level window can be
    // restored, raised and activated.
    QWidget* ventana = host->window();
    // A minimized window has to be restored first, since raising it does not bring it back to the
    // screen.
    if (ventana->isMinimized())
        ventana->showNormal();
    ventana->raise();
    ventana->activateWindow();
    // Focus is given last, to the owner and not to its window, so the keyboard goes to it once the
    // window is active.
    host->setFocus();
}

// Entering and leaving a control share mostrarHint; the second argument tells it whether to show
// the hint or take it away.
void TfrmFormaMaestro::ObjectMouseEnter(QObject* Sender)
{
    mostrarHint(Sender, true);
}

void TfrmFormaMaestro::ObjectMouseLeave(QObject* Sender)
{
    mostrarHint(Sender, false);
}

// Starts Qt's "What's This?" mode, in which the next click asks for a widget's help. Entering it
// pushes an override cursor; changeOverrideCursor swaps that one for the form's own and adds no
// level, so Qt's restore on leaving the mode still balances. Without a cursor of its own the form
// keeps Qt's.
void TfrmFormaMaestro::modoAyuda()
{
    QWhatsThis::enterWhatsThisMode();
    if (m_cursorAyuda && QApplication::overrideCursor())
        QApplication::changeOverrideCursor(*m_cursorAyuda);
}

// ---- Rights on every path ----

void TfrmFormaMaestro::aplicarDerechosAcciones()
{
    // A right is a text, and "N" alone denies it; any other value leaves the control as it is. The
    // method only takes away and never enables anything, so a right granted later needs its
    // controls enabled elsewhere. It must run after the menus and buttons have been created.
    const Derechos& d = derechos();
    const auto N = QLatin1String("N");
    // Switches off one control and writes the reason into its hint. Null is accepted because some
    // callers pass the result of findChild or a menu that may not exist. Widgets and actions need
    // separate branches, as they share no base class with setEnabled.
    auto quitar = [](QObject* control, Right r) {
        if (!control)
            return;
        if (auto* w = qobject_cast<QWidget*>(control)) {
            w->setEnabled(false);
            // A widget's new hint is built from its current one, so running this twice on the same
            // button would repeat the reason.
            w->setToolTip(maestro::hintSinDerecho(w->toolTip(), r));
        } else if (auto* a = qobject_cast<QAction*>(control)) {
            a->setEnabled(false);
            // For an action the base is its text, which stays unchanged. The result also goes into
            // the status tip, which the hover hint prefers, so the status bar shows why the entry
            // is off.
            a->setToolTip(maestro::hintSinDerecho(a->text(), r));
            a->setStatusTip(a->toolTip());
        }
    };
    if (d.consulta == N)
        for (QObject* c : std::initializer_list<QObject*>{DBQbe1, QBE1, TBtnFiltro, SpFiltroFecha})
            quitar(c, Right::Query);
    if (d.impresion == N)
        for (QObject* c : std::initializer_list<QObject*>{
                 spbReporte, spbPreview, MnuIPresentacion, MnuIImprimir, MnuIGenerarReportes,
                 SpdBttnGraph, SpdBttnReportes, SpExportaExcel, spAccessExport, MnuIExportarExcel,
                 MnuIExportarAccess, MnuExportar->findChild<QAction*>(QStringLiteral("MnuITexto")),
                 MnuExportar->findChild<QAction*>(QStringLiteral("MnuIXml")),
                 // A merge writes the rows shown to a data file, and the server keeps its
                 // definitions for users who may print and export: the same right here.
                 static_cast<QObject*>(SpBAyuda),
                 MnuWord ? static_cast<QObject*>(MnuWord->menuAction()) : nullptr})
            quitar(c, Right::Print);
    // Pasting inserts a record.
    if (d.insercion == N)
        for (QObject* c : std::initializer_list<QObject*>{SpeedButton4, MnuIPegar})
            quitar(c, Right::Insert);
    // A group item the rights hide is also off, so that no shortcut or script reaches it.
    const session::RightsFlags& r = session::session().rights;
    // The group operations have separate rights for the two kinds of log, so these come from the
    // session's flags and not from the "N" texts used above.
    const std::pair<QAction*, Right> grupo[] = {
        {MnuIActualizaLogRegistro, Right::GroupUpdateRecordLog},
        {MnuIActualizaLogGeneral, Right::GroupUpdateGeneralLog},
        {MnuIBorradoLogRegistro, Right::GroupDeleteRecordLog},
        {MnuIBorradoLogGeneral, Right::GroupDeleteGeneralLog}};
    for (const auto& [accion, derecho] : grupo)
        if (!r.granted(derecho))
            quitar(accion, derecho);
    // The navigator's buttons that the rights took away are hidden; a disabled one says why.
    const std::pair<controls::NavigateBtn, Right> navegador[] = {
        {controls::NavigateBtn::First, Right::Query},
        {controls::NavigateBtn::Prior, Right::Query},
        {controls::NavigateBtn::Next, Right::Query},
        {controls::NavigateBtn::Last, Right::Query},
        {controls::NavigateBtn::Insert, Right::Insert},
        {controls::NavigateBtn::Delete, Right::Delete},
        {controls::NavigateBtn::Edit, Right::Edit}};
    // The list pairs each button with the right it needs. Cancel is not in it, so its hint never
    // changes here.
    for (const auto& [boton, derecho] : navegador) {
        // Picks the text that goes with the right: the four movement buttons depend on consulta,
        // Insert on insercion, Delete on borrado, and what remains, Edit, on edicion. A further
        // right in the table would fall into that last case unless it gets its own branch.
        const QString& valor = derecho == Right::Query    ? d.consulta
                               : derecho == Right::Insert ? d.insercion
                               : derecho == Right::Delete ? d.borrado
                                                          : d.edicion;
        // Only the hint is changed; the button's enabled state is not touched here. A button that
        // the navigator does not return is passed over.
        if (valor == N)
            if (QToolButton* b = QNvgdrFrm->button(boton))
                b->setToolTip(maestro::hintSinDerecho(b->toolTip(), derecho));
    }
}

} // namespace orv::forms
