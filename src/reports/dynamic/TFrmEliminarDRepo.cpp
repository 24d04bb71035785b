/*
 * Shows the saved reports of a program and deletes the rows the user marks, one by one and
 * directly on the server. EliminarReporteDinamico() opens the rows, runs the dialog and reports
 * through an output flag whether anything was deleted. aceptarClick() does the deleting and leaves
 * the dialog open, so several rounds are possible before the user closes it.
 */
#include "reports/dynamic/TFrmEliminarDRepo.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/MessageService.h"
#include "reports/dynamic/DialogosDRepo.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::reports::dynamic {

using platform::MessageService;

TFrmEliminarDRepo::TFrmEliminarDRepo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEliminarDRepo"));
    setWindowTitle(QString::fromUtf8("Eliminar Reportes Dinámicos"));
    QrDRepo = new data::PClientDataSet(this);
    QrDRepo->setObjectName(QStringLiteral("QrDRepo"));
    QrDRepo->setProviderName(QStringLiteral("DtsPTemporal"));
    DtsDRepo = new data::DataSource(this);
    DtsDRepo->setDataSet(QrDRepo);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(detail::banner(this, QString::fromUtf8("Eliminación de "),
                                   QString::fromUtf8("Reportes Dinámicos")));
    raiz->addWidget(new QLabel(QStringLiteral("Seleccione los Reportes a Eliminar :"), this));
    DBGrid1 = detail::gridReportes(this, true);
    DBGrid1->setDataSource(DtsDRepo);
    raiz->addWidget(DBGrid1, 1);
    auto* botones = new QHBoxLayout;
    detail::botonesAceptarCancelar(this, botones, BitBtnAceptar, BitBtnCancelar);
    raiz->addLayout(botones);

    // Shared by the button and the double click, so a double click on a row asks the same question
    // before deleting.
    auto aceptar = [this] { platform::Application::instance().guard([this] { aceptarClick(); }); };
    connect(BitBtnAceptar, &QPushButton::clicked, this, aceptar);
    DBGrid1->setOnDblClick([aceptar](controls::TOrvaneDBgrid&) { aceptar(); });
    connect(BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmEliminarDRepo::~TFrmEliminarDRepo() = default;

// Resets the flag, opens the rows and copies the flag out after the dialog closes. If opening
// raises, `pBoEliminoReporte` keeps the value the caller gave it.
void TFrmEliminarDRepo::EliminarReporteDinamico(
    data::PDCOMConnection* pDCServidor, qint16 pSmCodiEmpr, const QString& pStNombProg,
    const QString& /*pStCodiUsua*/, const QString& /*pStPassWord*/, const QString& /*pNombreForma*/,
    const QString& pStTituloForma, bool& pBoEliminoReporte)
{
    gStTituloForma = pStTituloForma;
    gStNombProg = pStNombProg;
    gSmCodiEmpr = pSmCodiEmpr;
    gBoEliminoReporte = false;
    QrDRepo->setRemoteServer(pDCServidor);
    // Closes the rows on every way out, also when opening fails.
    struct Cerrar
    {
        data::PClientDataSet* ds;
        ~Cerrar() { ds->close(); }
    } cerrar{QrDRepo};
    {
        platform::CursorGuard espera;
        detail::abrirReportes(*QrDRepo, gStNombProg);
    }
    // The dialog's result is not used: deletions are already final when it closes, so only the
    // flag tells what happened.
    MessageService::execModal(*this);
    pBoEliminoReporte = gBoEliminoReporte;
}

void TFrmEliminarDRepo::aceptarClick()
{
    QList<int> filas;
    if (QItemSelectionModel* sel = DBGrid1->selectionModel())
        for (const QModelIndex& i : sel->selectedRows())
            filas.push_back(i.row());
    // No marked row or no report at all: nothing is asked.
    if (filas.isEmpty() || QrDRepo->isEmpty())
        return;
    if (MessageService::messageBox(
            QString::fromUtf8("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
            gStTituloForma, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // Bookmarks first: every delete moves the rows below it up.
    std::sort(filas.begin(), filas.end());
    QList<data::Dataset::Bookmark> marcas;
    for (int fila : filas) {
        // Grid row numbers count from 0, so row 3 is reached by three moves from the first record.
        // With rows 1 and 3 marked, deleting row 1 would turn row 3 into row 2; its bookmark still
        // finds it.
        QrDRepo->first();
        QrDRepo->moveBy(fila);
        marcas.push_back(QrDRepo->bookmark());
    }
    platform::CursorGuard espera;
    for (data::Dataset::Bookmark b : marcas) {
        if (!QrDRepo->bookmarkValid(b))
            continue;
        QrDRepo->gotoBookmark(b);
        QrDRepo->deleteRecord(); // sent to the server at once
        // Set after each successful delete, so it stays true if a later one raises.
        gBoEliminoReporte = true;
    }
    // Without marks, another "&Aceptar" does nothing until the user chooses again.
    DBGrid1->clearSelection();
}

} // namespace orv::reports::dynamic
