/*
 * Supplies pieces shared by the query dialog's sources: drawn icons, grid colouring, a read-only
 * cell and two ordered tables of pointers to filter members. The tables tie a grid row to its
 * filter value by position, so a loop over the rows can reach each value without naming it.
 */
#include "query/detail/TQQBEParts.h"

#include "controls/Colors.h"

#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace orv::query::detail {

namespace {

using F = TQbeFiltrosAdicionales;
// The position is the grid row: entry 0 is FCodCarg and entry 19 is FFecCont. A change of order
// here must be matched in the grid, or values land in the wrong filter.
QString F::*const kValoresContrato[] = {&F::FCodCarg, &F::FCodCcos, &F::FCodCenp, &F::FCodArea,
                                        &F::FCodGpro, &F::FCodTnom, &F::FTipCont, &F::FTipSala,
                                        &F::FForPago, &F::FCodArbo, &F::FIdeArbo, &F::FCodNiv1,
                                        &F::FCodNiv2, &F::FCodNiv3, &F::FCodNiv4, &F::FCodNiv5,
                                        &F::FCodNiv6, &F::FCodNiv7, &F::FRmtNive, &F::FFecCont};
QString F::*const kValoresBiodata[] = {&F::FNomEmpl, &F::FApeEmpl, &F::FTipDocu, &F::FCodInte,
                                       &F::FSexEmpl, &F::FNaciona, &F::FFecNaci, &F::FEstCivi};

} // namespace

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
    // Draws three text lines, at y = 4, 7 and 10.
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    return QIcon(pm);
}

void fondoGrilla(QTableWidget* grid, qint32 color)
{
    namespace colors = controls::colors;
    const QColor fondo = controls::fromTColor(color);
    const QColor propio =
        controls::fromTColor(color == colors::InfoBk ? colors::InfoText : colors::WindowText);
    QPalette p = grid->palette();
    // The three groups are set alike, so the grid keeps its colours when its window loses focus or
    // it is disabled.
    for (const QPalette::ColorGroup g :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, fondo);
        p.setColor(g, QPalette::Text, controls::readableOn(fondo, propio));
    }
    grid->setPalette(p);
}

QTableWidgetItem* celdaFija(const QString& text)
{
    auto* it = new QTableWidgetItem(text);
    // Leaving out Qt::ItemIsEditable is what blocks editing; the cell can still be selected.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return it;
}

std::span<QString TQbeFiltrosAdicionales::*const> valoresContrato()
{
    // The span points into a static array, so it stays valid for the whole run of the program.
    return kValoresContrato;
}

std::span<QString TQbeFiltrosAdicionales::*const> valoresBiodata()
{
    return kValoresBiodata;
}

} // namespace orv::query::detail
