#pragma once

#include "data/PClientDataSet.h"
#include "reports/TfrxReport.h"

#include <QHash>
#include <QVariant>

class QWidget;

namespace orv::suite {

/// A report that a suite library runs for the user: the engine's report (with the suite's script
/// functions), the company row its house header prints (`QryGnEmpre`), the values its variables
/// ask for, and the three outputs the libraries offer: the preview (modal, with print and PDF
/// export), the application's printer and a PDF file.
///
///     SuiteReport r(conexion);
///     r.rpt.report.loadDesign(diseno);
///     r.abrirEmpresa(1);
///     r.valores = {{"gStCodUsua", "ADMIN"}, {"gStNomProg", "QBeNives"}};
///     r.vistaPrevia(this);
class SuiteReport final
{
public:
    explicit SuiteReport(data::PDCOMConnection* conexion);

    reports::TfrxReport rpt;
    data::PClientDataSet QryGnEmpre;
    /// Answers of the value requests, by exact name.
    QHash<QString, QVariant> valores;

    /// Reads the company row for `empresa`; 0 reads the company marked as default (EMP_DEFA).
    void abrirEmpresa(int empresa);

    /// Prepares the report and shows it in a modal preview (object name "frxPreviewForm").
    void vistaPrevia(QWidget* parent);
    /// Prepares the report and prints it on the application's printer.
    void imprimir(QWidget* parent);
    /// Prepares the report and writes it as a PDF; false when the user stopped it.
    bool exportarPdf(const QString& archivo, QWidget* parent);
    /// Asks for the PDF file ("Exportar a PDF", object name "DlgExportarPdf") and writes it;
    /// returns the file, empty when the user cancelled.
    QString exportarPdfConDialogo(QWidget* parent);
};

} // namespace orv::suite
