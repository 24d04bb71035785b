/*
 * Builds the widgets that the dynamic report dialogs have in common and opens their dataset. The
 * functions keep no state. Widgets are created under the parent given and handed back with no
 * dataset or signal attached, so connecting them is left to the dialog. The grid's column and the
 * field that abrirReportes marks as required are both NOM_DREP, so the two names must change
 * together.
 */
#include "reports/dynamic/DialogosDRepo.h"

#include "controls/GridColumns.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/Params.h"
#include "reports/dynamic/TFrmUDRepor.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace orv::reports::dynamic::detail {

QWidget* banner(QWidget* parent, const QString& primera, const QString& segunda)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QString& t : {primera, segunda}) {
        auto* lbl = new QLabel(t, w);
        QFont f = lbl->font();
        f.setBold(true);
        // The size grows from the label's own font, so a 9 point default gives 13 points.
        f.setPointSize(f.pointSize() + 4);
        lbl->setFont(f);
        l->addWidget(lbl);
    }
    l->addStretch();
    return w;
}

controls::TOrvaneDBgrid* gridReportes(QWidget* parent, bool multiple)
{
    auto* grid = new controls::TOrvaneDBgrid(parent);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->columns()
        .add(QStringLiteral("NOM_DREP"))
        .setTitle(QStringLiteral("Nombre"))
        .setWidth(320)
        .setReadOnly(true);
    // Whole rows are picked, never edited in place (the edit dialog has its own name edit).
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Extended selection lets Ctrl and Shift pick several reports at once.
    grid->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
    grid->setMinimumSize(360, 220);
    return grid;
}

void botonesAceptarCancelar(QWidget* parent, QBoxLayout* fila, QPushButton*& aceptar,
                            QPushButton*& cancelar)
{
    // The stretch goes in before the buttons, which pushes both to the right end of the row.
    fila->addStretch();
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), parent);
    aceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    aceptar->setDefault(true);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), parent);
    cancelar->setObjectName(QStringLiteral("BitBtnCancelar"));
    // Without auto-default, Cancelar does not become the default button when it takes the focus.
    cancelar->setAutoDefault(false);
    fila->addWidget(aceptar);
    fila->addWidget(cancelar);
}

void abrirReportes(data::PClientDataSet& cds, const QString& programa)
{
    cds.close();
    cds.setCommandText(sentenciaReportes());
    cds.setPMainTable(QStringLiteral("GN_DREPO"));
    // Clearing first keeps a single FORDREP when the same dataset is opened again for another
    // program.
    cds.params().clear();
    cds.params().add(QStringLiteral("FORDREP"), transport::FieldType::String).setValue(programa);
    cds.open();
    if (data::Field* nombre = cds.findField(QStringLiteral("NOM_DREP")))
        nombre->setRequired(true);
}

} // namespace orv::reports::dynamic::detail
