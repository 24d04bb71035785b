/*
 * Shows what undoing one operation would do to each row and, once the user agrees, asks the server
 * to do it. The constructor builds the widgets, requests the preview and passes it to fill(),
 * which writes the grid, counts the conflicts and decides whether the revert can be applied.
 * aplicar() then sends the request, keeps the numbers answered and closes the dialog as accepted;
 * until that moment the result getters give 0. Both requests go through callRevertFunction(),
 * which turns a failed call into an exception.
 */
#include "screens/RevertPreviewDialog.h"

#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orv::screens {

namespace {

const QColor kConflicto(0xF8, 0xD7, 0xD3);

// The letter names what the revert does, not what the operation did: "I" puts a row back. An
// unknown letter is shown as it came.
QString actionText(const QString& letter)
{
    if (letter == u"I")
        return QStringLiteral("Volver a insertar");
    if (letter == u"E")
        return QStringLiteral("Restaurar valores");
    if (letter == u"D")
        return QStringLiteral("Borrar");
    return letter;
}

} // namespace

// The first output is the error text when the call fails and is dropped when it succeeds, so
// callers count from the second one: an answer of four values whose last three are 52, 3 and 1
// reaches them as those three. The connection is used without a check and must not be null.
QVariantList callRevertFunction(data::PDCOMConnection* connection, const QVariantList& input)
{
    QVariant output;
    const int failed = connection->Generic(input, output);
    const QVariantList out = output.toList();
    if (failed != 0)
        throw EDatabaseError(out.value(0).toString());
    return out.mid(1);
}

QString RevertPreviewDialog::displayText(const QVariant& canonical)
{
    if (canonical.isNull())
        return QString();
    const QString text = canonical.toString();
    // The log writes times as ISO 8601 with milliseconds; the screens show them as dates.
    if (text.size() == 23 && text[10] == u'T') {
        // The length and the T only suggest a time; the parse decides. "2024-03-05T14:07:09.250"
        // becomes "05/03/2024 14:07:09", without its milliseconds, while a text with month 13
        // fails to parse and is shown as it came.
        const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (t.isValid())
            return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    return text;
}

RevertPreviewDialog::RevertPreviewDialog(data::PDCOMConnection* connection, qint64 opId,
                                         QWidget* parent)
    : QDialog(parent), m_connection(connection), m_opId(opId)
{
    setObjectName(QStringLiteral("DlgVistaPreviaDeshacer"));
    setWindowTitle(QStringLiteral("Deshacer la operación %1").arg(opId));
    auto* layout = new QVBoxLayout(this);
    LblResumen = new QLabel(this);
    LblResumen->setObjectName(QStringLiteral("LblResumen"));
    LblResumen->setWordWrap(true);
    layout->addWidget(LblResumen);

    GrdCambios = new QTableWidget(0, 4, this);
    GrdCambios->setObjectName(QStringLiteral("GrdCambios"));
    GrdCambios->setHorizontalHeaderLabels({QStringLiteral("Registro"), QStringLiteral("Acción"),
                                           QStringLiteral("Antes → Después"),
                                           QStringLiteral("Conflicto")});
    GrdCambios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdCambios->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdCambios->setWordWrap(true);
    GrdCambios->verticalHeader()->setVisible(false);
    GrdCambios->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(GrdCambios, 1);

    auto* motivo = new QHBoxLayout;
    auto* lblMotivo = new QLabel(QStringLiteral("&Motivo:"), this);
    EdtMotivo = new QLineEdit(this);
    EdtMotivo->setObjectName(QStringLiteral("EdtMotivo"));
    EdtMotivo->setMaxLength(255);
    lblMotivo->setBuddy(EdtMotivo);
    motivo->addWidget(lblMotivo);
    motivo->addWidget(EdtMotivo, 1);
    layout->addLayout(motivo);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    BtnAplicar = new QPushButton(QStringLiteral("&Aplicar"), this);
    BtnAplicar->setObjectName(QStringLiteral("BtnAplicar"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    botones->addWidget(BtnAplicar);
    botones->addWidget(BtnCancelar);
    layout->addLayout(botones);
    connect(BtnAplicar, &QPushButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { aplicar(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 420);

    // This has to follow the creation of the widgets that fill() writes to. If the request fails,
    // the exception leaves the constructor and there is no dialog to show.
    fill(callRevertFunction(m_connection, {QStringLiteral("VistaPreviaDeshacer"), opId}));
}

// Expects the answer already without its first output: the refusal text is at position 1 and the
// rows start at position 3. In each row, position 1 is the action, 2 and 3 identify the record, 4
// is the conflict text, empty when there is none, and 5 lists the changes as column, value now and
// value after.
void RevertPreviewDialog::fill(const QVariantList& preview)
{
    const QString refusal = preview.value(1).toString();
    const QVariantList rows = preview.mid(3);
    int conflicts = 0;
    GrdCambios->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList row = rows[r].toList();
        const QString conflict = row.value(4).toString();
        QStringList changes;
        // A row that comes back or goes shows its values; an edited one its values now and
        // after.
        const QString action = row.value(1).toString();
        // Each change becomes one line of the cell. A row put back has only its value after, a
        // removed one only its value now, and any other action shows both, as in "NOM_GRAE:
        // Primero → Segundo".
        for (const QVariant& c : row.value(5).toList()) {
            const QVariantList ch = c.toList();
            const QString column = ch.value(0).toString();
            if (action == u"I")
                changes << QStringLiteral("%1 = %2").arg(column, displayText(ch.value(2)));
            else if (action == u"D")
                changes << QStringLiteral("%1 = %2").arg(column, displayText(ch.value(1)));
            else
                changes << QStringLiteral("%1: %2 → %3")
                               .arg(column, displayText(ch.value(1)), displayText(ch.value(2)));
        }
        // A row in conflict reads "Se omite" in place of its action, but its changes are still
        // listed so that the user sees what is left alone.
        const QStringList cells{
            row.value(2).toString() + QStringLiteral(" (") + row.value(3).toString() +
                QLatin1Char(')'),
            conflict.isEmpty() ? actionText(action) : QStringLiteral("Se omite"),
            changes.join(QLatin1Char('\n')), conflict.isEmpty() ? QString() : conflict};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (!conflict.isEmpty())
                item->setBackground(kConflicto);
            GrdCambios->setItem(r, c, item);
        }
        if (!conflict.isEmpty())
            ++conflicts;
    }
    // Columns go first, because the height of a wrapped row depends on the width of its columns.
    GrdCambios->resizeColumnsToContents();
    GrdCambios->resizeRowsToContents();

    // Five rows with two conflicts leave three to revert. An empty preview leaves 0 and is treated
    // like one in which every row is in conflict.
    const int applicable = int(rows.size()) - conflicts;
    QString summary =
        QStringLiteral("La operación %1 cambió %2 registro(s).").arg(m_opId).arg(rows.size());
    if (conflicts > 0)
        summary += QStringLiteral(" %1 cambió después y no se deshará (marcado como conflicto).")
                       .arg(conflicts);
    if (!refusal.isEmpty())
        summary = QStringLiteral("No se puede deshacer: %1").arg(refusal);
    else if (applicable == 0)
        summary += QStringLiteral(" No queda nada por deshacer.");
    LblResumen->setText(summary);
    if (!refusal.isEmpty())
        LblResumen->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    // The default button is Aplicar only while it can be used; otherwise it is Cancelar, so that
    // Enter closes the dialog.
    BtnAplicar->setEnabled(refusal.isEmpty() && applicable > 0);
    (BtnAplicar->isEnabled() ? BtnAplicar : BtnCancelar)->setDefault(true);
}

void RevertPreviewDialog::aplicar()
{
    // If the call fails, the exception skips the rest: the dialog is not accepted, the results
    // stay at 0 and the reason typed is kept.
    const QVariantList out = callRevertFunction(
        m_connection, {QStringLiteral("Deshacer"), m_opId, EdtMotivo->text().trimmed()});
    // The counts are the server's own, not those worked out in fill() for the preview. A value
    // absent from the answer is read as 0.
    m_revertOpId = out.value(0).toLongLong();
    m_applied = out.value(1).toInt();
    m_skipped = out.value(2).toInt();
    accept();
}

} // namespace orv::screens
