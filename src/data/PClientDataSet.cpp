/*
 * Keeps a dataset's command text equal to its list of SQL lines, and sends pending changes to the
 * server after a post or delete when automatic apply is on. Both operations run the base class
 * first and then autoApplyNow, which goes through applyUpdates. During that call refused rows
 * reach the reconcile handler, which asks the process-wide dialog and remembers a bookmark;
 * applyUpdates opens that row for editing once the base call has returned. The m_applying flag,
 * held during the apply, keeps a nested post or delete from starting another.
 */
#include "data/PClientDataSet.h"

#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <QStringList>

#include <utility>

namespace orv::data {

namespace {

ReconcileDialog& dialogSlot()
{
    static ReconcileDialog dialog;
    return dialog;
}

/// A list's lines from a text: breaks at CR, LF or CR LF; a final break ends the last line
/// rather than starting an empty one.
QStringList linesOf(const QString& text)
{
    QStringList lines;
    QString line;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            // CR LF counts as one break: "a\r\nb" gives "a" and "b" with no empty line between
            // them.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Text after the last break still forms a line, while "a\n" leaves nothing here and yields
    // just "a".
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString textOf(const QStringList& lines)
{
    QString out;
    for (const QString& l : lines)
        out += l + u'\n';
    return out;
}

} // namespace

PClientDataSet::PClientDataSet(QObject* owner) : ClientDataSet(owner)
{
    setOnReconcileError(
        [this](ClientDataSet& ds, const transport::ReconcileError& e, transport::UpdateKind kind,
               ReconcileAction& action) { MeridelReconcileError(ds, e, kind, action); });
}

PClientDataSet::~PClientDataSet() = default;

QString PClientDataSet::updateTableName() const
{
    return m_pMainTable;
}

QString PClientDataSet::sqlText() const
{
    return textOf(m_sql);
}

void PClientDataSet::setCommandText(const QString& text)
{
    ClientDataSet::setCommandText(text);
    close();
    // On an empty list, "SELECT 1" differs from the list's text, so assignSqlText stores the line
    // and calls back with "SELECT 1\n". That second pass finds both equal and ends the recursion.
    if (sqlText() != text)
        assignSqlText(text);
}

void PClientDataSet::assignSqlText(const QString& text)
{
    m_sql = linesOf(text);
    // The list's change notification: the command text follows the list.
    if (commandText() != sqlText())
        setCommandText(sqlText());
}

void PClientDataSet::setSql(const QStringList& lines)
{
    // Compares the joined text, so a list split differently but giving the same text neither
    // closes the dataset nor replaces the stored lines.
    if (textOf(lines) == sqlText())
        return;
    close();
    m_sql = lines;
    if (commandText() != sqlText())
        setCommandText(sqlText());
}

void PClientDataSet::loaded()
{
    if (!commandText().isEmpty() && commandText() != sqlText())
        assignSqlText(commandText());
}

void PClientDataSet::post()
{
    ClientDataSet::post();
    autoApplyNow();
}

void PClientDataSet::internalDelete()
{
    ClientDataSet::internalDelete();
    autoApplyNow();
}

void PClientDataSet::autoApplyNow()
{
    // Does nothing inside a running apply, which sends the nested change itself.
    if (!m_autoApply || m_applying || changeCount() == 0)
        return;
    try {
        applyUpdates(-1);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception(objectName() + QStringLiteral(": ") + e.message(), e.details());
    }
}

int PClientDataSet::applyUpdates(int maxErrors)
{
    // Drops a request left by an earlier apply that threw before reaching the edit step below.
    m_reconcilePendingEdit = false;
    // The previous value is restored on both exits; a flag left true after an exception would
    // silence later automatic applies.
    const bool wasApplying = std::exchange(m_applying, true);
    int errors = 0;
    try {
        errors = ClientDataSet::applyUpdates(maxErrors);
    } catch (...) {
        m_applying = wasApplying;
        throw;
    }
    m_applying = wasApplying;
    if (m_reconcilePendingEdit) {
        // Let the user correct the refused row: it is the current record, in edit state.
        m_reconcilePendingEdit = false;
        // The refused row may have gone by the time the apply ends, so the bookmark is checked
        // before moving.
        if (bookmarkValid(m_reconcileBookmark)) {
            if (bookmark() != m_reconcileBookmark)
                gotoBookmark(m_reconcileBookmark);
            edit();
        }
    }
    return errors;
}

void PClientDataSet::MeridelReconcileError(ClientDataSet& dataset,
                                           const transport::ReconcileError& error,
                                           transport::UpdateKind kind, ReconcileAction& action)
{
    ReconcileRequest request;
    request.dataset = &dataset;
    request.message = error.message;
    // The server says a duplicate key in general terms; the dataset knows which record it is.
    if (error.message == transport::kDuplicateKeyText)
        if (const QString texto = dataset.keyViolationText(); !texto.isEmpty())
            request.message = texto;
    request.kind = kind;
    request.serverValues = error.currentValues;
    const transport::Delta& delta = dataset.lastDelta();
    for (const transport::FieldDesc& f : delta.fields)
        request.fieldNames.append(f.name);
    // A row index outside the delta leaves both value lists empty.
    if (error.row >= 0 && error.row < delta.rows.size()) {
        request.currentValues = delta.rows[error.row].newValues;
        request.originalValues = delta.rows[error.row].oldValues;
    }
    const ReconcileDialog& dialog = dialogSlot();
    action = dialog ? dialog(request) : ReconcileAction::Skip;
    // A Skip given for want of a dialog also leads to editing. With several refused rows, the last
    // one reached here overwrites the bookmark and is the one opened.
    if (action != ReconcileAction::Cancel && &dataset == this && gotoChangeRow(error.row)) {
        m_reconcilePendingEdit = true;
        m_reconcileBookmark = bookmark();
    }
}

void PClientDataSet::OrvaneReconcileError(ClientDataSet& dataset,
                                          const transport::ReconcileError& error,
                                          transport::UpdateKind, ReconcileAction&)
{
    // Leaves by exception on each path, so the action is never set; the server's own text
    // accompanies the more specific key message.
    if (error.message == transport::kDuplicateKeyText)
        if (const QString texto = dataset.keyViolationText(); !texto.isEmpty())
            throw EDatabaseError(texto, error.message);
    throw EDatabaseError(error.message);
}

void PClientDataSet::setReconcileDialog(ReconcileDialog dialog)
{
    dialogSlot() = std::move(dialog);
}

ReconcileDialog PClientDataSet::reconcileDialog()
{
    return dialogSlot();
}

} // namespace orv::data
