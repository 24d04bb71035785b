#pragma once

#include "support/ui/MessageAnswerer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace orv::testsupport {

/// Answers the reason dialog of a delete or a group change ("FrmMotivo") as a user who types
/// `reason` and presses "Aceptar" (which stays disabled while a required reason is empty: the
/// dialog is then rejected, as a user could only cancel it).
inline void answerReason(MessageAnswerer& answers, const QString& reason, int times = -1)
{
    answers.answerDialog(
        QStringLiteral("FrmMotivo"),
        [reason](QDialog& d) {
            if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("EdtMotivo")))
                edit->setText(reason);
            auto* botones = d.findChild<QDialogButtonBox*>(QStringLiteral("BtnsMotivo"));
            QPushButton* aceptar = botones ? botones->button(QDialogButtonBox::Ok) : nullptr;
            if (aceptar && aceptar->isEnabled())
                aceptar->click();
            else
                d.reject();
            return d.result();
        },
        times);
}

/// What the preview window of a group statement showed.
struct ShownPreview
{
    QString summary;
    QStringList headers;
    QList<QStringList> rows;
};

/// Answers the next preview window of a group statement ("FrmVistaPrevia"): its button that
/// runs the statement, or "Cancelar"; what it showed goes to `shown` when given.
inline void answerPreview(MessageAnswerer& answers, bool run, ShownPreview* shown = nullptr)
{
    answers.answerDialog(
        QStringLiteral("FrmVistaPrevia"),
        [run, shown](QDialog& d) {
            if (shown) {
                if (auto* l = d.findChild<QLabel*>(QStringLiteral("LblResumen")))
                    shown->summary = l->text();
                if (auto* t = d.findChild<QTableWidget*>(QStringLiteral("GrdVistaPrevia"))) {
                    for (int c = 0; c < t->columnCount(); ++c)
                        shown->headers << t->horizontalHeaderItem(c)->text();
                    for (int r = 0; r < t->rowCount(); ++r) {
                        QStringList cells;
                        for (int c = 0; c < t->columnCount(); ++c)
                            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
                        shown->rows << cells;
                    }
                }
            }
            auto* botones = d.findChild<QDialogButtonBox*>(QStringLiteral("BtnsVistaPrevia"));
            if (botones)
                botones->button(run ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return d.result();
        },
        1);
}

} // namespace orv::testsupport
