#pragma once

#include "reports/ReportSession.h"
#include "suite/manrepo/ReportCatalog.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orv::suite {
class SuiteReport;
}

namespace orv::suite::manrepo {

/// The report manager: the saved dynamic reports of every program the user may print, with a
/// search over program, number and name, and for the chosen one a preview, printing or a PDF
/// file. A report prints the rows the screen of its program shows, so the reports of the
/// program whose screen called the manager run; the others are listed with a hint that says
/// where to print them. Enter or a double click previews.
class TFrmManRepo final : public QDialog
{
    Q_OBJECT
public:
    TFrmManRepo(reports::SesionReportes sesion, QList<ReporteGuardado> reportes, QWidget* parent);
    ~TFrmManRepo() override;

    QLineEdit* EdtBuscar = nullptr;
    QTableWidget* GrdReportes = nullptr;
    QPushButton* BtnVistaPrevia = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* BtnPdf = nullptr;
    QPushButton* BtnCerrar = nullptr;
    QLabel* LblEstado = nullptr;

    /// The reports shown now (after the search), in their order.
    QList<ReporteGuardado> visibles() const;
    /// Selects the shown report of that program and number; false when it is not shown.
    bool seleccionar(const QString& programa, int numero);
    /// The selected report, or null.
    const ReporteGuardado* seleccionado() const;
    /// Why the selected report cannot run here (empty: it can).
    QString impedimento() const;

    void vistaPrevia();
    void imprimir();
    /// Writes the selected report to `archivo`; false when stopped.
    bool exportarPdf(const QString& archivo);

protected:
    /// Enter in the search or the list previews; Up and Down in the search move in the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filtrar();
    void actualizarBotones();
    void preparar(SuiteReport& reporte) const;

    reports::SesionReportes m_sesion;
    QList<ReporteGuardado> m_reportes;
    QList<int> m_visibles; // indexes into m_reportes
};

} // namespace orv::suite::manrepo
