/*
 * Lets the user pick dataset fields by moving them between two lists, then starts the export
 * component that writes them. Each list holds two parallel sequences, the visible labels and the
 * field names in Codigos(), tied together only by position, so a change to one must be made to the
 * other. An export call stores the user type, fills the left list, runs the dialog and, once it is
 * accepted, gives the right list's names and the dataset to its exporter. The user type has to be
 * stored first because the fill filters by it.
 */
#include "export/TFrmExcelex.h"

#include "controls/TQsListCodigo.h"
#include "data/Dataset.h"
#include "export/TQAccessExport.h"
#include "export/TvxExcelExport.h"
#include "platform/MessageService.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::exporting {

// The widgets and both exporters have the dialog or one of its children as parent, so Qt deletes
// them with it and the raw member pointers need no cleanup.
TFrmExcelex::TFrmExcelex(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmExcelex"));
    // A fixed dialog without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(560, 400);

    auto* raiz = new QVBoxLayout(this);
    auto* banda = new QWidget(this);
    banda->setObjectName(QStringLiteral("PnlBanner"));
    // A plain child widget leaves its background unpainted by default, so the white set below
    // would not show without this.
    banda->setAutoFillBackground(true);
    QPalette pb = banda->palette();
    pb.setColor(QPalette::Window, Qt::white);
    banda->setPalette(pb);
    auto* layBanda = new QVBoxLayout(banda);
    LblTitulo = new QLabel(QStringLiteral("Selección de Datos"), banda);
    LblTitulo->setObjectName(QStringLiteral("LblTitulo"));
    QFont bold = LblTitulo->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    LblTitulo->setFont(bold);
    LblSubtitulo = new QLabel(QStringLiteral("Exportar"), banda);
    LblSubtitulo->setObjectName(QStringLiteral("LblSubtitulo"));
    layBanda->addWidget(LblTitulo);
    layBanda->addWidget(LblSubtitulo);
    raiz->addWidget(banda);

    auto* grid = new QGridLayout;
    auto* lblDatos = new QLabel(QStringLiteral("Datos Disponibles"), this);
    auto* lblSel = new QLabel(QStringLiteral("Datos Seleccionados"), this);
    LstCdgDatos = new controls::TQsListCodigo(this);
    LstCdgDatos->setObjectName(QStringLiteral("LstCdgDatos"));
    LstCdgSeleccion = new controls::TQsListCodigo(this);
    LstCdgSeleccion->setObjectName(QStringLiteral("LstCdgSeleccion"));
    for (auto* l : {LstCdgDatos, LstCdgSeleccion})
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lblDatos->setBuddy(LstCdgDatos);
    lblSel->setBuddy(LstCdgSeleccion);

    // The buttons get their parent here but their place only later, when the layout takes them.
    auto boton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setFixedSize(32, 26);
        return b;
    };
    SpdBttnAsociaUno = boton("SpdBttnAsociaUno", QStringLiteral(">"),
                             QStringLiteral("Seleccionar los datos marcados"));
    SpdBttnAsociaTodo = boton("SpdBttnAsociaTodo", QStringLiteral(">>"),
                              QStringLiteral("Seleccionar todos los datos"));
    SpdBttnDisponerUno = boton("SpdBttnDisponerUno", QStringLiteral("<"),
                               QStringLiteral("Quitar los datos marcados"));
    SpdBttnDisponerTodo = boton("SpdBttnDisponerTodo", QStringLiteral("<<"),
                                QStringLiteral("Quitar todos los datos"));
    auto* botones = new QVBoxLayout;
    botones->addStretch(1);
    for (auto* b : {SpdBttnAsociaUno, SpdBttnAsociaTodo, SpdBttnDisponerUno, SpdBttnDisponerTodo})
        botones->addWidget(b);
    botones->addStretch(1);
    grid->addWidget(lblDatos, 0, 0);
    grid->addWidget(lblSel, 0, 2);
    grid->addWidget(LstCdgDatos, 1, 0);
    grid->addLayout(botones, 1, 1);
    grid->addWidget(LstCdgSeleccion, 1, 2);
    raiz->addLayout(grid, 1);

    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    BitBtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->setDefault(true);
    BitBtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BitBtnCerrar->setObjectName(QStringLiteral("BitBtnCerrar"));
    pie->addWidget(BitBtnAceptar);
    pie->addWidget(BitBtnCerrar);
    raiz->addLayout(pie);

    connect(SpdBttnAsociaUno, &QToolButton::clicked, this, &TFrmExcelex::SpdBttnAsociaUnoClick);
    connect(SpdBttnAsociaTodo, &QToolButton::clicked, this, &TFrmExcelex::SpdBttnAsociaTodoClick);
    connect(SpdBttnDisponerUno, &QToolButton::clicked, this, &TFrmExcelex::SpdBttnDisponerUnoClick);
    connect(SpdBttnDisponerTodo, &QToolButton::clicked, this,
            &TFrmExcelex::SpdBttnDisponerTodoClick);
    // A double click runs the same slot as the button and drops the item the signal carries, so it
    // moves whatever is selected at that moment.
    connect(LstCdgDatos, &QListWidget::itemDoubleClicked, this,
            &TFrmExcelex::SpdBttnAsociaUnoClick);
    connect(LstCdgSeleccion, &QListWidget::itemDoubleClicked, this,
            &TFrmExcelex::SpdBttnDisponerUnoClick);
    connect(BitBtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCerrar, &QPushButton::clicked, this, &QDialog::reject);

    vxExcelExport1 = new TvxExcelExport(this);
    vxExcelExport1->setObjectName(QStringLiteral("vxExcelExport1"));
    vxExcelExport1->ShowExcelAfterExport = true;
    QAccessExport1 = new TQAccessExport(this);
    QAccessExport1->setObjectName(QStringLiteral("QAccessExport1"));
}

TFrmExcelex::~TFrmExcelex() = default;

// Compares the type exactly: a type other than "C" or "D", the empty one included, is not
// restricted.
bool TFrmExcelex::campoPermitido(const QString& fieldName, const QString& tipoUsuario)
{
    if (tipoUsuario != QLatin1String("C") && tipoUsuario != QLatin1String("D"))
        return true;
    // Upper-casing makes "act_usua" match as well as "ACT_USUA".
    const QString n = fieldName.toUpper();
    return n != QLatin1String("ACT_USUA") && n != QLatin1String("ACT_HORA") &&
           n != QLatin1String("ACT_ESTA");
}

void TFrmExcelex::llenarDisponibles(const data::Dataset& dataset, bool soloDatos)
{
    LstCdgDatos->clear();
    // The codes go together with the labels: a leftover code would shift the positions and pair
    // labels with the wrong fields.
    LstCdgDatos->Codigos().clear();
    for (const data::Field* f : dataset.fields()) {
        // FUsuario must already hold the user type here. Blob is the only type refused, so a Memo
        // field is still offered.
        if (!f->visible() || !campoPermitido(f->fieldName(), FUsuario) ||
            f->dataType() == transport::FieldType::Blob)
            continue;
        // The database export would skip these fields anyway, in createTableStatement() and in
        // writeDatabase().
        if (soloDatos && f->fieldKind() != data::FieldKind::Data)
            continue;
        LstCdgDatos->addItem(f->displayLabel());
        LstCdgDatos->Codigos().append(f->fieldName());
    }
}

// The order is the one in which the fields were moved to the right, and the database export
// creates its columns in that order.
QStringList TFrmExcelex::camposSeleccionados() const
{
    return LstCdgSeleccion->Codigos();
}

// Moves one entry to the end of the other list, label and code together. `index` must be valid in
// both sequences of `from`. With labels A, B, C and codes a, b, c, index 1 takes away B and b and
// leaves A, C and a, c.
void TFrmExcelex::mover(controls::TQsListCodigo* from, int index, controls::TQsListCodigo* to)
{
    // takeItem() hands the item over to the caller, which is why it is deleted once its text has
    // been copied.
    QListWidgetItem* item = from->takeItem(index);
    to->addItem(item->text());
    delete item;
    to->Codigos().append(from->Codigos().takeAt(index));
}

void TFrmExcelex::moverSeleccionados(controls::TQsListCodigo* from, controls::TQsListCodigo* to)
{
    // From the top; the index stays where it is after a move, the next item having taken it.
    int i = 0;
    // count() is read again on each pass because a move shrinks the list. With the first two of
    // three items selected, both are moved at index 0, then i becomes 1, equals the count and ends
    // the loop.
    while (i < from->count()) {
        if (from->item(i)->isSelected())
            mover(from, i, to);
        else
            ++i;
    }
}

// Taking index 0 each time keeps the order of the entries, which land after those already in `to`.
void TFrmExcelex::moverTodos(controls::TQsListCodigo* from, controls::TQsListCodigo* to)
{
    while (from->count() > 0)
        mover(from, 0, to);
}

void TFrmExcelex::SpdBttnAsociaUnoClick()
{
    moverSeleccionados(LstCdgDatos, LstCdgSeleccion);
}

void TFrmExcelex::SpdBttnAsociaTodoClick()
{
    moverTodos(LstCdgDatos, LstCdgSeleccion);
}

// Fields given back are appended to the left list, so they do not return to their place in the
// dataset's order.
void TFrmExcelex::SpdBttnDisponerUnoClick()
{
    moverSeleccionados(LstCdgSeleccion, LstCdgDatos);
}

void TFrmExcelex::SpdBttnDisponerTodoClick()
{
    moverTodos(LstCdgSeleccion, LstCdgDatos);
}

// Returns true only when the user accepted. An empty choice can be accepted too; TQAccessExport
// then raises its own error.
bool TFrmExcelex::elegir(data::Dataset* dataset, const QString& caption, bool soloDatos)
{
    setWindowTitle(caption);
    // Without a dataset the dialog still opens, with the left list as it was.
    if (dataset)
        llenarDisponibles(*dataset, soloDatos);
    return platform::MessageService::execModal(*this) == QDialog::Accepted;
}

// Passes false for `soloDatos`, so fields of other kinds than Data are offered as well.
void TFrmExcelex::PStGn_CamposExp(data::Dataset* FDataset, const QString& pStTipoUsuario)
{
    FUsuario = pStTipoUsuario;
    if (!elegir(FDataset, QStringLiteral("Orvane HCM - Exportar Excel"), false))
        return;
    vxExcelExport1->Campos = camposSeleccionados();
    vxExcelExport1->Dataset = FDataset;
    vxExcelExport1->ExportDataSet();
}

// Works like PStGn_CamposExp() but offers data fields only, since the table is built from those.
// Errors of the export, and the EAbort of a user's stop, pass through to the caller.
void TFrmExcelex::AccessExport(data::Dataset* FDataset, const QString& pStTipoUsuario)
{
    FUsuario = pStTipoUsuario;
    if (!elegir(FDataset, QStringLiteral("Orvane HCM - Exportar MS Access"), true))
        return;
    QAccessExport1->Campos = camposSeleccionados();
    QAccessExport1->Dataset = FDataset;
    QAccessExport1->ExportarDataSet();
}

} // namespace orv::exporting
