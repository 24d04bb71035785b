/*
 * Shows the user a row change that failed to apply and returns the action chosen for it. The
 * constructor builds the whole form from the request: message, action buttons and a table
 * comparing the field values. The buttons carry the action values as their group ids, so reading
 * or setting the choice is a lookup in the group. The table is rebuilt from the stored request
 * each time the filter box is toggled. The static entry point runs one dialog per request and is
 * what gets registered with the data set class.
 */
#include "controls/ReconcileErrorDialog.h"

#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orv::controls {

using data::ReconcileAction;

namespace {

// A kind other than Insert or Delete is titled as a modification.
QString kindText(transport::UpdateKind kind)
{
    switch (kind) {
    case transport::UpdateKind::Insert:
        return QStringLiteral("Inserción");
    case transport::UpdateKind::Delete:
        return QStringLiteral("Eliminación");
    default:
        return QStringLiteral("Modificación");
    }
}

// A list shorter than the field names gives an empty cell instead of an out-of-range read. Null
// gets its own text, so null and an empty string look different and also compare as different in
// fillTable.
QString cellText(const QVariantList& values, int i)
{
    if (i >= values.size())
        return QString();
    const QVariant& v = values.at(i);
    return v.isNull() ? QStringLiteral("<Nulo>") : v.toString();
}

struct ActionInfo
{
    ReconcileAction action;
    const char* text;
};

// The order here is the order on screen; setAction can only select actions listed here.
const ActionInfo kActions[] = {
    {ReconcileAction::Skip, "Omitir"},     {ReconcileAction::Abort, "Abortar"},
    {ReconcileAction::Merge, "Combinar"},  {ReconcileAction::Correct, "Corregir"},
    {ReconcileAction::Cancel, "Cancelar"}, {ReconcileAction::Refresh, "Refrescar"},
};

} // namespace

// The request is kept by reference and read again on each filter toggle, so it must outlive the
// dialog.
ReconcileErrorDialog::ReconcileErrorDialog(const data::ReconcileRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_actions(new QButtonGroup(this)),
      m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("ReconcileErrorForm"));
    setWindowTitle(QStringLiteral("Error de actualización - ") + kindText(request.kind));
    auto* layout = new QVBoxLayout(this);

    auto* message = new QLabel(request.message, this);
    message->setObjectName(QStringLiteral("ErrorMsg"));
    message->setWordWrap(true);
    layout->addWidget(new QLabel(QStringLiteral("Mensaje de error:"), this));
    layout->addWidget(message);

    auto* box = new QGroupBox(QStringLiteral(" Acción de conciliación "), this);
    box->setObjectName(QStringLiteral("ActionGroup"));
    auto* grid = new QGridLayout(box);
    int id = 0;
    for (const ActionInfo& a : kActions) {
        auto* b = new QRadioButton(QString::fromUtf8(a.text), box);
        b->setObjectName(QStringLiteral("rb") + QString::fromUtf8(a.text));
        m_actions->addButton(b, int(a.action));
        // Fills three rows column by column: Corregir, with id 3, lands in row 0 of column 1.
        grid->addWidget(b, id % 3, id / 3);
        ++id;
    }
    layout->addWidget(box);

    auto* onlyChanged = new QCheckBox(QStringLiteral("Mostrar sólo campos modificados"), this);
    onlyChanged->setObjectName(QStringLiteral("ChangedOnly"));
    layout->addWidget(onlyChanged);
    m_table->setObjectName(QStringLiteral("UpdateData"));
    m_table->setColumnCount(4);
    // The column order must match the item columns set in fillTable.
    m_table->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor modificado"),
                                        QStringLiteral("Valor en conflicto"),
                                        QStringLiteral("Valor original")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    connect(onlyChanged, &QCheckBox::toggled, this, [this](bool on) { fillTable(on); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Needs the buttons already in the group, otherwise nothing would be selected.
    setAction(ReconcileAction::Skip);
    fillTable(false);
    resize(520, 420);
}

ReconcileErrorDialog::~ReconcileErrorDialog() = default;

ReconcileAction ReconcileErrorDialog::action() const
{
    const int id = m_actions->checkedId();
    // The group answers -1 when no button is checked, which counts as Skip.
    return id < 0 ? ReconcileAction::Skip : ReconcileAction(id);
}

void ReconcileErrorDialog::setAction(ReconcileAction action)
{
    // An action without a button leaves the current choice as it is.
    if (QAbstractButton* b = m_actions->button(int(action)))
        b->setChecked(true);
}

void ReconcileErrorDialog::fillTable(bool onlyChanged)
{
    m_table->setRowCount(0);
    const data::ReconcileRequest& r = m_request;
    for (int i = 0; i < r.fieldNames.size(); ++i) {
        const QString current = cellText(r.currentValues, i);
        const QString original = cellText(r.originalValues, i);
        // Compares the displayed texts, not the variants; the server value plays no part.
        if (onlyChanged && current == original)
            continue;
        // Skipped fields make the row differ from i: if only field 2 changed, it goes in row 0.
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(r.fieldNames.at(i)));
        m_table->setItem(row, 1, new QTableWidgetItem(current));
        m_table->setItem(row, 2, new QTableWidgetItem(cellText(r.serverValues, i)));
        m_table->setItem(row, 3, new QTableWidgetItem(original));
    }
    m_table->resizeColumnsToContents();
}

ReconcileAction ReconcileErrorDialog::execute(const data::ReconcileRequest& request)
{
    ReconcileErrorDialog dlg(request);
    // Closing without Aceptar discards the checked button: Refrescar checked and then the Cancel
    // button gives Abort. The Cancelar action itself is returned only through Aceptar.
    if (platform::MessageService::execModal(dlg) != QDialog::Accepted)
        return ReconcileAction::Abort;
    return dlg.action();
}

void installReconcileDialog()
{
    data::PClientDataSet::setReconcileDialog(&ReconcileErrorDialog::execute);
}

} // namespace orv::controls
