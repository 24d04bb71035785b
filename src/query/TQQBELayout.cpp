// The query dialog's controls: the menu of operators, the "General" and "Consultas" tabs.
#include "query/TQQBE.h"

#include "controls/Colors.h"
#include "controls/TQsCmbCodigo.h"
#include "controls/TQsFecha.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "query/AsignarSQL.h"
#include "query/ConsultasGuardadas.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "query/detail/TQQBEParts.h"

namespace orv::query {

using platform::MessageService;
using namespace detail;

namespace {

const QString kHintGrid =
    QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta");

// One row feeds two controls. The combo box shows patron with significado, the pop-up menu shows
// patron with significadoMenu, and both work with the same codigo. The texts are UTF-8, so they
// must be read with fromUtf8 for the accented ones to come out right.
struct Operador
{
    const char* patron;
    const char* significado;
    const char* significadoMenu;
    // Blanks are part of the code: ">= " ends in one and "between    and" leaves a gap for the
    // first value. The text is passed on exactly as written here, so trimming an entry changes
    // what gets inserted.
    const char* codigo;
};

// The operators of the combo box and of the pop-up menu, in the order that selects the code.
const Operador kOperadores[] = {
    {"x=y", "Igual", "Igual", "="},
    {"x<>y", "No Igual", "No Igual", "<>"},
    {"x >y", "Mayor que", "Mayor que", ">"},
    {"x>= y", "Mayor o Igual que", "Mayor o Igual que", ">= "},
    {"x< y", "Menor que", "Menor que", "< "},
    {"x<= y", "Menor o Igual que", "Menor o Igual que", "<= "},
    {"IS NULL", "Nulo", "Nulo", "IS NULL"},
    {"IS NOT NULL", "No Nulo", "No Nulo", "IS NOT NULL"},
    {"x IN (a,b,c ... )", "Incluido en", "Incluido en", "IN ( ) "},
    {"x between a and b", "Entre", "Entre", "between    and"},
    {"x not between a and b", "No este entre", "No este Entre", "not between   and"},
    {"x=y or x=z", "o", "o", " or "},
    {"expr()", "Expresion", "Expresión", "EXPR( )"},
    {"x=y AND x=z", "y", "y", " and "},
};

// Each text is at once the menu caption, the tail of the action's object name and the value stored
// in FStFormatoFecha, so rewording a caption also changes the stored format.
const char* const kFormatos[] = {"mm/dd/yyyy",  "dd/mm/yyyy",  "yyyy/mm/dd", "yyyy-mm-dd",
                                 "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd",   "yyyyddmm"};

// The position in the list is the row number in SGAdicContr: "Cargo" is row 0 and "Fecha de
// Contrato" is row 19. The grid takes its row count from the array, but inserting an entry in the
// middle shifts the rows below it.
const char* const kFilasContrato[] = {"Cargo",
                                      "Centro de Costo",
                                      "Centro de Trabajo",
                                      "Area de Riesgo",
                                      "Grupo de Prototipos",
                                      "Clase de Nómina",
                                      "Tipo de Contrato",
                                      "Tipo de Salario",
                                      "Forma de Pago",
                                      "Arbol",
                                      "Identificador de Arbol",
                                      "Código Nivel 1",
                                      "Código Nivel 2",
                                      "Código Nivel 3",
                                      "Código Nivel 4",
                                      "Código Nivel 5",
                                      "Código Nivel 6",
                                      "Código Nivel 7",
                                      "Dependencia",
                                      "Fecha de Contrato"};
// Same rule as for the contract rows: the index is the row of SGAdicEmple, from "Nombres" at 0 to
// "Estado Civil" at 7.
const char* const kFilasBiodata[] = {
    "Nombres", "Apellidos",    "Tipo de Documento",   "Código Interno",
    "Sexo",    "Nacionalidad", "Fecha de Nacimiento", "Estado Civil"};

// The parent owns the button, so nobody deletes it by hand. The caller connects the click.
QPushButton* boton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                   const QRect& geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setGeometry(geometry);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter pressed in
    // the search box or a grid could then click one of them.
    b->setAutoDefault(false);
    return b;
}

// Makes a title strip out of a label: white bold text centred on navy.
QLabel* encabezado(QWidget* parent, const char* name, const QString& caption, const QRect& g)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(g);
    l->setAlignment(Qt::AlignCenter);
    // A label normally leaves its background to the parent. Without this the Window colour set
    // below would not be painted and the white text would stand on the tab's own colour.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, controls::fromTColor(controls::colors::Navy));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Common base of the criteria grid and the two extra filter grids. It sets only what they share;
// rows, titles, column widths and signal connections are left to the caller, and the criteria grid
// shows its row header again afterwards.
QTableWidget* grilla(QWidget* parent, const char* name, int columns)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setColumnCount(columns);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts by typing, with the edit key or by clicking a cell that is already selected.
    // Double click is left out on purpose of the set, which keeps it free for the
    // cellDoubleClicked handler of the criteria grid.
    g->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::SelectedClicked);
    // With this policy the grid only emits customContextMenuRequested. No menu appears until the
    // caller connects that signal to the operators menu.
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    detail::fondoGrilla(g, controls::colors::InfoBk);
    return g;
}

// The page is created without a parent because addTab gives it one; from then on the tab widget
// owns it. An ampersand in the caption marks the shortcut letter.
QWidget* pestana(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    tabs->addTab(w, caption);
    return w;
}
} // namespace

TQQBE::TQQBE(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("QQBE"));
    setWindowTitle(QStringLiteral("ORVANE QBE - Query by Example Ver 19.0.2.1"));
    // All controls are placed by fixed pixel coordinates and no layout moves them, so the window
    // size is fixed too. Changing it means revisiting the geometries in the construir methods.
    setFixedSize(636, 366);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 636, 366);
    TbsGeneral = pestana(PageControl1, "TbsGeneral", QStringLiteral("&General"));
    TbsConsultas = pestana(PageControl1, "TbsConsultas", QStringLiteral("&Consultas"));

    // The two tab pages must exist before this point, because construirGeneral and
    // construirConsultas use them as parents for everything they create.
    construirMenu();
    construirGeneral();
    construirConsultas();
    // From here on eventFilter sees events of the whole application, not just of this dialog.
    // Installing it last means the control pointers are already set when the first event arrives.
    qApp->installEventFilter(this);
}

// Defined here, where ConsultasGuardadas.h is included, because m_consultas is a unique_ptr to a
// type the dialog's header only declares, and deleting it needs the complete type.
TQQBE::~TQQBE()
{
    // Taken out before the members and child widgets are destroyed, so that events sent during the
    // teardown do not come through this filter.
    qApp->removeEventFilter(this);
}

// Builds a single pop-up shared by the three grids. An operator entry hands over only its code and
// no grid, so finding the target cell is left to insertarOperador.
void TQQBE::construirMenu()
{
    PppMnExpresiones = new QMenu(this);
    PppMnExpresiones->setObjectName(QStringLiteral("PppMnExpresiones"));
    int i = 0;
    for (const Operador& op : kOperadores) {
        const QString caption = QString::fromUtf8(op.patron) + QStringLiteral("          ") +
                                QString::fromUtf8(op.significadoMenu);
        QAction* a = PppMnExpresiones->addAction(caption);
        // The first 13 entries are named PruebaToken1 to PruebaToken13, counting from one while i
        // counts from zero. The 14th, with i = 13, gets the fixed name; a row added after it would
        // take the same branch and share that name.
        a->setObjectName(i < 13 ? QStringLiteral("PruebaToken%1").arg(i + 1)
                                : QStringLiteral("xyANDxz1"));
        const QString codigo = QString::fromUtf8(op.codigo);
        connect(a, &QAction::triggered, this, [this, codigo] {
            platform::Application::instance().guard([&] { insertarOperador(codigo); });
        });
        ++i;
    }
    // The date formats hang as a submenu below the operators, so they are reached by the same
    // right click.
    FormatoFecha1 = PppMnExpresiones->addMenu(QStringLiteral("Formato Fecha"));
    FormatoFecha1->setObjectName(QStringLiteral("FormatoFecha1"));
    for (const char* formato : kFormatos) {
        QAction* a = FormatoFecha1->addAction(QString::fromLatin1(formato));
        a->setObjectName(QStringLiteral("MnuFormato_") + QString::fromLatin1(formato));
        // Picking a format only stores it; no text already in the grid is rewritten here.
        connect(a, &QAction::triggered, this, [this, a] {
            QString f = a->text();
            // An action's text can carry an ampersand as shortcut marker. Removing it keeps the
            // stored format equal to the entry of kFormatos.
            f.remove(QLatin1Char('&'));
            FStFormatoFecha = f;
        });
    }
}

// Fills the first tab in two columns: criteria grid, search box, operator combo and main buttons
// from x = 4 to 424, and the sort list, sort direction and saved queries from 430 to 626.
void TQQBE::construirGeneral()
{
    QWidget* t = TbsGeneral;
    StringGrid1 = grilla(t, "StringGrid1", 4);
    StringGrid1->setGeometry(4, 4, 420, 232);
    StringGrid1->setToolTip(kHintGrid);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"),
                                            QStringLiteral("EXPRESION QBE"), QStringLiteral("TIPO"),
                                            QStringLiteral("CAMPO")});
    // Starting widths only. They add up to 506 pixels while the grid is 420 wide; ajustarColumnas
    // is the method that fits them to the grid.
    const int anchos[] = {180, 200, 29, 97};
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, anchos[c]);
    // Rows can be dragged by their narrow row header to another place. The criteria are joined
    // with AND whatever their order, so the order only serves the reader.
    StringGrid1->verticalHeader()->show();
    // Dragging changes only the visual order. The logical row numbers stay, so item(row, column)
    // still reaches the same field after a move.
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->verticalHeader()->setFixedWidth(12);
    // Fixed stops the user from resizing the rows but does not prevent moving them.
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    Edit1 = new QLineEdit(t);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(4, 240, 180, 22);
    Edit1->setPlaceholderText(QStringLiteral("Buscar campo"));
    // textChanged also fires when code sets the text, so clearing or filling Edit1 from the
    // program runs the search as well.
    connect(Edit1, &QLineEdit::textChanged, this, &TQQBE::BuscarCampo);

    QsCmbCodigo1 = new controls::TQsCmbCodigo(t);
    QsCmbCodigo1->setObjectName(QStringLiteral("QsCmbCodigo1"));
    QsCmbCodigo1->setGeometry(188, 240, 236, 22);
    QsCmbCodigo1->setToolTip(QStringLiteral("Condiciones posibles para filtro"));
    QStringList codigos;
    for (const Operador& op : kOperadores) {
        QsCmbCodigo1->addItem(QString::fromUtf8(op.patron) + QStringLiteral("          ") +
                              QString::fromUtf8(op.significado));
        codigos << QString::fromUtf8(op.codigo);
    }
    // Captions and codes were collected in the same pass over kOperadores, so combo index n and
    // code n belong to the same operator. Items added to only one of the two lists would break
    // that match.
    QsCmbCodigo1->setCodigos(codigos);
    // Index -1 means no operator is chosen, which lets the placeholder text show.
    QsCmbCodigo1->setCurrentIndex(-1);
    QsCmbCodigo1->setPlaceholderText(QStringLiteral("Condiciones posibles para filtro"));
    // activated answers only to the user, also when the same entry is picked again. An operator
    // can therefore be chosen twice in a row, and setting the index from code triggers nothing.
    connect(QsCmbCodigo1, &QComboBox::activated, this, &TQQBE::elegirOperadorCombo);

    SpdBttnAceptar = boton(t, "SpdBttnAceptar", QStringLiteral("Aceptar"),
                           QStringLiteral("Aceptar Selección"), QRect(4, 268, 80, 26));
    SpdBttnCancelar =
        boton(t, "SpdBttnCancelar", QStringLiteral("Cancelar"), QString(), QRect(88, 268, 80, 26));
    SpdBtnCriterio = boton(t, "SpdBtnCriterio", QStringLiteral("Ordenar"),
                           QStringLiteral("Digitar Criterios de Orden"), QRect(172, 268, 80, 26));
    SpdBttnLimpiar =
        boton(t, "SpdBttnLimpiar", QStringLiteral("Limpiar"), QString(), QRect(256, 268, 80, 26));
    // Help about the dialog has nothing to show yet: the button stays off and says so.
    SpBttnAyuda =
        boton(t, "SpBttnAyuda", QStringLiteral("Ayuda"),
              QStringLiteral("Ayuda Acerca de QBE (aún no disponible)"), QRect(340, 268, 80, 26));
    SpBttnAyuda->setEnabled(false);
    connect(SpdBttnAceptar, &QPushButton::clicked, this, &TQQBE::aceptarConBoton);
    connect(SpdBttnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpdBtnCriterio, &QPushButton::clicked, this, &TQQBE::Ordenar);
    // Clears both tabs, since the second one has no clear button of its own.
    connect(SpdBttnLimpiar, &QPushButton::clicked, this, [this] {
        LimpiarCriterios();
        LimpiarFiltrosAdicionales();
    });

    PnlOrdenamiento = encabezado(t, "PnlOrdenamiento", QStringLiteral("Campos Ordenamiento"),
                                 QRect(430, 4, 196, 18));
    ListBoxO = new QListWidget(t);
    ListBoxO->setObjectName(QStringLiteral("ListBoxO"));
    ListBoxO->setGeometry(430, 24, 164, 80);
    ListBoxO->setToolTip(QStringLiteral("Campos sobre los cuales se va a ordenar"));
    SpbArriba = boton(t, "SpbArriba", QStringLiteral("▲"), QStringLiteral("Aumentar Prioridad"),
                      QRect(598, 24, 28, 24));
    SpdBttnBorrado = boton(t, "SpdBttnBorrado", QStringLiteral("✕"),
                           QStringLiteral("Eliminar Elemento"), QRect(598, 52, 28, 24));
    SpbAbajo = boton(t, "SpbAbajo", QStringLiteral("▼"), QStringLiteral("Disminuir Prioridad"),
                     QRect(598, 80, 28, 24));
    // The delta is a step in the list: -1 moves towards the top, which is the higher sort
    // priority, and 1 towards the bottom.
    connect(SpbArriba, &QPushButton::clicked, this, [this] { moverOrden(-1); });
    connect(SpbAbajo, &QPushButton::clicked, this, [this] { moverOrden(1); });
    connect(SpdBttnBorrado, &QPushButton::clicked, this, [this] {
        // An item can be current without being selected, so both are checked before removing it;
        // an empty list gives null and nothing happens. Deleting a QListWidgetItem also takes it
        // out of its list.
        if (QListWidgetItem* it = ListBoxO->currentItem(); it && it->isSelected())
            delete it;
    });

    RdGrpOrden = new QGroupBox(t);
    RdGrpOrden->setObjectName(QStringLiteral("RdGrpOrden"));
    RdGrpOrden->setGeometry(430, 106, 196, 30);
    RdGrpOrdenAsc = new QRadioButton(QStringLiteral("Asc"), RdGrpOrden);
    RdGrpOrdenAsc->setObjectName(QStringLiteral("RdGrpOrdenAsc"));
    RdGrpOrdenAsc->setGeometry(8, 6, 80, 18);
    // The two radio buttons exclude each other because they share the group box as parent.
    // Ascending is the starting choice.
    RdGrpOrdenAsc->setChecked(true);
    RdGrpOrdenDesc = new QRadioButton(QStringLiteral("Desc"), RdGrpOrden);
    RdGrpOrdenDesc->setObjectName(QStringLiteral("RdGrpOrdenDesc"));
    RdGrpOrdenDesc->setGeometry(104, 6, 80, 18);
    // clicked is not emitted by setChecked, so code can show a direction in these buttons without
    // running RdGrpOrdenClick.
    connect(RdGrpOrdenAsc, &QRadioButton::clicked, this, &TQQBE::RdGrpOrdenClick);
    connect(RdGrpOrdenDesc, &QRadioButton::clicked, this, &TQQBE::RdGrpOrdenClick);

    PnlHistorial = encabezado(t, "PnlHistorial", QStringLiteral("Historial Consultas"),
                              QRect(430, 140, 196, 18));
    LstVwConsulta = new QListWidget(t);
    LstVwConsulta->setObjectName(QStringLiteral("LstVwConsulta"));
    LstVwConsulta->setGeometry(430, 160, 196, 100);
    LstVwConsulta->setViewMode(QListView::ListMode);
    LstVwConsulta->setIconSize(QSize(16, 16));
    LstVwConsulta->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
    connect(LstVwConsulta, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        platform::Application::instance().guard([&] { cargarSeleccion(it); });
    });
    // itemChanged fires for any change to an item's data, not only for a finished in-place edit.
    // Code that changes the text of a listed item reaches renombrar too, unless the list's signals
    // are blocked.
    connect(LstVwConsulta, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        platform::Application::instance().guard([&] { renombrar(it); });
    });
    connect(LstVwConsulta, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* actual, QListWidgetItem*) {
                // Keeps the caption as it was when the item became current, which is the name
                // before any edit. When the list has no current item, the name is emptied.
                m_nombreEnEdicion = actual ? actual->text() : QString();
            });

    SpdBttnAnterior = boton(t, "SpdBttnAnterior", QStringLiteral("◀"),
                            QStringLiteral("Anterior Consulta"), QRect(430, 264, 46, 26));
    SpdBttnSiguiente = boton(t, "SpdBttnSiguiente", QStringLiteral("▶"),
                             QStringLiteral("Siguiente Consulta"), QRect(480, 264, 46, 26));
    SpdBttnBorraConsulta = boton(t, "SpdBttnBorraConsulta", QStringLiteral("✕"),
                                 QStringLiteral("Borrar Consulta"), QRect(530, 264, 46, 26));
    SpdBttnNueva = boton(t, "SpdBttnNueva", QStringLiteral("✚"), QStringLiteral("Nueva Consulta"),
                         QRect(580, 264, 46, 26));
    // Makes a click handler out of a method without arguments, so that the four saved query
    // buttons run their method inside the application's guard. The method pointer is captured by
    // value because the handler outlives this call.
    auto guardado = [this](void (TQQBE::*fn)()) {
        return [this, fn] { platform::Application::instance().guard([&] { (this->*fn)(); }); };
    };
    connect(SpdBttnAnterior, &QPushButton::clicked, this, guardado(&TQQBE::AnteriorConsulta));
    connect(SpdBttnSiguiente, &QPushButton::clicked, this, guardado(&TQQBE::SiguienteConsulta));
    connect(SpdBttnBorraConsulta, &QPushButton::clicked, this,
            guardado(&TQQBE::BorrarConsultaSeleccionada));
    connect(SpdBttnNueva, &QPushButton::clicked, this, guardado(&TQQBE::NuevaConsulta));

    QsFchQBE = new controls::TQsFecha(t);
    QsFchQBE->setObjectName(QStringLiteral("QsFchQBE"));
    QsFchQBE->setToolTip(QStringLiteral("Fecha"));
    // The picker has no place of its own in the layout and starts hidden.
    QsFchQBE->hide();
    // An unknown date is ignored, so a pick without a usable date leaves the criteria as they are.
    // Otherwise the picker's text is parsed and the resulting date goes to fechaElegida.
    QsFchQBE->setOnClick([this](controls::TQsFecha& f) {
        if (f.Fecha() != controls::TQsFecha::Unknown)
            fechaElegida(platform::parseDate(f.Fecha()));
    });

    ImgOrvane = new QLabel(t);
    ImgOrvane->setObjectName(QStringLiteral("ImgOrvane"));
    ImgOrvane->setGeometry(4, 300, 32, 32);
    ImgOrvane->setPixmap(QPixmap(QStringLiteral(":/query/QBE"))
                             .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ImgOrvane->setToolTip(QStringLiteral("Acerca de Orvane"));
    auto* lblQbe = new QLabel(QStringLiteral("QBE"), t);
    lblQbe->setObjectName(QStringLiteral("Label1"));
    lblQbe->setGeometry(42, 300, 120, 16);
    QFont grande = lblQbe->font();
    grande.setBold(true);
    grande.setPointSize(11);
    lblQbe->setFont(grande);
    auto* lblVersion = new QLabel(QStringLiteral("Versión 19.0.2.1 Release"), t);
    lblVersion->setObjectName(QStringLiteral("Label2"));
    lblVersion->setGeometry(42, 318, 200, 14);

    // Only the criteria grid gets the double click handler. The two extra filter grids connect
    // their own context menu in construirConsultas.
    for (QTableWidget* g : {StringGrid1}) {
        connect(g, &QTableWidget::cellDoubleClicked, this,
                [this, g](int r, int c) { dobleClic(g, r, c); });
        // For a scrolling widget such as a table the reported point is relative to the viewport.
        // Mapping it from the grid itself would shift the menu by the size of the headers.
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
            PppMnExpresiones->popup(g->viewport()->mapToGlobal(p));
        });
    }
}

// Fills the second tab: two notices on top, the status check boxes and a second pair of accept and
// cancel buttons at the left, and an inner tab widget with one optional filter grid per page.
void TQQBE::construirConsultas()
{
    QWidget* t = TbsConsultas;
    Label3 = new QLabel(QStringLiteral("Al realizar este tipo de filtros no es posible realizar "
                                       "modificaciones a los datos seleccionados."),
                        t);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(8, 4, 616, 16);
    Label4 = new QLabel(
        QStringLiteral("Para realizar modificaciones a los datos por favor realice nuevamente QBE "
                       "sin seleccionar algun filtro o utilice el boton de Seleccionar Dato que se "
                       "encuentra en la forma principal."),
        t);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(8, 20, 616, 30);
    Label4->setWordWrap(true);
    for (QLabel* l : {Label3, Label4}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::darkRed);
        l->setPalette(p);
    }

    GBIndi = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), t);
    GBIndi->setObjectName(QStringLiteral("GBIndi"));
    GBIndi->setGeometry(8, 56, 150, 140);
    // Pairs the address of each check box member with its object name and caption, so the loop
    // below can create the box and store it in the member in one step.
    const std::pair<QCheckBox**, std::pair<const char*, const char*>> estados[] = {
        {&CBIndActiA, {"CBIndActiA", "Activos"}},
        {&CBIndActiI, {"CBIndActiI", "Inactivos"}},
        {&CBIndActiP, {"CBIndActiP", "Pensionados"}},
        {&CBIndActiJ, {"CBIndActiJ", "Jubilados"}},
        {&CBIndActiB, {"CBIndActiB", "Beneficiarios"}}};
    // The boxes stand 22 pixels apart, at y = 22, 44, 66, 88 and 110. The last one ends at 128,
    // inside the group's height of 140; a sixth would run from 132 to 150 and be cut off.
    int y = 22;
    for (const auto& [ptr, datos] : estados) {
        *ptr = new QCheckBox(QString::fromUtf8(datos.second), GBIndi);
        (*ptr)->setObjectName(QString::fromLatin1(datos.first));
        (*ptr)->setGeometry(12, y, 130, 18);
        y += 22;
    }

    PCFiltros = new QTabWidget(t);
    PCFiltros->setObjectName(QStringLiteral("PCFiltros"));
    PCFiltros->setGeometry(167, 56, 416, 256);
    TSContratos = pestana(PCFiltros, "TSContratos", QStringLiteral("Contratos"));
    TbsEmpleado = pestana(PCFiltros, "TbsEmpleado", QStringLiteral("Biodata"));

    // Builds one filter page. box and grid are references to the dialog's members, so the widgets
    // created here are stored there; filas keeps its array type, which lets std::size give the
    // number of rows.
    auto armar = [this](QWidget* tab, QCheckBox*& box, const char* boxName, QTableWidget*& grid,
                        const char* gridName, const auto& filas) {
        box = new QCheckBox(QStringLiteral("Realizar Filtros"), tab);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setGeometry(4, 4, 200, 18);
        grid = grilla(tab, gridName, 2);
        grid->setGeometry(4, 26, 400, 196);
        grid->setHorizontalHeaderLabels(
            {QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE")});
        grid->setColumnWidth(0, 200);
        grid->setColumnWidth(1, 188);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setRowCount(int(std::size(filas)));
        for (int r = 0; r < int(std::size(filas)); ++r) {
            grid->setItem(r, 0, celdaFija(QString::fromUtf8(filas[r])));
            // An empty item is put in every expression cell, so item(r, 1) is not null even where
            // nothing has been typed.
            grid->setItem(r, 1, new QTableWidgetItem);
        }
        // The check box starts unchecked, so its grid starts disabled and in the button colour,
        // replacing the one set by grilla. The two states have to agree from the start, because
        // marcarFiltro runs only when the box changes.
        grid->setEnabled(false);
        detail::fondoGrilla(grid, controls::colors::BtnFace);
        QTableWidget* g = grid;
        // toggled also fires when code changes the state, so restoring a box from the program
        // updates its grid as well. The captures copy the pointers, which stay valid after armar
        // returns.
        connect(box, &QCheckBox::toggled, this, [this, box, g] { marcarFiltro(box, g); });
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
            PppMnExpresiones->popup(g->viewport()->mapToGlobal(p));
        });
    };
    armar(TSContratos, CBAdicContr, "CBAdicContr", SGAdicContr, "SGAdicContr", kFilasContrato);
    armar(TbsEmpleado, CBAdicEmple, "CBAdicEmple", SGAdicEmple, "SGAdicEmple", kFilasBiodata);

    SpeedButton1 = boton(t, "SpeedButton1", QStringLiteral("Aceptar"),
                         QStringLiteral("Aceptar Selección"), QRect(8, 204, 80, 26));
    SpeedButton2 =
        boton(t, "SpeedButton2", QStringLiteral("Cancelar"), QString(), QRect(8, 234, 80, 26));
    // Goes through the same method as the accept button of the first tab, so accepting behaves
    // alike from either one.
    connect(SpeedButton1, &QPushButton::clicked, this, &TQQBE::aceptarConBoton);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace orv::query
