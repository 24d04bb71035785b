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

namespace orv::query {

using platform::MessageService;

namespace {

const QString kHintGrid =
    QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta");

struct Operador
{
    const char* patron;
    const char* significado;
    const char* significadoMenu;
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

const char* const kFormatos[] = {"mm/dd/yyyy",  "dd/mm/yyyy",  "yyyy/mm/dd", "yyyy-mm-dd",
                                 "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd",   "yyyyddmm"};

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
const char* const kFilasBiodata[] = {
    "Nombres", "Apellidos",    "Tipo de Documento",   "Código Interno",
    "Sexo",    "Nacionalidad", "Fecha de Nacimiento", "Estado Civil"};

using F = TQbeFiltrosAdicionales;
QString F::*const kValoresContrato[] = {&F::FCodCarg, &F::FCodCcos, &F::FCodCenp, &F::FCodArea,
                                        &F::FCodGpro, &F::FCodTnom, &F::FTipCont, &F::FTipSala,
                                        &F::FForPago, &F::FCodArbo, &F::FIdeArbo, &F::FCodNiv1,
                                        &F::FCodNiv2, &F::FCodNiv3, &F::FCodNiv4, &F::FCodNiv5,
                                        &F::FCodNiv6, &F::FCodNiv7, &F::FRmtNive, &F::FFecCont};
QString F::*const kValoresBiodata[] = {&F::FNomEmpl, &F::FApeEmpl, &F::FTipDocu, &F::FCodInte,
                                       &F::FSexEmpl, &F::FNaciona, &F::FFecNaci, &F::FEstCivi};

QPushButton* boton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                   const QRect& geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

QLabel* encabezado(QWidget* parent, const char* name, const QString& caption, const QRect& g)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(g);
    l->setAlignment(Qt::AlignCenter);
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

// The two icons of the saved-query list: a query, and the query on display.
QIcon iconoConsulta(bool enPantalla)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.setBrush(enPantalla ? QColor(255, 200, 0) : QColor(Qt::white));
    p.drawRect(2, 1, 11, 13);
    p.setPen(enPantalla ? Qt::darkRed : Qt::darkBlue);
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    return QIcon(pm);
}

QTableWidget* grilla(QWidget* parent, const char* name, int columns)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setColumnCount(columns);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::SelectedClicked);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    QPalette p = g->palette();
    p.setColor(QPalette::Base, controls::fromTColor(controls::colors::InfoBk));
    g->setPalette(p);
    return g;
}

QTableWidgetItem* celdaFija(const QString& text)
{
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return it;
}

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
    setFixedSize(636, 366);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 636, 366);
    TbsGeneral = pestana(PageControl1, "TbsGeneral", QStringLiteral("&General"));
    TbsConsultas = pestana(PageControl1, "TbsConsultas", QStringLiteral("&Consultas"));

    construirMenu();
    construirGeneral();
    construirConsultas();
    qApp->installEventFilter(this);
}

TQQBE::~TQQBE()
{
    qApp->removeEventFilter(this);
}

void TQQBE::construirMenu()
{
    PppMnExpresiones = new QMenu(this);
    PppMnExpresiones->setObjectName(QStringLiteral("PppMnExpresiones"));
    int i = 0;
    for (const Operador& op : kOperadores) {
        const QString caption = QString::fromUtf8(op.patron) + QStringLiteral("          ") +
                                QString::fromUtf8(op.significadoMenu);
        QAction* a = PppMnExpresiones->addAction(caption);
        a->setObjectName(i < 13 ? QStringLiteral("PruebaToken%1").arg(i + 1)
                                : QStringLiteral("xyANDxz1"));
        const QString codigo = QString::fromUtf8(op.codigo);
        connect(a, &QAction::triggered, this, [this, codigo] {
            platform::Application::instance().guard([&] { insertarOperador(codigo); });
        });
        ++i;
    }
    FormatoFecha1 = PppMnExpresiones->addMenu(QStringLiteral("Formato Fecha"));
    FormatoFecha1->setObjectName(QStringLiteral("FormatoFecha1"));
    for (const char* formato : kFormatos) {
        QAction* a = FormatoFecha1->addAction(QString::fromLatin1(formato));
        a->setObjectName(QStringLiteral("MnuFormato_") + QString::fromLatin1(formato));
        connect(a, &QAction::triggered, this, [this, a] {
            QString f = a->text();
            f.remove(QLatin1Char('&'));
            FStFormatoFecha = f;
        });
    }
}

void TQQBE::construirGeneral()
{
    QWidget* t = TbsGeneral;
    StringGrid1 = grilla(t, "StringGrid1", 4);
    StringGrid1->setGeometry(4, 4, 420, 232);
    StringGrid1->setToolTip(kHintGrid);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"),
                                            QStringLiteral("EXPRESION QBE"), QStringLiteral("TIPO"),
                                            QStringLiteral("CAMPO")});
    const int anchos[] = {180, 200, 29, 97};
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, anchos[c]);
    // Rows can be dragged by their narrow row header to another place. The criteria are joined
    // with AND whatever their order, so the order only serves the reader.
    StringGrid1->verticalHeader()->show();
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->verticalHeader()->setFixedWidth(12);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    Edit1 = new QLineEdit(t);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(4, 240, 180, 22);
    Edit1->setPlaceholderText(QStringLiteral("Buscar campo"));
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
    QsCmbCodigo1->setCodigos(codigos);
    QsCmbCodigo1->setCurrentIndex(-1);
    QsCmbCodigo1->setPlaceholderText(QStringLiteral("Condiciones posibles para filtro"));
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
    connect(SpbArriba, &QPushButton::clicked, this, [this] { moverOrden(-1); });
    connect(SpbAbajo, &QPushButton::clicked, this, [this] { moverOrden(1); });
    connect(SpdBttnBorrado, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* it = ListBoxO->currentItem(); it && it->isSelected())
            delete it;
    });

    RdGrpOrden = new QGroupBox(t);
    RdGrpOrden->setObjectName(QStringLiteral("RdGrpOrden"));
    RdGrpOrden->setGeometry(430, 106, 196, 30);
    RdGrpOrdenAsc = new QRadioButton(QStringLiteral("Asc"), RdGrpOrden);
    RdGrpOrdenAsc->setObjectName(QStringLiteral("RdGrpOrdenAsc"));
    RdGrpOrdenAsc->setGeometry(8, 6, 80, 18);
    RdGrpOrdenAsc->setChecked(true);
    RdGrpOrdenDesc = new QRadioButton(QStringLiteral("Desc"), RdGrpOrden);
    RdGrpOrdenDesc->setObjectName(QStringLiteral("RdGrpOrdenDesc"));
    RdGrpOrdenDesc->setGeometry(104, 6, 80, 18);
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
    connect(LstVwConsulta, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        platform::Application::instance().guard([&] { renombrar(it); });
    });
    connect(LstVwConsulta, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* actual, QListWidgetItem*) {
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
    QsFchQBE->hide();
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

    for (QTableWidget* g : {StringGrid1}) {
        connect(g, &QTableWidget::cellDoubleClicked, this,
                [this, g](int r, int c) { dobleClic(g, r, c); });
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
            PppMnExpresiones->popup(g->viewport()->mapToGlobal(p));
        });
    }
}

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
    const std::pair<QCheckBox**, std::pair<const char*, const char*>> estados[] = {
        {&CBIndActiA, {"CBIndActiA", "Activos"}},
        {&CBIndActiI, {"CBIndActiI", "Inactivos"}},
        {&CBIndActiP, {"CBIndActiP", "Pensionados"}},
        {&CBIndActiJ, {"CBIndActiJ", "Jubilados"}},
        {&CBIndActiB, {"CBIndActiB", "Beneficiarios"}}};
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
            grid->setItem(r, 1, new QTableWidgetItem);
        }
        grid->setEnabled(false);
        QPalette p = grid->palette();
        p.setColor(QPalette::Base, controls::fromTColor(controls::colors::BtnFace));
        grid->setPalette(p);
        QTableWidget* g = grid;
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
    connect(SpeedButton1, &QPushButton::clicked, this, &TQQBE::aceptarConBoton);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
}

QString TQQBE::carpetaConsultas() const
{
    return m_consultas ? m_consultas->carpeta() : QString();
}

QString TQQBE::expresion(int row) const
{
    const QTableWidgetItem* it = StringGrid1->item(row, 1);
    return it ? it->text() : QString();
}

void TQQBE::setExpresion(int row, const QString& texto)
{
    if (QTableWidgetItem* it = StringGrid1->item(row, 1))
        it->setText(texto);
}

QStringList TQQBE::expresiones() const
{
    QStringList out;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        out << expresion(r);
    return out;
}

bool TQQBE::FboGn_LlamarQBE(TQbeDialogo& d)
{
    FBoBiEmple = d.boBiEmple;
    FBoNmContr = d.boNmContr;
    FNameOwner = parentWidget() ? QString::fromLatin1(parentWidget()->metaObject()->className())
                                : QStringLiteral("TQQBE");
    // A class name may carry its namespace ("orv::screens::TFrmBeNives"); the folder is named
    // after the class alone.
    FNameOwner = FNameOwner.section(QStringLiteral("::"), -1);
    gRestringir = d.restingir;
    gPreguntarTodo = true;

    FStFormatoFecha = d.formatoFecha;
    if (!FStFormatoFecha.trimmed().isEmpty() && FStFormatoFecha != platform::shortDateFormat())
        platform::setShortDateFormat(FStFormatoFecha);
    if (FStFormatoFecha.trimmed().isEmpty())
        FStFormatoFecha = platform::shortDateFormat();

    m_consultas = std::make_unique<ConsultasGuardadas>(FNameOwner);
    SetupConsultas();

    gBoPermiteFiltros = d.permiteFiltro;
    gBoFiltroAdicionalContr = d.filtroAdicionalContr;
    gBoFiltroAdicionalEmple = d.filtroAdicionalEmple;
    gFiltros = d.filtros;
    gStValorIndicador = d.stValorIndicador.left(255);

    gStTabla.clear();
    if (!d.stTabla.contains(QLatin1Char(','))) {
        for (const TArCampos& c : d.campos)
            if (c.lStNombCampo.contains(QLatin1String("COD_EMPL"), Qt::CaseInsensitive)) {
                gStTabla = d.stTabla + QLatin1Char('.');
                break;
            }
    }

    const bool aceptado = MostrarQBE(d);
    if (aceptado) {
        d.stValorIndicador = gStValorIndicador.left(255);
        d.filtroAdicionalContr = gBoFiltroAdicionalContr;
        d.filtroAdicionalEmple = gBoFiltroAdicionalEmple;
        d.filtros = gFiltros;
    }
    return aceptado;
}

bool TQQBE::MostrarQBE(TQbeDialogo& d)
{
    FStFormatoSesion = FStFormatoFecha;
    StringGrid1->setRowCount(int(d.campos.size()));
    StringGrid1->setVerticalHeaderLabels(QStringList(StringGrid1->rowCount(), QString()));
    for (int i = 0; i < d.campos.size(); ++i) {
        const TArCampos& c = d.campos[i];
        auto* desc = celdaFija(c.lStDescCampo);
        desc->setToolTip(c.lStDescCampo);
        StringGrid1->setItem(i, 0, desc);
        QString valor = c.lStValoCampo;
        if (c.lStTipoCampo == QLatin1String("D") && valor.isEmpty())
            valor = FStFormatoSesion;
        StringGrid1->setItem(i, 1, new QTableWidgetItem(valor));
        StringGrid1->setItem(i, 2, celdaFija(c.lStTipoCampo));
        StringGrid1->setItem(i, 3, celdaFija(c.lStNombCampo));
    }

    if (gBoPermiteFiltros) {
        const std::pair<QCheckBox*, QChar> estados[] = {{CBIndActiA, 'A'},
                                                        {CBIndActiI, 'I'},
                                                        {CBIndActiP, 'P'},
                                                        {CBIndActiJ, 'J'},
                                                        {CBIndActiB, 'B'}};
        for (const auto& [box, letra] : estados)
            box->setChecked(!gStValorIndicador.trimmed().isEmpty() &&
                            gStValorIndicador.contains(letra));
        CargarFiltrosAdicionales();
        const int punto = int(gStTabla.indexOf(QLatin1Char('.')));
        if (punto >= 0)
            gStTabla.remove(punto, 1);
        const int iContr = PCFiltros->indexOf(TSContratos);
        const int iEmple = PCFiltros->indexOf(TbsEmpleado);
        if (FBoNmContr) {
            PageControl1->setTabVisible(1, true);
            PCFiltros->setTabVisible(iContr, false);
            GBIndi->hide();
            PCFiltros->setGeometry(7, PCFiltros->y(), 578, PCFiltros->height());
            SGAdicEmple->setFixedWidth(558);
            SGAdicEmple->setColumnWidth(1, 400);
        } else {
            PCFiltros->setGeometry(167, PCFiltros->y(), 416, PCFiltros->height());
            SGAdicEmple->setFixedWidth(400);
            SGAdicEmple->setColumnWidth(1, 188);
            bool conEmpleado = false;
            for (const TArCampos& c : d.campos)
                conEmpleado = conEmpleado || c.lStNombCampo.contains(QLatin1String("COD_EMPL"),
                                                                     Qt::CaseInsensitive);
            PageControl1->setTabVisible(1, conEmpleado);
            PCFiltros->setTabVisible(iContr, true);
            GBIndi->show();
            PCFiltros->setTabVisible(iEmple, !FBoBiEmple);
        }
    } else {
        PageControl1->setTabVisible(1, false);
    }

    ListBoxO->clear();
    if (MessageService::execModal(*this) != QDialog::Accepted)
        return false;

    gStValorIndicador.clear();
    const std::pair<QCheckBox*, QChar> estados[] = {{CBIndActiA, 'A'},
                                                    {CBIndActiI, 'I'},
                                                    {CBIndActiP, 'P'},
                                                    {CBIndActiJ, 'J'},
                                                    {CBIndActiB, 'B'}};
    for (const auto& [box, letra] : estados)
        if (box->isChecked())
            gStValorIndicador += letra;
    gBoFiltroAdicionalContr = CBAdicContr->isChecked();
    gBoFiltroAdicionalEmple = CBAdicEmple->isChecked();
    leerFiltrosAdicionales();

    QList<TQbeCriterio> filas;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        filas << TQbeCriterio{StringGrid1->item(r, 0)->text(), expresion(r),
                              StringGrid1->item(r, 2)->text(), StringGrid1->item(r, 3)->text()};
    d.consulta +=
        AsignarSQL(d.campos, filas, d.abrirConWhere, d.stTabla, itemsOrden(), FStFormatoSesion);
    return true;
}

void TQQBE::CargarFiltrosAdicionales()
{
    CBAdicContr->setChecked(gBoFiltroAdicionalContr);
    CBAdicEmple->setChecked(gBoFiltroAdicionalEmple);
    if (gBoFiltroAdicionalContr)
        for (int r = 0; r < 20; ++r)
            SGAdicContr->item(r, 1)->setText(gFiltros.*kValoresContrato[r]);
    if (gBoFiltroAdicionalEmple)
        for (int r = 0; r < 8; ++r)
            SGAdicEmple->item(r, 1)->setText(gFiltros.*kValoresBiodata[r]);
}

void TQQBE::leerFiltrosAdicionales()
{
    bool algunContr = false;
    for (int r = 0; r < 20; ++r) {
        gFiltros.*kValoresContrato[r] = SGAdicContr->item(r, 1)->text();
        algunContr = algunContr || !SGAdicContr->item(r, 1)->text().isEmpty();
    }
    bool algunEmple = false;
    for (int r = 0; r < 8; ++r) {
        gFiltros.*kValoresBiodata[r] = SGAdicEmple->item(r, 1)->text();
        algunEmple = algunEmple || !SGAdicEmple->item(r, 1)->text().isEmpty();
    }
    gBoFiltroAdicionalContr = gBoFiltroAdicionalContr && algunContr;
    gBoFiltroAdicionalEmple = gBoFiltroAdicionalEmple && algunEmple;
}

QStringList TQQBE::itemsOrden() const
{
    QStringList out;
    for (int i = 0; i < ListBoxO->count(); ++i)
        out << ListBoxO->item(i)->text();
    return out;
}

void TQQBE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (PageControl1->currentIndex() == 0)
        Edit1->setFocus();
}

void TQQBE::cerrarEditor(QTableWidget* grid)
{
    // A cell editor that is still open hands its text to the cell before the dialog reads it
    // (the view's commitData and closeEditor are slots, reachable by name).
    if (!grid)
        return;
    const auto editores = grid->viewport()->findChildren<QLineEdit*>();
    for (QLineEdit* editor : editores) {
        if (!editor->isVisible())
            continue;
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(
            grid, "closeEditor", Q_ARG(QWidget*, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

bool TQQBE::cerrarPermitido()
{
    bool vacio = true;
    for (const QString& e : expresiones())
        if (!e.isEmpty() && e != FStFormatoSesion)
            vacio = false;
    if (!vacio)
        return true;
    if (gRestringir) {
        MessageService::messageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (gPreguntarTodo && MessageService::messageBox(
                              QStringLiteral("Consulta Todos los Registros ?"), QString(),
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    return true;
}

void TQQBE::done(int r)
{
    if (r == QDialog::Accepted) {
        for (QTableWidget* g : {StringGrid1, SGAdicContr, SGAdicEmple})
            cerrarEditor(g);
        if (!cerrarPermitido())
            return;
    }
    QDialog::done(r);
}

void TQQBE::aceptarConBoton()
{
    if (CBAdicContr->isChecked() || CBAdicEmple->isChecked() || CBIndActiA->isChecked() ||
        CBIndActiI->isChecked() || CBIndActiP->isChecked() || CBIndActiJ->isChecked() ||
        CBIndActiB->isChecked())
        gPreguntarTodo = false;
    accept();
}

bool TQQBE::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter in the saved-query list's rename box ends the rename; anywhere else it
            // accepts the dialog.
            if (LstVwConsulta->viewport()->isAncestorOf(w) || LstVwConsulta->isAncestorOf(w))
                return false;
            platform::Application::instance().guard([this] { accept(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QTableWidget* TQQBE::GrillaActiva() const
{
    QWidget* foco = focusWidget();
    for (QTableWidget* g : {StringGrid1, SGAdicContr, SGAdicEmple})
        if (foco && (foco == g || g->isAncestorOf(foco)))
            return g;
    return StringGrid1;
}

void TQQBE::insertarOperador(const QString& codigo)
{
    QTableWidget* g = GrillaActiva();
    QWidget* foco = QApplication::focusWidget();
    if (auto* editor = qobject_cast<QLineEdit*>(foco);
        editor && g->viewport()->isAncestorOf(editor)) {
        editor->setText(editor->text() + codigo);
        editor->setCursorPosition(int(editor->text().size()));
        return;
    }
    const int r = g->currentRow();
    if (r < 0)
        return;
    if (QTableWidgetItem* it = g->item(r, 1))
        it->setText(it->text() + codigo);
}

void TQQBE::elegirOperadorCombo(int index)
{
    const QString codigo = QsCmbCodigo1->Codigos().value(index);
    const int r = StringGrid1->currentRow();
    if (r >= 0 && !codigo.isEmpty())
        setExpresion(r, codigo);
}

void TQQBE::dobleClic(QTableWidget* grid, int row, int column)
{
    if (grid != StringGrid1)
        return;
    if (column == 1)
        setExpresion(row, expresion(row) + StringGrid1->item(row, 3)->text());
    else if (column == 2 && StringGrid1->item(row, 2)->text() == QLatin1String("D"))
        platform::Application::instance().guard([this] { QsFchQBE->click(); });
}

void TQQBE::fechaElegida(const QDate& fecha)
{
    const int r = StringGrid1->currentRow();
    if (r < 0 || !fecha.isValid())
        return;
    const QString texto =
        QLocale(QLocale::Spanish).toString(fecha, platform::toQtFormat(FormatoFechaQBE()));
    QString e = expresion(r);
    if (e == FStFormatoSesion)
        e.clear();
    setExpresion(r, e.isEmpty() ? texto
                                : e.trimmed() + QLatin1Char(' ') + QLatin1Char('\'') + texto +
                                      QLatin1Char('\''));
}

void TQQBE::BuscarCampo(const QString& texto)
{
    if (texto.isEmpty())
        return;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        if (StringGrid1->item(r, 0)->text().contains(texto, Qt::CaseInsensitive)) {
            StringGrid1->scrollToItem(StringGrid1->item(r, 1), QAbstractItemView::PositionAtTop);
            StringGrid1->setCurrentCell(r, 1);
            return;
        }
    }
}

void TQQBE::LimpiarCriterios()
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        setExpresion(r, StringGrid1->item(r, 2)->text() == QLatin1String("D") ? FStFormatoSesion
                                                                              : QString());
}

void TQQBE::LimpiarFiltrosAdicionales()
{
    for (QCheckBox* b :
         {CBIndActiA, CBIndActiI, CBIndActiP, CBIndActiJ, CBIndActiB, CBAdicContr, CBAdicEmple})
        b->setChecked(false);
    for (QTableWidget* g : {SGAdicContr, SGAdicEmple})
        for (int r = 0; r < g->rowCount(); ++r)
            g->item(r, 1)->setText(QString());
}

void TQQBE::marcarFiltro(QCheckBox* box, QTableWidget* grid)
{
    QPalette p = grid->palette();
    if (box->isChecked()) {
        p.setColor(QPalette::Base, controls::fromTColor(controls::colors::InfoBk));
        grid->setPalette(p);
        grid->setEnabled(true);
        if (isVisible()) {
            grid->setCurrentCell(0, 1);
            grid->setFocus();
            grid->editItem(grid->item(0, 1));
        }
    } else {
        p.setColor(QPalette::Base, controls::fromTColor(controls::colors::BtnFace));
        grid->setPalette(p);
        grid->setEnabled(false);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->item(r, 1)->setText(QString());
    }
}

void TQQBE::Ordenar()
{
    const int r = StringGrid1->currentRow();
    if (r < 0)
        return;
    const QString columna = StringGrid1->item(r, 3)->text();
    for (int i = 0; i < ListBoxO->count(); ++i)
        if (ListBoxO->item(i)->text().left(8) == columna)
            return;
    ListBoxO->addItem(columna + (RdGrpOrdenDesc->isChecked() ? QStringLiteral(" - DESC")
                                                             : QStringLiteral(" - ASC")));
}

void TQQBE::RdGrpOrdenClick()
{
    QListWidgetItem* it = ListBoxO->currentItem();
    if (!it || !it->isSelected())
        return;
    QString t = it->text();
    if (t.endsWith(QLatin1String("- ASC")))
        t.chop(6);
    else if (t.endsWith(QLatin1String("- DESC")))
        t.chop(7);
    it->setText(
        t + (RdGrpOrdenDesc->isChecked() ? QStringLiteral(" - DESC") : QStringLiteral(" - ASC")));
}

void TQQBE::moverOrden(int delta)
{
    const int i = ListBoxO->currentRow();
    QListWidgetItem* it = ListBoxO->currentItem();
    if (i < 0 || !it || !it->isSelected())
        return;
    const int j = i + delta;
    if (j < 0 || j >= ListBoxO->count())
        return;
    ListBoxO->takeItem(i);
    ListBoxO->insertItem(j, it);
    ListBoxO->setCurrentRow(j);
    ListBoxO->setFocus();
}

void TQQBE::SetupConsultas()
{
    const QSignalBlocker bloqueo(LstVwConsulta);
    LstVwConsulta->clear();
    const QStringList nombres = m_consultas->nombres();
    for (const QString& n : nombres) {
        auto* it = new QListWidgetItem(iconoConsulta(false), n, LstVwConsulta);
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    FConsultas = qint16(nombres.size());
}

void TQQBE::NuevaConsulta()
{
    const QString nombre = m_consultas->nombreNuevo(FConsultas);
    QList<ConsultasGuardadas::Fila> filas;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        filas << ConsultasGuardadas::Fila{StringGrid1->item(r, 3)->text(), expresion(r)};
    m_consultas->GuardarExpresion(nombre, filas);
    m_consultas->GuardarOrdenamiento(nombre, itemsOrden());
    ++FConsultas;
    const QSignalBlocker bloqueo(LstVwConsulta);
    auto* it = new QListWidgetItem(iconoConsulta(false), nombre, LstVwConsulta);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
}

void TQQBE::cargarSeleccion(QListWidgetItem* item)
{
    if (!item)
        return;
    const QSignalBlocker bloqueo(LstVwConsulta);
    for (int i = 0; i < LstVwConsulta->count(); ++i)
        LstVwConsulta->item(i)->setIcon(iconoConsulta(false));
    item->setIcon(iconoConsulta(true));
    m_nombreEnEdicion = item->text();
    VisualizaConsulta(item->text());
}

void TQQBE::VisualizaConsulta(const QString& pStFileName)
{
    ListBoxO->clear();
    const QList<ConsultasGuardadas::Fila> lineas = m_consultas->leerExpresiones(pStFileName);
    platform::IniFile ini(m_consultas->archivo(pStFileName));
    const QChar sep = platform::dateSeparator();
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QString columna = StringGrid1->item(r, 3)->text();
        QString texto;
        for (const auto& l : lineas)
            if (l.columna.compare(columna, Qt::CaseInsensitive) == 0) {
                texto = l.expresion;
                break;
            }
        const QString upper = texto.toUpper();
        bool mascara = false;
        for (QChar c : {QChar('Y'), QChar('M'), QChar('D')})
            mascara =
                mascara || upper.contains(QString(sep) + c) || upper.contains(QString(c) + sep);
        if (StringGrid1->item(r, 2)->text() == QLatin1String("D") && mascara &&
            texto != FStFormatoFecha.trimmed()) {
            texto = FStFormatoFecha.trimmed();
            ini.writeString(QStringLiteral("SQL"), columna, texto);
        }
        if (texto.contains(QLatin1Char('\r')) || texto.contains(QLatin1Char('\n'))) {
            texto = unirLineas(texto);
            ini.writeString(QStringLiteral("SQL"), columna, texto);
        }
        setExpresion(r, texto);
    }
    for (const QString& item : m_consultas->leerOrdenamiento(pStFileName))
        ListBoxO->addItem(item);
}

bool TQQBE::BorraConsulta(const QString& pStFileName)
{
    return m_consultas->BorraConsulta(pStFileName);
}

void TQQBE::BorrarConsultaSeleccionada()
{
    QListWidgetItem* it = LstVwConsulta->currentItem();
    if (!it)
        return;
    if (BorraConsulta(it->text())) {
        --FConsultas;
        delete it;
    }
}

void TQQBE::AnteriorConsulta()
{
    LstVwConsulta->setFocus();
    const int i = LstVwConsulta->currentRow();
    int destino = -1;
    if (i >= 0)
        destino = i > 0 ? i - 1 : -1;
    else if (LstVwConsulta->count() > 0)
        destino = 0;
    if (destino < 0)
        return;
    LstVwConsulta->setCurrentRow(destino);
    cargarSeleccion(LstVwConsulta->item(destino));
}

void TQQBE::SiguienteConsulta()
{
    LstVwConsulta->setFocus();
    const int i = LstVwConsulta->currentRow();
    int destino = -1;
    if (i >= 0)
        destino = i + 1 < qMin<int>(FConsultas, LstVwConsulta->count()) ? i + 1 : -1;
    else if (LstVwConsulta->count() > 0)
        destino = 0;
    if (destino < 0)
        return;
    LstVwConsulta->setCurrentRow(destino);
    cargarSeleccion(LstVwConsulta->item(destino));
}

void TQQBE::renombrar(QListWidgetItem* item)
{
    if (!item || m_nombreEnEdicion.isEmpty())
        return;
    const QString anterior = m_nombreEnEdicion;
    const QString nuevo = item->text().trimmed();
    if (nuevo == anterior)
        return;
    try {
        m_consultas->renombrar(anterior, nuevo);
    } catch (...) {
        // The caption keeps naming the file that is still there.
        const QSignalBlocker bloqueo(LstVwConsulta);
        item->setText(anterior);
        throw;
    }
    const QSignalBlocker bloqueo(LstVwConsulta);
    item->setText(nuevo);
    m_nombreEnEdicion = nuevo;
}

bool FboGn_LlamarQBEDialogo(QWidget* owner, TQbeDialogo& dialogo)
{
    TQQBE dlg(owner);
    return dlg.FboGn_LlamarQBE(dialogo);
}

} // namespace orv::query
