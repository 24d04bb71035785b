/*
 * Runs the report designer dialog: a toolbar, a tree of fields and queries, the canvas and a
 * property table, working directly on the report's live design. Inserting, deleting and property
 * edits are pushed as commands on Pila, whose indexChanged signal then refreshes the tree, the
 * canvas and the table. Lienzo holds the selection, which decides where new objects go and what
 * the table shows. The design's text is saved at construction and loaded again by reject, while
 * accept simply keeps what has been edited.
 */
#include "reports/designer/TfrxDesigner.h"

#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/TfrxReport.h"
#include "reports/designer/ComandosDiseno.h"
#include "reports/designer/LienzoDiseno.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

#include <functional>

namespace orv::reports::designer {

using engine::kUnitsPerMm;
using engine::ReportObject;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

QString TTlFrxDataSetDescripcion()
{
    return QString::fromUtf8("Tessaline FrxDataset: una consulta propia del reporte, que corre "
                             "en el servidor de aplicaciones.");
}

struct TipoBanda
{
    const char* clase;
    const char* titulo;
};

const TipoBanda kBandas[] = {
    {"TfrxReportTitle", "Título del reporte"}, {"TfrxPageHeader", "Encabezado de página"},
    {"TfrxHeader", "Encabezado de columnas"},  {"TfrxGroupHeader", "Encabezado de grupo"},
    {"TfrxMasterData", "Datos maestros"},      {"TfrxDetailData", "Datos de detalle"},
    {"TfrxGroupFooter", "Pie de grupo"},       {"TfrxFooter", "Pie de columnas"},
    {"TfrxPageFooter", "Pie de página"},       {"TfrxReportSummary", "Resumen del reporte"},
};

// These bands work with a DataSetName: the panel shows it, insertarBanda fills it in and
// insertarCampo looks for it. TfrxSubdetailData is not in the band menu but may come with a loaded
// design.
bool esDatos(const QString& clase)
{
    return clase == QLatin1String("TfrxMasterData") || clase == QLatin1String("TfrxDetailData") ||
           clase == QLatin1String("TfrxSubdetailData");
}

// The properties the panel shows for an object, in order.
QStringList propiedadesDe(const ReportObject& o)
{
    const QString c = o.className();
    if (c == QLatin1String("TTlFrxDataSet"))
        return {QStringLiteral("Name"), QStringLiteral("UserName"), QStringLiteral("SQL.Text")};
    if (o.parent() && o.parent()->className() == QLatin1String("TfrxReportPage")) {
        QStringList p{QStringLiteral("Name"), QStringLiteral("Top"), QStringLiteral("Height"),
                      QStringLiteral("Stretched")};
        if (esDatos(c))
            p << QStringLiteral("DataSetName");
        if (c == QLatin1String("TfrxGroupHeader"))
            p << QStringLiteral("Condition");
        if (c == QLatin1String("TfrxHeader"))
            p << QStringLiteral("ReprintOnNewPage");
        return p;
    }
    QStringList p{QStringLiteral("Name"), QStringLiteral("Left"), QStringLiteral("Top"),
                  QStringLiteral("Width"), QStringLiteral("Height")};
    if (c == QLatin1String("TfrxMemoView") || c == QLatin1String("TfrxSysMemoView"))
        p << QStringLiteral("Text") << QStringLiteral("DataSetName") << QStringLiteral("DataField")
          << QStringLiteral("Font.Name") << QStringLiteral("Font.Height")
          << QStringLiteral("Font.Style") << QStringLiteral("HAlign") << QStringLiteral("VAlign")
          << QStringLiteral("Font.Color") << QStringLiteral("Color") << QStringLiteral("Frame.Typ")
          << QStringLiteral("Frame.Width") << QStringLiteral("Frame.Color")
          << QStringLiteral("StretchMode");
    else if (c == QLatin1String("TfrxLineView"))
        p << QStringLiteral("Frame.Width") << QStringLiteral("Frame.Color");
    else if (c == QLatin1String("TfrxPictureView"))
        p << QStringLiteral("DataSetName") << QStringLiteral("DataField")
          << QStringLiteral("Center");
    return p;
}

bool numerica(const QString& p)
{
    static const QSet<QString> n = {
        QStringLiteral("Left"),        QStringLiteral("Top"),         QStringLiteral("Width"),
        QStringLiteral("Height"),      QStringLiteral("Font.Height"), QStringLiteral("Font.Style"),
        QStringLiteral("Font.Color"),  QStringLiteral("Color"),       QStringLiteral("Frame.Typ"),
        QStringLiteral("Frame.Width"), QStringLiteral("Frame.Color")};
    return n.contains(p);
}

// Stored as whole numbers (styles, sides and colours; a colour may be negative, a system one).
bool entera(const QString& p)
{
    // Asked only for names that numerica accepts. Font.Name would pass this prefix test but does
    // not get here, whereas Left and Frame.Width fail it and may have decimals.
    return p.startsWith(QLatin1String("Font.")) || p.endsWith(QLatin1String("Color")) ||
           p == QLatin1String("Frame.Typ");
}

// The words some properties take.
QStringList opcionesDe(const QString& p)
{
    // An empty list means that the property is not limited to set words. cambiarPropiedad compares
    // without regard to case and stores the spelling given here.
    if (p == QLatin1String("HAlign"))
        return {QStringLiteral("haLeft"), QStringLiteral("haCenter"), QStringLiteral("haRight"),
                QStringLiteral("haBlock")};
    if (p == QLatin1String("VAlign"))
        return {QStringLiteral("vaTop"), QStringLiteral("vaCenter"), QStringLiteral("vaBottom")};
    if (p == QLatin1String("StretchMode"))
        return {QStringLiteral("smDontStretch"), QStringLiteral("smActualHeight"),
                QStringLiteral("smMaxHeight")};
    return {};
}

bool logica(const QString& p)
{
    return p == QLatin1String("Stretched") || p == QLatin1String("ReprintOnNewPage") ||
           p == QLatin1String("Center");
}

// Searches everything below raiz, not raiz itself. o is only compared by address, so it may be an
// object that has already left the design.
bool contiene(const ReportObject& raiz, const ReportObject* o)
{
    for (const auto& c : raiz.children())
        if (c.get() == o || contiene(*c, o))
            return true;
    return false;
}

} // namespace

TfrxDesigner::TfrxDesigner(reports::TfrxReport& report, QList<FuenteDisenador> fuentes,
                           QWidget* parent)
    : QDialog(parent), m_report(report), m_fuentes(std::move(fuentes))
{
    setObjectName(QStringLiteral("frxDesigner"));
    setWindowTitle(u("Diseñador de Reportes"));
    // Taken before any edit; reject loads it to bring the design back.
    m_original = m_report.report.saveDesign();
    Pila = new QUndoStack(this);
    // Pila must exist by now: construir makes the undo and redo actions from it and hands it to
    // the canvas.
    construir();
    llenarCampos();
    Lienzo->setPagina(pagina());
}

TfrxDesigner::~TfrxDesigner()
{
    // The undo stack and the canvas are children, destroyed after this object has stopped being
    // a designer: what they announce then must not reach its handlers.
    Pila->disconnect(this);
    Lienzo->disconnect(this);
    LstCampos->disconnect(this);
}

ReportObject* TfrxDesigner::pagina() const
{
    // Null for a design without a printed page; insertarBanda and insertarCampo raise in that
    // case.
    return m_report.report.design().child(QStringLiteral("TfrxReportPage"));
}

void TfrxDesigner::construir()
{
    auto* raiz = new QVBoxLayout(this);
    auto* barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("BarDisenador"));
    raiz->addWidget(barra);

    ActDeshacer = Pila->createUndoAction(this, u("Deshacer"));
    ActDeshacer->setObjectName(QStringLiteral("ActDeshacer"));
    ActDeshacer->setShortcut(QKeySequence::Undo);
    ActRehacer = Pila->createRedoAction(this, u("Rehacer"));
    ActRehacer->setObjectName(QStringLiteral("ActRehacer"));
    ActRehacer->setShortcut(QKeySequence::Redo);
    barra->addAction(ActDeshacer);
    barra->addAction(ActRehacer);
    barra->addSeparator();

    // Makes a toolbar button whose work runs inside guard, so that an Exception raised by an
    // insert method, such as the one for a missing band, is dealt with there instead of escaping
    // into Qt's event loop.
    auto accion = [this, barra](const char* nombre, const char* texto, auto f) {
        auto* a = new QAction(QString::fromUtf8(texto), this);
        a->setObjectName(QString::fromLatin1(nombre));
        connect(a, &QAction::triggered, this, [f] { platform::Application::instance().guard(f); });
        barra->addAction(a);
        return a;
    };
    ActTexto = accion("ActTexto", "Texto", [this] { insertarTexto(); });
    ActImagen =
        accion("ActImagen", "Imagen", [this] { insertarVista(QStringLiteral("TfrxPictureView")); });
    ActLinea =
        accion("ActLinea", "Línea", [this] { insertarVista(QStringLiteral("TfrxLineView")); });
    ActConsulta = accion("ActConsulta", "Consulta", [this] { insertarConsulta(); });
    ActConsulta->setToolTip(TTlFrxDataSetDescripcion());
    auto* bandas = new QMenu(u("Banda"), this);
    bandas->setObjectName(QStringLiteral("MnuBandas"));
    for (const TipoBanda& b : kBandas) {
        QAction* a = bandas->addAction(QString::fromUtf8(b.titulo));
        a->setObjectName(QString::fromLatin1(b.clase));
        const QString clase = QString::fromLatin1(b.clase);
        connect(a, &QAction::triggered, this, [this, clase] {
            platform::Application::instance().guard([&] { insertarBanda(clase); });
        });
    }
    auto* botonBandas = new QToolButton(barra);
    botonBandas->setObjectName(QStringLiteral("BtnBandas"));
    botonBandas->setText(u("Banda"));
    botonBandas->setMenu(bandas);
    botonBandas->setPopupMode(QToolButton::InstantPopup);
    barra->addWidget(botonBandas);
    ActEliminar = accion("ActEliminar", "Eliminar", [this] { eliminarSeleccion(); });
    barra->addSeparator();
    ActVistaPrevia = accion("ActVistaPrevia", "Vista Previa", [this] { vistaPrevia(); });
    barra->addSeparator();
    ActGuardar = accion("ActGuardar", "Guardar", [this] { accept(); });
    ActCancelar = accion("ActCancelar", "Cancelar", [this] { reject(); });

    auto* divisor = new QSplitter(this);
    LstCampos = new QTreeWidget(divisor);
    LstCampos->setObjectName(QStringLiteral("LstCampos"));
    LstCampos->setHeaderLabel(QStringLiteral("Datos"));
    auto* area = new QScrollArea(divisor);
    // The canvas pushes its own commands on the same stack, so steps made by mouse, keys and
    // toolbar are undone in one common order.
    Lienzo = new LienzoDiseno(Pila, area);
    area->setWidget(Lienzo);
    area->setWidgetResizable(false);
    TblPropiedades = new QTableWidget(0, 2, divisor);
    TblPropiedades->setObjectName(QStringLiteral("TblPropiedades"));
    TblPropiedades->setHorizontalHeaderLabels(
        {QStringLiteral("Propiedad"), QStringLiteral("Valor")});
    TblPropiedades->horizontalHeader()->setStretchLastSection(true);
    TblPropiedades->verticalHeader()->hide();
    divisor->setStretchFactor(1, 1);
    divisor->setSizes({180, 700, 260});
    raiz->addWidget(divisor, 1);
    resize(1200, 800);

    connect(Lienzo, &LienzoDiseno::seleccionCambiada, this, [this] {
        ActEliminar->setEnabled(seleccion() != nullptr);
        mostrarPropiedades();
    });
    // Runs after a push, an undo or a redo. A selection outside the design is dropped first, so
    // that the table below is filled from an object that is still in it.
    connect(Pila, &QUndoStack::indexChanged, this, [this] {
        // An undone insert takes the selected object out of the design.
        if (ReportObject* s = seleccion(); s && !contiene(m_report.report.design(), s))
            Lienzo->seleccionar(nullptr);
        // Later: the list may be the sender of what made this change (a double click).
        QMetaObject::invokeMethod(
            this, [this] { llenarCampos(); }, Qt::QueuedConnection);
        Lienzo->update();
        mostrarPropiedades();
    });
    // Only query rows carry an object pointer; any other row yields null and leaves the selection
    // alone.
    connect(LstCampos, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (auto* o = static_cast<ReportObject*>(item->data(0, Qt::UserRole + 1).value<void*>()))
            Lienzo->seleccionar(o);
    });
    connect(LstCampos, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Top rows have no parent and insert nothing. For the rows below them, the flag on the
        // parent tells a function from a field.
        if (!item || !item->parent())
            return;
        const QString fuente = item->parent()->text(0), campo = item->text(0);
        platform::Application::instance().guard([&] {
            if (item->parent()->data(0, Qt::UserRole).toBool())
                insertarFuncion(campo);
            else
                insertarCampo(fuente, campo);
        });
    });
    connect(TblPropiedades, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // mostrarPropiedades sets off this signal too while it fills the table; m_llenando keeps
        // that from being taken for an edit.
        if (m_llenando || item->column() != 1)
            return;
        const QString propiedad = TblPropiedades->item(item->row(), 0)->text();
        const QString valor = item->text();
        if (!platform::Application::instance().guard([&] { cambiarPropiedad(propiedad, valor); }))
            mostrarPropiedades(); // the refused value goes back to the stored one
    });
    ActEliminar->setEnabled(false);
}

void TfrxDesigner::llenarCampos()
{
    // The tree is rebuilt whole after each stack change, because its query rows hold raw pointers
    // to design objects and show names that may have been edited.
    LstCampos->clear();
    for (const FuenteDisenador& f : m_fuentes) {
        auto* raiz = new QTreeWidgetItem(LstCampos, {f.nombre});
        if (f.dataset)
            for (const data::Field* campo : f.dataset->fields())
                if (campo->visible())
                    new QTreeWidgetItem(raiz, {campo->fieldName()});
        raiz->setExpanded(true);
    }
    // The design's own queries: a click selects one, to edit its statement.
    std::function<void(ReportObject&)> consultas = [&](ReportObject& o) {
        // Queries are found at whatever depth they lie. The row shows the UserName or, without
        // one, the object's name, and the pointer stored with it is what a click passes to the
        // canvas.
        if (o.className() == QLatin1String("TTlFrxDataSet")) {
            auto* item =
                new QTreeWidgetItem(LstCampos, {o.text(QStringLiteral("UserName"), o.name())});
            item->setData(0, Qt::UserRole + 1, QVariant::fromValue<void*>(&o));
            item->setToolTip(0, TTlFrxDataSetDescripcion());
        }
        for (const auto& c : o.children())
            consultas(*c);
    };
    consultas(m_report.report.design());
    // The suite's script functions, for use in memo texts.
    auto* funciones = new QTreeWidgetItem(LstCampos, {QStringLiteral("Funciones Orvane")});
    // The flag marks this branch, so that a double click below it calls insertarFuncion instead of
    // insertarCampo.
    funciones->setData(0, Qt::UserRole, true);
    auto* valor = new QTreeWidgetItem(funciones, {QStringLiteral("ValorEscrito")});
    valor->setToolTip(0, u("Function ValorEscrito(pExValor:Extended):string;\n"
                           "Convierte un valor numérico a Letras"));
}

// True means that Guardar was chosen; the design already holds the edits then, since they were
// made in place. After false, reject has put the saved text back.
bool TfrxDesigner::disenar()
{
    return platform::MessageService::execModal(*this) == QDialog::Accepted;
}

void TfrxDesigner::reject()
{
    // Escape and the window's close button lead here as well as Cancelar. The stack starts out
    // clean, so undoing every step back to the beginning closes the dialog without a question.
    if (!Pila->isClean() &&
        platform::MessageService::messageBox(
            u("Desea descartar los cambios realizados al diseño?"), windowTitle(),
            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The canvas and the commands hold raw pointers to design objects. The page is let go first,
    // which also empties the selection and the table, then the commands, and only then does
    // loadDesign replace the design.
    Lienzo->setPagina(nullptr);
    Pila->clear();
    m_report.report.loadDesign(m_original);
    QDialog::reject();
}

ReportObject* TfrxDesigner::seleccion() const
{
    return Lienzo->seleccion();
}

void TfrxDesigner::seleccionar(ReportObject* objeto)
{
    Lienzo->seleccionar(objeto);
}

// Counts from 1 and takes the first name not in use, without regard to case: with Memo1 and MEMO2
// present, the prefix Memo gives Memo3. Deleted objects do not count; before undo brings one back,
// it has already undone a later insert that reused the name.
QString TfrxDesigner::nombreNuevo(const QString& prefijo) const
{
    QSet<QString> usados;
    std::function<void(const ReportObject&)> recoger = [&](const ReportObject& o) {
        usados.insert(o.name().toUpper());
        for (const auto& c : o.children())
            recoger(*c);
    };
    recoger(m_report.report.design());
    for (int i = 1;; ++i) {
        const QString n = prefijo + QString::number(i);
        if (!usados.contains(n.toUpper()))
            return n;
    }
}

ReportObject* TfrxDesigner::insertarBanda(const QString& clase)
{
    ReportObject* page = pagina();
    if (!page)
        throw Exception(u("El diseño no tiene una página."));
    // The new band goes 8 units below the lowest edge in use: with bands from 0 to 20 and from 28
    // to 47 it gets Top 55. On a page without bands Top is 8.
    double abajo = 0;
    for (const auto& b : page->children())
        abajo =
            std::max(abajo, b->number(QStringLiteral("Top")) + b->number(QStringLiteral("Height")));
    auto banda = std::make_unique<ReportObject>(clase, nombreNuevo(clase.mid(4)));
    banda->setNumber(QStringLiteral("Height"), 5 * kUnitsPerMm);
    banda->setNumber(QStringLiteral("Top"), abajo + 8);
    // Paper and margins are in millimetres, the band in engine units, so the defaults give 190
    // times kUnitsPerMm. finDeBanda needs this stored width to place objects side by side.
    banda->setNumber(QStringLiteral("Width"), (page->number(QStringLiteral("PaperWidth"), 210) -
                                               page->number(QStringLiteral("LeftMargin"), 10) -
                                               page->number(QStringLiteral("RightMargin"), 10)) *
                                                  kUnitsPerMm);
    if (esDatos(clase) && !m_fuentes.isEmpty())
        banda->setText(QStringLiteral("DataSetName"), m_fuentes.first().nombre);
    auto* cmd =
        new CmdInsertar(u("Agregar banda"), page, std::move(banda), page->children().size());
    // The stack owns the command from here on. push runs redo, so the band is in the page before
    // the canvas looks at it. setPagina clears the selection and therefore has to come before
    // seleccionar.
    Pila->push(cmd);
    Lienzo->setPagina(page);
    Lienzo->seleccionar(cmd->objeto());
    return cmd->objeto();
}

namespace {

// Builds a memo that is not yet part of the design; the caller adds the text and hands it to a
// CmdInsertar. The font is written out in full and ParentFont set to False, so that the memo does
// not take its band's font.
std::unique_ptr<ReportObject> memoNuevo(const QString& nombre, double left, double width)
{
    auto m = std::make_unique<ReportObject>(QStringLiteral("TfrxMemoView"), nombre);
    m->setNumber(QStringLiteral("Left"), left);
    m->setNumber(QStringLiteral("Width"), width);
    m->setNumber(QStringLiteral("Height"), 15.12);
    m->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    m->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    m->setText(QStringLiteral("Font.Height"), QStringLiteral("-11"));
    m->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    m->setText(QStringLiteral("Font.Style"), QStringLiteral("0"));
    m->setBoolean(QStringLiteral("ParentFont"), false, true);
    return m;
}

// Where a new object of `ancho` goes in a band: after its last object, but inside the band.
double finDeBanda(const ReportObject& banda, double ancho)
{
    double x = 0;
    for (const auto& c : banda.children())
        x = std::max(x, c->number(QStringLiteral("Left")) + c->number(QStringLiteral("Width")));
    // For a band 700 wide and a new object of 100 the limit is 600: after an object ending at 150
    // the new one goes to 150, after one ending at 680 it goes to 600 and overlaps it. A band that
    // is too narrow gives 0.
    const double limite = banda.number(QStringLiteral("Width")) - ancho;
    return limite > 0 ? std::min(x, limite) : 0;
}

} // namespace

ReportObject* TfrxDesigner::insertarCampo(const QString& fuente, const QString& campo)
{
    ReportObject* page = pagina();
    if (!page)
        throw Exception(u("El diseño no tiene una página."));
    // The target is chosen in this order: the selected band, the parent of a selected object, a
    // data band on the field's own source, then the first data band. Only when none of these
    // exists does the method raise.
    ReportObject* banda = seleccion();
    if (banda && !LienzoDiseno::esBanda(*banda))
        banda = banda->parent();
    if (!banda) {
        // The loop does not stop at a match, so among several bands on the same source the last
        // one is taken.
        for (const auto& b : page->children())
            if (esDatos(b->className()) &&
                b->text(QStringLiteral("DataSetName")).compare(fuente, Qt::CaseInsensitive) == 0)
                banda = b.get();
    }
    if (!banda)
        for (const auto& b : page->children())
            if (esDatos(b->className()) && !banda)
                banda = b.get();
    if (!banda)
        throw Exception(u("Agregue primero una banda donde colocar el campo."));
    auto m = memoNuevo(nombreNuevo(QStringLiteral("Memo")), finDeBanda(*banda, 100), 100);
    m->setText(QStringLiteral("DataField"), campo);
    m->setText(QStringLiteral("DataSetName"), fuente);
    // Field TOTAL of source Ventas becomes [Ventas."TOTAL"]. Both names are filled in by one call,
    // so a percent sign in the first is not taken for a placeholder.
    m->setText(QStringLiteral("Text"), QStringLiteral("[%1.\"%2\"]").arg(fuente, campo));
    auto* cmd = new CmdInsertar(u("Agregar campo"), banda, std::move(m), banda->children().size());
    Pila->push(cmd);
    Lienzo->seleccionar(cmd->objeto());
    return cmd->objeto();
}

ReportObject* TfrxDesigner::insertarTexto()
{
    ReportObject* banda = seleccion();
    if (banda && !LienzoDiseno::esBanda(*banda))
        banda = banda->parent();
    if (!banda)
        throw Exception(u("Seleccione la banda donde colocar el texto."));
    auto m = memoNuevo(nombreNuevo(QStringLiteral("Memo")), finDeBanda(*banda, 100), 100);
    m->setText(QStringLiteral("Text"), QStringLiteral("Texto"));
    auto* cmd = new CmdInsertar(u("Agregar texto"), banda, std::move(m), banda->children().size());
    Pila->push(cmd);
    Lienzo->seleccionar(cmd->objeto());
    return cmd->objeto();
}

ReportObject* TfrxDesigner::insertarFuncion(const QString& funcion)
{
    ReportObject* m = insertarTexto();
    // The first field of the band's dataset is the usual argument; 0 otherwise.
    QString argumento = QStringLiteral("0");
    const QString ds = m->parent()->text(QStringLiteral("DataSetName"));
    for (const FuenteDisenador& f : m_fuentes)
        if (f.nombre.compare(ds, Qt::CaseInsensitive) == 0 && f.dataset)
            for (const data::Field* c : f.dataset->fields())
                if (c->dataType() == transport::FieldType::Float ||
                    c->dataType() == transport::FieldType::Currency ||
                    c->dataType() == transport::FieldType::Integer) {
                    argumento = QStringLiteral("%1.\"%2\"").arg(f.nombre, c->fieldName());
                    break;
                }
    // Written without a command of its own. CmdInsertar keeps this very object while undone, so
    // one undo removes memo and text together and redo brings both back. No command also means no
    // indexChanged, hence the two refreshes below. With a numeric field TOTAL in Ventas,
    // ValorEscrito gives [ValorEscrito(Ventas."TOTAL")].
    m->setText(QStringLiteral("Text"), QStringLiteral("[%1(%2)]").arg(funcion, argumento));
    mostrarPropiedades();
    Lienzo->update();
    return m;
}

ReportObject* TfrxDesigner::insertarVista(const QString& clase)
{
    ReportObject* banda = seleccion();
    if (banda && !LienzoDiseno::esBanda(*banda))
        banda = banda->parent();
    // The parent of a selected query is the data page, not a band, so the second test turns that
    // case down as well.
    if (!banda || !LienzoDiseno::esBanda(*banda))
        throw Exception(u("Seleccione la banda donde colocar el objeto."));
    const bool linea = clase == QLatin1String("TfrxLineView");
    const QString prefijo = linea ? QStringLiteral("Line") : QStringLiteral("Picture");
    auto o = std::make_unique<ReportObject>(clase, nombreNuevo(prefijo));
    const double ancho = linea ? 100 : 40;
    o->setNumber(QStringLiteral("Left"), finDeBanda(*banda, ancho));
    o->setNumber(QStringLiteral("Width"), ancho);
    // A line gets no Height; the canvas reads that as 0 and so draws it horizontally.
    if (linea) {
        o->setText(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
    } else {
        o->setNumber(QStringLiteral("Height"), 40);
        o->setBoolean(QStringLiteral("Center"), true);
    }
    auto* cmd = new CmdInsertar(linea ? u("Agregar línea") : u("Agregar imagen"), banda,
                                std::move(o), banda->children().size());
    Pila->push(cmd);
    Lienzo->seleccionar(cmd->objeto());
    return cmd->objeto();
}

ReportObject* TfrxDesigner::insertarConsulta()
{
    ReportObject& raiz = m_report.report.design();
    // The macro makes the data page and the query one undo step. Each push still takes effect at
    // once, so a new page is already in the design when the query's name is chosen and its index
    // computed.
    Pila->beginMacro(u("Agregar consulta"));
    ReportObject* datos = raiz.child(QStringLiteral("TfrxDataPage"));
    if (!datos) {
        // The queries live on the design's data page, before the printed pages.
        auto pagina = std::make_unique<ReportObject>(QStringLiteral("TfrxDataPage"),
                                                     nombreNuevo(QStringLiteral("Data")));
        // Stops at the first printed page, or at the end if there is none. In a design whose first
        // child is a printed page the index is 0, and the data page comes before it.
        size_t indice = 0;
        while (indice < raiz.children().size() &&
               raiz.children()[indice]->className() != QLatin1String("TfrxReportPage"))
            ++indice;
        auto* cmd = new CmdInsertar(u("Agregar página de datos"), &raiz, std::move(pagina), indice);
        Pila->push(cmd);
        datos = cmd->objeto();
    }
    const QString nombre = nombreNuevo(QStringLiteral("Consulta"));
    auto q = std::make_unique<ReportObject>(QStringLiteral("TTlFrxDataSet"), nombre);
    q->setText(QStringLiteral("UserName"), nombre);
    auto* cmd =
        new CmdInsertar(u("Agregar consulta"), datos, std::move(q), datos->children().size());
    Pila->push(cmd);
    Pila->endMacro();
    Lienzo->seleccionar(cmd->objeto());
    return cmd->objeto();
}

void TfrxDesigner::eliminarSeleccion()
{
    ReportObject* o = seleccion();
    if (!o)
        return;
    // Cleared before the push, as with the canvas's Delete key, so that the handlers of the push
    // do not meet a selected object outside the design.
    Lienzo->seleccionar(nullptr);
    Pila->push(new CmdEliminar(u("Eliminar"), o));
}

// Checks and normalises a value from the table, then pushes it as one command. A bad value raises
// before anything is changed. An empty one removes the property, except for Name, which must have
// a value. Numbers, set words and True or False are stored in one spelling, whatever was typed.
void TfrxDesigner::cambiarPropiedad(const QString& propiedad, const QString& valor)
{
    ReportObject* o = seleccion();
    if (!o)
        return;
    QString v = valor.trimmed();
    if (propiedad == QLatin1String("Name")) {
        if (v.isEmpty())
            throw Exception(u("El nombre no puede quedar vacío."));
        // A name that differs only in case skips the search, where the object itself could be the
        // match.
        if (v.compare(o->name(), Qt::CaseInsensitive) != 0 && m_report.report.design().find(v))
            throw Exception(u("Ya existe un objeto con el nombre %1.").arg(v));
    } else if (numerica(propiedad) && !v.isEmpty()) {
        bool ok = false;
        const double n = engine::parseNumber(v, &ok);
        // Colours may be system ones and a font's height is stored negative.
        const bool negativo =
            propiedad.endsWith(QLatin1String("Color")) || propiedad == QLatin1String("Font.Height");
        // Width -11 is refused and Font.Height -11 accepted. Font.Style 1.5 is refused because its
        // whole part, 1, differs from it, while Left 1.5 passes.
        if (!ok || (!negativo && n < 0) || (entera(propiedad) && n != double(qint64(n))))
            throw Exception(u("\"%1\" no es un valor válido para %2.").arg(valor, propiedad));
        v = entera(propiedad) ? QString::number(qint64(n)) : engine::formatNumber(n);
    } else if (const QStringList opciones = opcionesDe(propiedad);
               !opciones.isEmpty() && !v.isEmpty()) {
        const auto it = std::find_if(opciones.begin(), opciones.end(), [&](const QString& o) {
            return o.compare(v, Qt::CaseInsensitive) == 0;
        });
        if (it == opciones.end())
            throw Exception(u("\"%1\" no es un valor válido para %2 (%3).")
                                .arg(valor, propiedad, opciones.join(QStringLiteral(", "))));
        // Typing hacenter stores haCenter, the spelling that the canvas compares exactly.
        v = *it;
    } else if (logica(propiedad) && !v.isEmpty()) {
        if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            v = QStringLiteral("True");
        else if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            v = QStringLiteral("False");
        else
            throw Exception(
                u("\"%1\" no es un valor válido para %2 (True o False).").arg(valor, propiedad));
    } else if (propiedad != QLatin1String("Text")) {
        v = valor.trimmed();
    } else {
        // Blanks at either end belong to a memo's text, so Text keeps them; a text of blanks alone
        // is stored, not removed.
        v = valor;
    }
    const std::optional<QString> antes = valorActual(*o, propiedad);
    std::optional<QString> despues;
    if (!v.isEmpty())
        despues = v;
    if (antes == despues)
        return;
    QList<CambioPropiedad> cambios{{o, propiedad, antes, despues}};
    // A font of its own stops the object from taking its band's.
    const QString padre = QStringLiteral("ParentFont");
    // Both changes travel in one command, so a single undo restores the font and ParentFont
    // together. Clearing a font property leaves ParentFont as it is.
    if (propiedad.startsWith(QLatin1String("Font.")) && despues &&
        valorActual(*o, padre) != QStringLiteral("False"))
        cambios.push_back({o, padre, valorActual(*o, padre), QStringLiteral("False")});
    Pila->push(new CmdPropiedades(propiedad, cambios));
}

// Refills the table from the selection after a change of selection or stack, and after a refused
// value. Without a selection the table stays empty.
void TfrxDesigner::mostrarPropiedades()
{
    m_llenando = true;
    TblPropiedades->setRowCount(0);
    if (ReportObject* o = seleccion()) {
        const QStringList props = propiedadesDe(*o);
        TblPropiedades->setRowCount(int(props.size()));
        for (int i = 0; i < props.size(); ++i) {
            auto* nombre = new QTableWidgetItem(props[i]);
            // Names cannot be edited, because the itemChanged handler reads them back to learn
            // which property was meant.
            nombre->setFlags(Qt::ItemIsEnabled);
            TblPropiedades->setItem(i, 0, nombre);
            TblPropiedades->setItem(i, 1, new QTableWidgetItem(o->text(props[i])));
        }
    }
    m_llenando = false;
}

void TfrxDesigner::vistaPrevia()
{
    if (m_antesDeMostrar)
        m_antesDeMostrar(m_report);
    // Shows the design as it stands, with edits not yet accepted, because the dialog works on the
    // report itself.
    m_report.ShowReport(this);
}

} // namespace orv::reports::designer
