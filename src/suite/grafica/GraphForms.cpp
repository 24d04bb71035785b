/*
 * Draws saved graph definitions and provides the dialogs to design, view, export and pick them.
 * Definitions and summarized points meet in buildChart(), which serves both the designer's preview
 * and the viewer, and exportChart() writes a displayed view to disk. The designer's controls are
 * its working state: definition() reads them, setDefinition() fills them, and a change in them
 * leads to refresh(), which summarizes the dataset again. The dialogs do not store or delete
 * graphs themselves; the caller reads definition() or chosen() once the dialog was accepted.
 */
#include "suite/grafica/GraphForms.h"

#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orv::suite::grafica {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

template <typename T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A title of blanks counts as empty and gives way to the name. The viewer also uses the result as
// its window title, from which the suggested export file name is made.
QString titleOf(const GraphDefinition& d)
{
    return d.title.trimmed().isEmpty() ? d.name.trimmed() : d.title.trimmed();
}

QString fieldCaption(const GraphField& f)
{
    // The column name is added only when the label says something else: label "Nivel" on COD_NIVE
    // reads "Nivel (COD_NIVE)", while a missing or identical label leaves just "COD_NIVE".
    return f.label.isEmpty() || f.label == f.name ? f.name
                                                  : QStringLiteral("%1 (%2)").arg(f.label, f.name);
}

} // namespace

QChart* buildChart(const GraphDefinition& definition, const QList<GraphPoint>& points)
{
    auto* chart = new QChart;
    // none_of is also true for an empty list, so having no points and having only zeros both put
    // the note under the title.
    const bool empty = std::none_of(points.cbegin(), points.cend(),
                                    [](const GraphPoint& p) { return p.value != 0; });
    chart->setTitle(empty ? titleOf(definition) + QStringLiteral("\n(sin datos para graficar)")
                          : titleOf(definition));
    // A chart without animation is complete from its first paint, which suits a preview replaced
    // at each keystroke and a view that may be grabbed for export.
    chart->setAnimationOptions(QChart::NoAnimation);
    if (definition.kind == GraphKind::Pie) {
        auto* pie = new QPieSeries;
        // A slice is a share of a whole, so zero and negative values get none.
        for (const GraphPoint& p : points)
            if (p.value > 0)
                pie->append(p.category, p.value);
        // Percentages depend on the sum of all slices, so the labels need this second pass after
        // the last append. Values 3 and 1 for A and B give "A (75.0%)" and "B (25.0%)".
        for (QPieSlice* s : pie->slices()) {
            s->setLabel(QStringLiteral("%1 (%2%)")
                            .arg(s->label())
                            .arg(QString::number(s->percentage() * 100, 'f', 1)));
            // Beyond 12 slices the labels around the pie would crowd each other; the legend at the
            // right still carries the same texts.
            s->setLabelVisible(pie->count() <= 12);
        }
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
        return chart;
    }

    QStringList categories;
    double top = 0;
    for (const GraphPoint& p : points) {
        categories << p.category;
        top = std::max(top, p.value);
    }
    auto* x = new QBarCategoryAxis;
    // A category axis needs distinct texts. summarize() returns each category once, so the point
    // at index i belongs to the category at position i, which both series types below depend on.
    x->append(categories);
    auto* y = new QValueAxis;
    // Leaves 5% of room above the highest value, so 100 gives an upper end of 105 before rounding.
    // Without a positive value the range is 0 to 1, because a range of no length could not be
    // drawn.
    y->setRange(0, top > 0 ? top * 1.05 : 1);
    y->applyNiceNumbers();
    // Counts are whole numbers and need no decimals. Ten significant digits keep a larger sum
    // readable: 1250000 stays as it is, where the usual six digits would turn it into 1.25e+06.
    y->setLabelFormat(definition.aggregate == GraphAggregate::Count ? QStringLiteral("%d")
                                                                    : QStringLiteral("%.10g"));
    // A series can be attached only to axes that are in the same chart, so the axes are added here
    // and each series is added before its attachAxis() calls. The chart owns them all from then
    // on.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    const QString seriesName = aggregateCaption(definition.aggregate);
    if (definition.kind == GraphKind::Lines) {
        auto* line = new QLineSeries;
        line->setName(seriesName);
        for (qsizetype i = 0; i < points.size(); ++i)
            line->append(double(i), points[i].value);
        // A single point has no line to draw, so without its marker a graph of one category would
        // look empty.
        line->setPointsVisible(true);
        chart->addSeries(line);
        // A category axis places its categories at 0, 1, ... for a line series too.
        line->attachAxis(x);
        line->attachAxis(y);
    } else {
        // One set holds the whole series, with one value per category in axis order.
        auto* set = new QBarSet(seriesName);
        for (const GraphPoint& p : points)
            *set << p.value;
        auto* bars = new QBarSeries;
        bars->append(set);
        // Value labels are dropped above 20 bars, where they would run into each other.
        bars->setLabelsVisible(points.size() <= 20);
        chart->addSeries(bars);
        bars->attachAxis(x);
        bars->attachAxis(y);
    }
    // A single series has nothing to tell apart; the pie returned earlier and keeps its legend.
    chart->legend()->setVisible(false);
    return chart;
}

// The suffix picks the branch: "pdf" in any letter case is painted as a page, and everything else
// is saved as a picture. Both branches write to the same QSaveFile and only report through ok, so
// the test at the end decides for both whether the target is replaced.
void exportChart(QChartView& view, const QString& path)
{
    if (path.isEmpty())
        throw EInOutError(QStringLiteral("No se indicó el archivo"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(
            QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, out.errorString()));
    bool ok = false;
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter pdf(&out);
        pdf.setTitle(view.chart() ? view.chart()->title() : QString());
        pdf.setCreator(QStringLiteral("Orvane"));
        // Orientation and resolution are set before the painter starts, because the viewport used
        // as the drawing target is measured from them.
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(300);
        // Painter and writer live only in this block, so both are finished with the file before
        // commit() is reached. If the painter could not start, ok stays false and the export ends
        // in the exception below.
        QPainter painter(&pdf);
        if (painter.isActive()) {
            view.render(&painter, QRectF(painter.viewport()));
            ok = painter.end();
        }
    } else {
        // The picture is taken from the widget as displayed, so its size follows the size of the
        // window.
        const QPixmap picture = view.grab();
        // The suffix doubles as the image format: "niveles.JPG" is saved as "jpg" and a name
        // without a suffix as PNG. A suffix that Qt has no writer for makes save() return false.
        const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
        ok = picture.save(&out, format.isEmpty() ? "png" : format.constData());
    }
    // commit() moves the temporary file over the target and is tried only after the drawing
    // succeeded.
    if (!ok || !out.commit()) {
        out.cancelWriting();
        throw EInOutError(QStringLiteral("No se pudo guardar la gráfica en %1").arg(path));
    }
}

// -----------------------------------------------------------------------------------------

TFrmGrafica::TFrmGrafica(QList<GraphField> fields, const data::Dataset* preview, QWidget* parent)
    : QDialog(parent), m_fields(std::move(fields)), m_preview(preview)
{
    // The preview dataset is borrowed, not owned: it must outlive the dialog, because refresh()
    // reads it again after each change. It may be null; then a label explains the absence of the
    // chart and the rest of the designer works as usual.
    setObjectName(QStringLiteral("FrmGrafica"));
    setWindowTitle(QStringLiteral("Gráfica"));
    resize(820, 520);

    EdtNombre = named(new QLineEdit(this), "EdtNombre");
    // The limit applies to text set by setDefinition() as well as to typing.
    EdtNombre->setMaxLength(50);
    EdtTitulo = named(new QLineEdit(this), "EdtTitulo");
    EdtTitulo->setMaxLength(120);
    CmbTipo = named(new QComboBox(this), "CmbTipo");
    // Each entry carries its enum value as data, so reading and restoring a definition goes by
    // value and does not depend on the order of the list.
    for (GraphKind k : {GraphKind::Bars, GraphKind::Lines, GraphKind::Pie})
        CmbTipo->addItem(kindCaption(k), int(k));
    CmbCategoria = named(new QComboBox(this), "CmbCategoria");
    CmbCalculo = named(new QComboBox(this), "CmbCalculo");
    for (GraphAggregate a : {GraphAggregate::Count, GraphAggregate::Sum, GraphAggregate::Average})
        CmbCalculo->addItem(aggregateCaption(a), int(a));
    CmbValor = named(new QComboBox(this), "CmbValor");
    for (const GraphField& f : m_fields) {
        CmbCategoria->addItem(fieldCaption(f), f.name);
        // Only numeric fields can be summed or averaged. When there are none the list stays empty
        // and definition() returns an empty value field.
        if (f.numeric)
            CmbValor->addItem(fieldCaption(f), f.name);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Nombre"), EdtNombre);
    form->addRow(QStringLiteral("&Título"), EdtTitulo);
    form->addRow(QStringLiteral("T&ipo"), CmbTipo);
    form->addRow(QStringLiteral("C&ategorías"), CmbCategoria);
    form->addRow(QStringLiteral("Ca&lcular"), CmbCalculo);
    form->addRow(QStringLiteral("&Valores"), CmbValor);
    // Explicit buddies so that the Alt letters reach the controls.
    for (int row = 0; row < form->rowCount(); ++row)
        if (auto* l = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
            l->setBuddy(form->itemAt(row, QFormLayout::FieldRole)->widget());

    VstGrafica = named(new QChartView(this), "VstGrafica");
    VstGrafica->setRenderHint(QPainter::Antialiasing);
    VstGrafica->setMinimumSize(420, 320);
    LblSinDatos = named(new QLabel(QStringLiteral("La vista previa se ve al abrir la gráfica "
                                                  "desde la pantalla que tiene sus datos."),
                                   this),
                        "LblSinDatos");
    LblSinDatos->setWordWrap(true);
    LblSinDatos->setVisible(!m_preview);
    VstGrafica->setVisible(m_preview != nullptr);

    auto* guardar = button(this, "BtnGuardar", QStringLiteral("&Guardar"));
    auto* cancelar = button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    guardar->setDefault(true);
    connect(guardar, &QPushButton::clicked, this, &TFrmGrafica::accept);
    connect(cancelar, &QPushButton::clicked, this, &TFrmGrafica::reject);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch(1);
    left->addWidget(LblSinDatos);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(guardar);
    buttons->addWidget(cancelar);
    left->addLayout(buttons);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left, 0);
    root->addWidget(VstGrafica, 1);

    // Connected after the lists are filled, so that filling them does not start refresh() on a
    // half-built dialog. The direct call at the end draws the first preview.
    for (QComboBox* c : {CmbTipo, CmbCategoria, CmbCalculo, CmbValor})
        connect(c, &QComboBox::currentIndexChanged, this, &TFrmGrafica::refresh);
    connect(EdtTitulo, &QLineEdit::textChanged, this, &TFrmGrafica::refresh);
    connect(EdtNombre, &QLineEdit::textChanged, this, &TFrmGrafica::refresh);
    refresh();
}

void TFrmGrafica::setDefinition(const GraphDefinition& d)
{
    EdtNombre->setText(d.name);
    EdtTitulo->setText(d.title);
    // findData() gives -1 for a value that is not listed; max() turns that into the first entry,
    // so kind, category and calculation do not end up without a selection.
    CmbTipo->setCurrentIndex(std::max(0, CmbTipo->findData(int(d.kind))));
    CmbCategoria->setCurrentIndex(std::max(0, CmbCategoria->findData(d.categoryField)));
    CmbCalculo->setCurrentIndex(std::max(0, CmbCalculo->findData(int(d.aggregate))));
    // Here -1 is kept and clears the selection, as happens with a count, whose value field is
    // empty. If the user then switches to a sum, a field has to be picked before points are
    // computed.
    CmbValor->setCurrentIndex(CmbValor->findData(d.valueField));
    // Setting a control to the value it already has emits no signal, so this call brings the
    // preview up to date in that case too.
    refresh();
}

GraphDefinition TFrmGrafica::definition() const
{
    GraphDefinition d;
    d.name = EdtNombre->text().trimmed();
    d.title = EdtTitulo->text().trimmed();
    d.kind = GraphKind(CmbTipo->currentData().toInt());
    d.categoryField = CmbCategoria->currentData().toString();
    d.aggregate = GraphAggregate(CmbCalculo->currentData().toInt());
    // A count uses no value field, so the selection is left out of the result. The disabled list
    // still remembers it, and going back to a sum or an average restores it.
    d.valueField =
        d.aggregate == GraphAggregate::Count ? QString() : CmbValor->currentData().toString();
    d.fields = m_fields;
    return d;
}

void TFrmGrafica::accept()
{
    // Checks the same trimmed definition that the caller will read after acceptance.
    const QString problem = definition().problem();
    if (!problem.isEmpty()) {
        platform::MessageService::messageBox(problem, windowTitle(),
                                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

void TFrmGrafica::refresh()
{
    // Comes before the early return because the value list must follow the calculation even when
    // there is no preview.
    CmbValor->setEnabled(GraphAggregate(CmbCalculo->currentData().toInt()) !=
                         GraphAggregate::Count);
    if (!m_preview)
        return;
    const GraphDefinition d = definition();
    QList<GraphPoint> points;
    // An incomplete choice skips summarize(), which throws for a field it cannot find. The points
    // stay empty and the chart shows its note about missing data.
    if (!d.categoryField.isEmpty() &&
        (d.aggregate == GraphAggregate::Count || !d.valueField.isEmpty()))
        points = summarize(*m_preview, d);
    // setChart() gives the new chart to the view but hands ownership of the previous one back, so
    // it is deleted here, and only after the view has stopped using it. Without this, each
    // keystroke in the title would leave a chart behind.
    QChart* old = VstGrafica->chart();
    VstGrafica->setChart(buildChart(d, points));
    delete old;
}

// -----------------------------------------------------------------------------------------

TFrmVerGrafica::TFrmVerGrafica(const GraphDefinition& definition, const QList<GraphPoint>& points,
                               QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmVerGrafica"));
    setWindowTitle(titleOf(definition));
    resize(860, 560);
    // The view takes ownership of the chart. It is built once from the points passed in, so later
    // changes in the dataset do not reach an open window.
    VstGrafica = named(new QChartView(buildChart(definition, points), this), "VstGrafica");
    VstGrafica->setRenderHint(QPainter::Antialiasing);
    auto* png = button(this, "BtnExportarPng", QStringLiteral("Exportar &PNG..."));
    auto* pdf = button(this, "BtnExportarPdf", QStringLiteral("Exportar P&DF..."));
    auto* cerrar = button(this, "BtnCerrar", QStringLiteral("&Cerrar"));
    connect(png, &QPushButton::clicked, this,
            [this] { exportAs(QStringLiteral("Imagen PNG (*.png)"), QStringLiteral("png")); });
    connect(pdf, &QPushButton::clicked, this,
            [this] { exportAs(QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")); });
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(png);
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    buttons->addWidget(cerrar);
    auto* root = new QVBoxLayout(this);
    root->addWidget(VstGrafica, 1);
    root->addLayout(buttons);
}

void TFrmVerGrafica::exportAs(const QString& filter, const QString& suffix)
{
    QFileDialog ask(this, QStringLiteral("Exportar Gráfica"), QString(), filter);
    ask.setObjectName(QStringLiteral("DlgExportarGrafica"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    // Applies only when the typed name has no suffix. exportChart() goes by the final name, so
    // "niveles.pdf" typed after choosing the PNG button still produces a PDF.
    ask.setDefaultSuffix(suffix);
    platform::prepararDialogoArchivos(ask, QStringLiteral("grafica"));
    ask.selectFile(windowTitle() + QLatin1Char('.') + suffix);
    if (platform::MessageService::execModal(ask) != QDialog::Accepted ||
        ask.selectedFiles().isEmpty())
        return;
    // Remembered before writing, so the folder is kept even if exportChart() throws.
    platform::recordarCarpeta(QStringLiteral("grafica"), ask.selectedFiles().first());
    exportChart(*VstGrafica, ask.selectedFiles().first());
}

// -----------------------------------------------------------------------------------------

TFrmListaGraficas::TFrmListaGraficas(const QList<SavedGraph>& graphs, bool several,
                                     const QString& title, const QString& action, QWidget* parent)
    : QDialog(parent), m_several(several)
{
    setObjectName(QStringLiteral("FrmListaGraficas"));
    setWindowTitle(title);
    resize(420, 360);
    LstGraficas = named(new QListWidget(this), "LstGraficas");
    for (const SavedGraph& g : graphs) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 %2").arg(g.number).arg(g.name));
        // The number is stored apart from the displayed text, so chosen() does not have to parse
        // "12 Grados por nivel" to get 12.
        item->setData(Qt::UserRole, g.number);
        // Check boxes exist only when several graphs may be picked, and they start clear so that
        // nothing is chosen until the user marks it.
        if (several) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        LstGraficas->addItem(item);
    }
    // With one choice the current row is the answer, so the first row is preselected and accepting
    // at once still returns a graph.
    if (!several && LstGraficas->count() > 0)
        LstGraficas->setCurrentRow(0);
    auto* aceptar = button(this, "BtnAceptar", action);
    auto* cancelar = button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    aceptar->setDefault(true);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // A double click both picks the row and confirms it. With check boxes it would close the
    // dialog while the user is still marking.
    if (!several)
        connect(LstGraficas, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    auto* root = new QVBoxLayout(this);
    root->addWidget(LstGraficas, 1);
    root->addLayout(buttons);
}

bool TFrmListaGraficas::isEmpty() const
{
    return LstGraficas->count() == 0;
}

// Check marks count in one mode and the current row in the other; a highlighted but unchecked row
// is not chosen when several are allowed. The list may be empty, and it does not depend on how the
// dialog was closed, so the caller must look at the dialog result first.
QList<int> TFrmListaGraficas::chosen() const
{
    QList<int> out;
    for (int i = 0; i < LstGraficas->count(); ++i) {
        const QListWidgetItem* item = LstGraficas->item(i);
        const bool picked =
            m_several ? item->checkState() == Qt::Checked : item == LstGraficas->currentItem();
        if (picked)
            out.push_back(item->data(Qt::UserRole).toInt());
    }
    return out;
}

} // namespace orv::suite::grafica
