/*
 * Lists the operations that the server reports for the chosen filters and lets the user undo one
 * of them. The constructor builds the widgets, connects them and loads the list once; after that
 * cargar() refills the grid on request, and deshacer() opens the preview of the current row,
 * reloads the list and reports the result. The grid is the only place where the operations are
 * kept: their numbers are read back from the text of its first column. A server error in the first
 * load leaves through the constructor, while later ones pass through guarded().
 */
#include "screens/RecentOperationsDialog.h"

#include "platform/Application.h"
#include "platform/MessageService.h"
#include "screens/RevertPreviewDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orv::screens {

namespace {

// The order has to match both the header labels and the cells built in cargar(), since those are
// placed by position. ColCount stays last, because its value is the number of columns the grid is
// created with.
enum Column
{
    ColOperacion,
    ColFecha,
    ColUsuario,
    ColClase,
    ColRegistros,
    ColMotivo,
    ColEstado,
    ColCount
};

// The slots run their work through the application's guard because cargar() and deshacer() can
// throw, and Qt does not support an exception leaving a slot.
void guarded(const std::function<void()>& f)
{
    platform::Application::instance().guard(f);
}

} // namespace

// A letter that is not in the table is returned unchanged, so an operation of an unlisted kind
// still shows something: "B" gives "Borrado en grupo", "X" gives "X".
QString RecentOperationsDialog::kindText(const QString& kind)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("A"), QStringLiteral("Cambios de registros")},
        {QStringLiteral("G"), QStringLiteral("Actualización en grupo")},
        {QStringLiteral("B"), QStringLiteral("Borrado en grupo")},
        {QStringLiteral("S"), QStringLiteral("Sentencia")},
        {QStringLiteral("R"), QStringLiteral("Deshacer")},
        {QStringLiteral("C"), QStringLiteral("Copia entre empresas")},
        {QStringLiteral("I"), QStringLiteral("Importación")},
        {QStringLiteral("T"), QStringLiteral("Traslado de estudios")}};
    return texts.value(kind, kind);
}

RecentOperationsDialog::RecentOperationsDialog(data::PDCOMConnection* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("FrmOperacionesRecientes"));
    setWindowTitle(QStringLiteral("Operaciones Recientes"));
    auto* layout = new QVBoxLayout(this);

    auto* filtros = new QHBoxLayout;
    auto* lblUsuario = new QLabel(QStringLiteral("&Usuario:"), this);
    EdtUsuario = new QLineEdit(this);
    EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
    EdtUsuario->setMaxLength(8);
    EdtUsuario->setPlaceholderText(QStringLiteral("Todos"));
    lblUsuario->setBuddy(EdtUsuario);
    // Creates one date filter and stores its two widgets in the members passed by reference. The
    // name only completes the object names, so "Desde" gives ChkDesde and DtpDesde. The editor
    // starts disabled to agree with the unticked box, and from then on follows it.
    const auto fecha = [this](const char* name, const QString& text, QCheckBox*& check,
                              QDateEdit*& edit) {
        check = new QCheckBox(text, this);
        check->setObjectName(QStringLiteral("Chk") + QString::fromLatin1(name));
        edit = new QDateEdit(QDate::currentDate(), this);
        edit->setObjectName(QStringLiteral("Dtp") + QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setEnabled(false);
        connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    };
    fecha("Desde", QStringLiteral("&Desde:"), ChkDesde, DtpDesde);
    fecha("Hasta", QStringLiteral("Has&ta:"), ChkHasta, DtpHasta);
    BtnFiltrar = new QPushButton(QStringLiteral("&Filtrar"), this);
    BtnFiltrar->setObjectName(QStringLiteral("BtnFiltrar"));
    // Buttons in a QDialog are auto-default and would take over as the default button on getting
    // the focus. This one and BtnCerrar opt out, which leaves that role to BtnDeshacer.
    BtnFiltrar->setAutoDefault(false);
    filtros->addWidget(lblUsuario);
    filtros->addWidget(EdtUsuario);
    filtros->addSpacing(12);
    filtros->addWidget(ChkDesde);
    filtros->addWidget(DtpDesde);
    filtros->addWidget(ChkHasta);
    filtros->addWidget(DtpHasta);
    filtros->addWidget(BtnFiltrar);
    filtros->addStretch(1);
    layout->addLayout(filtros);

    GrdOperaciones = new QTableWidget(0, ColCount, this);
    GrdOperaciones->setObjectName(QStringLiteral("GrdOperaciones"));
    GrdOperaciones->setHorizontalHeaderLabels(
        {QStringLiteral("Operación"), QStringLiteral("Fecha y hora"), QStringLiteral("Usuario"),
         QStringLiteral("Clase"), QStringLiteral("Registros"), QStringLiteral("Motivo"),
         QStringLiteral("Estado")});
    GrdOperaciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdOperaciones->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdOperaciones->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdOperaciones->verticalHeader()->setVisible(false);
    GrdOperaciones->horizontalHeader()->setStretchLastSection(true);
    GrdOperaciones->horizontalHeader()->setSectionResizeMode(ColMotivo, QHeaderView::Stretch);
    layout->addWidget(GrdOperaciones, 1);

    auto* pie = new QHBoxLayout;
    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    BtnDeshacer = new QPushButton(QStringLiteral("Des&hacer..."), this);
    BtnDeshacer->setObjectName(QStringLiteral("BtnDeshacer"));
    BtnDeshacer->setDefault(true);
    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    BtnCerrar->setAutoDefault(false);
    pie->addWidget(LblEstado, 1);
    pie->addWidget(BtnDeshacer);
    pie->addWidget(BtnCerrar);
    layout->addLayout(pie);

    connect(BtnFiltrar, &QPushButton::clicked, this, [this] { guarded([this] { cargar(); }); });
    connect(EdtUsuario, &QLineEdit::returnPressed, this, [this] { guarded([this] { cargar(); }); });
    connect(BtnDeshacer, &QPushButton::clicked, this, [this] { guarded([this] { deshacer(); }); });
    connect(GrdOperaciones, &QTableWidget::cellDoubleClicked, this,
            [this] { guarded([this] { deshacer(); }); });
    // With no current row operacion() gets -1 and answers 0, which disables the button.
    connect(GrdOperaciones, &QTableWidget::itemSelectionChanged, this,
            [this] { BtnDeshacer->setEnabled(operacion(GrdOperaciones->currentRow()) > 0); });
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 440);

    // The first load comes last because cargar() reads the filters and writes to the grid, the
    // label and the button created above.
    cargar();
}

void RecentOperationsDialog::cargar()
{
    // The inputs go by position. An unticked date is sent as a null value, not as the date its
    // disabled editor still shows; a ticked one goes as the start of that day.
    const QVariantList ops = callRevertFunction(
        m_connection,
        {QStringLiteral("OperacionesRecientes"), EdtUsuario->text().trimmed(),
         ChkDesde->isChecked() ? QVariant(DtpDesde->date().startOfDay()) : QVariant(),
         ChkHasta->isChecked() ? QVariant(DtpHasta->date().startOfDay()) : QVariant(), 200});
    GrdOperaciones->setRowCount(int(ops.size()));
    for (int r = 0; r < ops.size(); ++r) {
        const QVariantList op = ops[r].toList();
        QString estado;
        // Position 7 holds the operation that undid this one and position 6 the one that this
        // undoes. The first wins when both are set: with 40 in position 6 and 52 in position 7 the
        // row reads "Deshecha por la operación 52". With neither, the state stays blank.
        if (!op.value(7).isNull())
            estado = QStringLiteral("Deshecha por la operación %1").arg(op.value(7).toLongLong());
        else if (!op.value(6).isNull())
            estado = QStringLiteral("Deshace la operación %1").arg(op.value(6).toLongLong());
        // The cells follow the order of Column, not that of the server's row, where the kind comes
        // second and the user before the date. The number is written as plain digits because
        // operacion() converts this text back.
        const QStringList cells{
            QString::number(op.value(0).toLongLong()),
            op.value(3).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
            op.value(2).toString(),
            kindText(op.value(1).toString()),
            QString::number(op.value(4).toLongLong()),
            op.value(5).toString(),
            estado};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == ColOperacion || c == ColRegistros)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one that a previous load left
            // in the cell.
            GrdOperaciones->setItem(r, c, item);
        }
    }
    GrdOperaciones->resizeColumnsToContents();
    if (!ops.isEmpty())
        GrdOperaciones->selectRow(0);
    // Set here as well as in the selection handler, because no selection signal arrives when the
    // selection does not change, as with an empty first load.
    BtnDeshacer->setEnabled(!ops.isEmpty());
    LblEstado->setText(ops.isEmpty() ? QStringLiteral("No hay operaciones que mostrar.")
                                     : QStringLiteral("%1 operación(es).").arg(ops.size()));
}

// Answers 0 also for a row without an item or a text that is not a number, so callers need only
// test for a value above 0.
qint64 RecentOperationsDialog::operacion(int row) const
{
    const QTableWidgetItem* item = row >= 0 ? GrdOperaciones->item(row, ColOperacion) : nullptr;
    return item ? item->text().toLongLong() : 0;
}

void RecentOperationsDialog::deshacer()
{
    // The number is taken before anything else because cargar() refills the grid and selects its
    // first row, which may be another operation.
    const qint64 op = operacion(GrdOperaciones->currentRow());
    if (op <= 0)
        return;
    // The preview asks the server from its constructor, so an error there ends this method before
    // any dialog is shown.
    RevertPreviewDialog preview(m_connection, op, this);
    if (platform::MessageService::execModal(preview) != QDialog::Accepted)
        return;
    // The reload has to come before the message, since cargar() writes its own count into
    // LblEstado. Undoing operation 40 as operation 52 with 3 rows changed and 1 skipped then
    // leaves that result on view, not the count.
    cargar();
    LblEstado->setText(
        preview.revertOpId() > 0
            ? QStringLiteral("Operación %1 deshecha (operación %2): %3 registro(s) cambiado(s), "
                             "%4 omitido(s) por conflicto.")
                  .arg(op)
                  .arg(preview.revertOpId())
                  .arg(preview.applied())
                  .arg(preview.skipped())
            : QStringLiteral("La operación %1 no cambió ningún registro.").arg(op));
    // The callback is optional, and calling an empty std::function would throw. It also runs when
    // the revert changed no row.
    if (m_onReverted)
        m_onReverted();
}

} // namespace orv::screens
