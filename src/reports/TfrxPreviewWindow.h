#pragma once

#include "reports/engine/PdfExport.h"
#include "reports/engine/PreparedReport.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QComboBox;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace orv::reports {

/// The preview of a prepared report: one page at a time with zoom, page navigation, find,
/// print, export to PDF and page set-up. Prepared pages cannot be edited. Keys: Page Up/Down
/// and Home/End move between pages, Ctrl+F finds, F3 finds again, Ctrl+P prints, Escape closes.
class TfrxPreviewWindow final : public QDialog
{
    Q_OBJECT
public:
    TfrxPreviewWindow(engine::PreparedReport pages, engine::PdfOptions pdf, QWidget* parent);
    ~TfrxPreviewWindow() override;

    const engine::PreparedReport& pages() const { return m_pages; }
    int currentPage() const { return m_page; } // 0-based
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    /// Finds the next page (from the current one, wrapping) that holds `text`; false when none.
    bool find(const QString& text);
    /// Exports every page to `fileName`; raises what the export raises.
    bool exportarPdf(const QString& fileName);
    void imprimir();

    QToolButton* BtnImprimir = nullptr;
    QToolButton* BtnPdf = nullptr;
    QToolButton* BtnPrimera = nullptr;
    QToolButton* BtnAnterior = nullptr;
    QToolButton* BtnSiguiente = nullptr;
    QToolButton* BtnUltima = nullptr;
    QToolButton* BtnAcercar = nullptr;
    QToolButton* BtnAlejar = nullptr;
    QToolButton* BtnPagina = nullptr;
    QToolButton* BtnCerrar = nullptr;
    QSpinBox* SpnPagina = nullptr;
    QComboBox* CmbZoom = nullptr;
    QLineEdit* EdtBuscar = nullptr;
    QLabel* LblPagina = nullptr;
    QLabel* LblEstado = nullptr;
    QLabel* ImgPagina = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void mostrar();
    void exportarConDialogo();

    engine::PreparedReport m_pages;
    engine::PdfOptions m_pdf;
    int m_page = 0;
    double m_zoom = 1.0;
    QString m_buscado;
    QScrollArea* m_scroll = nullptr;
};

} // namespace orv::reports
