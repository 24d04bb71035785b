#pragma once

#include "suite/grafica/GraphDefinition.h"
#include "suite/grafica/GraphStore.h"

#include <QDialog>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orv::suite::grafica {

/// A chart of the points, drawn as the definition says (bars, lines or a pie with its
/// percentages), titled with the definition's title or name. The caller owns it.
QChart* buildChart(const GraphDefinition& definition, const QList<GraphPoint>& points);

/// Saves the chart as a picture (".png", else by the suffix Qt knows) or a PDF page (".pdf"),
/// through a temporary file in the same folder renamed at the end: a failure leaves an
/// existing file as it was. Throws EInOutError with the reason.
void exportChart(QChartView& view, const QString& path);

/// The graph designer: name, title, kind, the category field, what is computed (records,
/// sum or average) and of which numeric field, with a preview over the rows of the dataset
/// the graph is designed on (none when editing a saved graph away from its screen).
/// objectName "FrmGrafica"; controls EdtNombre, EdtTitulo, CmbTipo, CmbCategoria, CmbCalculo,
/// CmbValor, VstGrafica, BtnGuardar, BtnCancelar.
class TFrmGrafica final : public QDialog
{
    Q_OBJECT
public:
    TFrmGrafica(QList<GraphField> fields, const data::Dataset* preview, QWidget* parent = nullptr);

    void setDefinition(const GraphDefinition& definition);
    GraphDefinition definition() const;

    /// Accepts only a definition that can be drawn; otherwise says why and stays open.
    void accept() override;

private:
    void refresh();

    QList<GraphField> m_fields;
    const data::Dataset* m_preview;
    QLineEdit* EdtNombre;
    QLineEdit* EdtTitulo;
    QComboBox* CmbTipo;
    QComboBox* CmbCategoria;
    QComboBox* CmbCalculo;
    QComboBox* CmbValor;
    QChartView* VstGrafica;
    QLabel* LblSinDatos;
};

/// A saved graph drawn over the current rows, with its export to PNG and PDF.
/// objectName "FrmVerGrafica"; controls VstGrafica, BtnExportarPng, BtnExportarPdf, BtnCerrar.
/// The file name is asked in a file dialog named "DlgExportarGrafica".
class TFrmVerGrafica final : public QDialog
{
    Q_OBJECT
public:
    TFrmVerGrafica(const GraphDefinition& definition, const QList<GraphPoint>& points,
                   QWidget* parent = nullptr);
    QChartView* view() const { return VstGrafica; }

private:
    void exportAs(const QString& filter, const QString& suffix);
    QChartView* VstGrafica;
};

/// The program's saved graphs to choose from: several (checked) to delete, or one to edit.
/// objectName "FrmListaGraficas"; controls LstGraficas, BtnAceptar, BtnCancelar.
class TFrmListaGraficas final : public QDialog
{
    Q_OBJECT
public:
    TFrmListaGraficas(const QList<SavedGraph>& graphs, bool several, const QString& title,
                      const QString& action, QWidget* parent = nullptr);
    /// The numbers chosen, in list order.
    QList<int> chosen() const;
    /// No graph to choose from.
    bool isEmpty() const;

private:
    QListWidget* LstGraficas;
    bool m_several;
};

} // namespace orv::suite::grafica
