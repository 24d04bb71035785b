/*
 * Lists the saved reports in a searchable table and runs the selected one on the dataset of the
 * calling screen. m_reportes keeps the full list and m_visibles the indexes that pass the search,
 * so table row n stands for m_reportes[m_visibles[n]]. Typing rebuilds that mapping in filtrar,
 * and a change of selection leads to actualizarBotones, which shows the answer of impedimento on
 * the buttons and the status label. Preview, print and PDF each create a SuiteReport of their own,
 * which preparar must fill before it is output.
 */
#include "suite/manrepo/TFrmManRepo.h"

#include "data/Dataset.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "suite/SuiteReport.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::suite::manrepo {

namespace {

// Wraps an action for use as a slot. The actions can throw, as preparar does, and Qt does not
// support exceptions that leave a slot, so the call goes through the application's guard. The
// action is captured by value because the returned lambda outlives this call.
template <class F> auto guardado(F f)
{
    return [f] { platform::Application::instance().guard([&] { f(); }); };
}

} // namespace

TFrmManRepo::TFrmManRepo(reports::SesionReportes sesion, QList<ReporteGuardado> reportes,
                         QWidget* parent)
    : QDialog(parent), m_sesion(std::move(sesion)), m_reportes(std::move(reportes))
{
    setObjectName(QStringLiteral("FrmManRepo"));
    setWindowTitle(QStringLiteral("Orvane - Administrador de Reportes"));
    resize(720, 440);

    auto* buscar = new QLabel(QStringLiteral("&Buscar:"), this);
    EdtBuscar = new QLineEdit(this);
    EdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
    EdtBuscar->setPlaceholderText(QStringLiteral("Programa, número o nombre del reporte"));
    EdtBuscar->setClearButtonEnabled(true);
    buscar->setBuddy(EdtBuscar);

    GrdReportes = new QTableWidget(0, 3, this);
    GrdReportes->setObjectName(QStringLiteral("GrdReportes"));
    GrdReportes->setHorizontalHeaderLabels(
        {QStringLiteral("Programa"), QStringLiteral("Número"), QStringLiteral("Nombre")});
    GrdReportes->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdReportes->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdReportes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdReportes->verticalHeader()->hide();
    GrdReportes->horizontalHeader()->setStretchLastSection(true);
    GrdReportes->setColumnWidth(0, 220);
    GrdReportes->setColumnWidth(1, 70);

    BtnVistaPrevia = new QPushButton(QStringLiteral("&Vista Previa"), this);
    BtnVistaPrevia->setObjectName(QStringLiteral("BtnVistaPrevia"));
    BtnVistaPrevia->setDefault(true);
    BtnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));
    BtnPdf = new QPushButton(QStringLiteral("Exportar a &PDF"), this);
    BtnPdf->setObjectName(QStringLiteral("BtnPdf"));
    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblEstado->setWordWrap(true);

    auto* fila = new QHBoxLayout;
    fila->addWidget(buscar);
    fila->addWidget(EdtBuscar, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(LblEstado, 1);
    for (QPushButton* b : {BtnVistaPrevia, BtnImprimir, BtnPdf, BtnCerrar})
        botones->addWidget(b);
    // Built with the dialog as parent, this layout becomes the dialog's own; addLayout then takes
    // over the two rows, which were created without a parent.
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(fila);
    todo->addWidget(GrdReportes, 1);
    todo->addLayout(botones);

    connect(EdtBuscar, &QLineEdit::textChanged, this, [this] { filtrar(); });
    connect(GrdReportes, &QTableWidget::itemSelectionChanged, this,
            [this] { actualizarBotones(); });
    // A double click on a report that cannot run does nothing; the status label already gives the
    // reason.
    connect(GrdReportes, &QTableWidget::cellDoubleClicked, this, guardado([this] {
                if (impedimento().isEmpty())
                    vistaPrevia();
            }));
    connect(BtnVistaPrevia, &QPushButton::clicked, this, guardado([this] { vistaPrevia(); }));
    connect(BtnImprimir, &QPushButton::clicked, this, guardado([this] { imprimir(); }));
    connect(BtnPdf, &QPushButton::clicked, this, guardado([this] {
                const ReporteGuardado* r = seleccionado();
                // Checked here first because preparar would throw where this button should just do
                // nothing.
                if (!r || !impedimento().isEmpty())
                    return;
                SuiteReport reporte(m_sesion.conexion);
                preparar(reporte);
                const QString archivo = reporte.exportarPdfConDialogo(this);
                // An empty name leaves the label as it was. The message stays until the next
                // actualizarBotones replaces it.
                if (!archivo.isEmpty())
                    LblEstado->setText(QStringLiteral("Reporte exportado a %1").arg(archivo));
            }));
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
    EdtBuscar->installEventFilter(this);
    GrdReportes->installEventFilter(this);
    // First fill: nothing is selected yet, so row 0 gets picked. It has to come after the buttons
    // and the label are created, because filtrar ends in actualizarBotones, which writes to them.
    filtrar();
    EdtBuscar->setFocus();
}

TFrmManRepo::~TFrmManRepo() = default;

bool TFrmManRepo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != EdtBuscar && watched != GrdReportes))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (impedimento().isEmpty())
            platform::Application::instance().guard([this] { vistaPrevia(); });
        // The key is consumed even when the report cannot run. Passed on, Enter would reach the
        // dialog's default button, BtnVistaPrevia, and could start a second preview.
        return true;
    }
    if (watched == EdtBuscar && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const QList<QTableWidgetSelectionRange> r = GrdReportes->selectedRanges();
        // -1 stands for no selection, so the first Down gives row 0. With five rows, Down on row 4
        // gives 5, which is clamped back to 4, and Up on row 0 stays at 0.
        const int fila = r.isEmpty() ? -1 : r.first().topRow();
        const int nueva =
            std::clamp(fila + (key == Qt::Key_Down ? 1 : -1), 0, GrdReportes->rowCount() - 1);
        if (nueva >= 0)
            GrdReportes->selectRow(nueva);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QList<ReporteGuardado> TFrmManRepo::visibles() const
{
    QList<ReporteGuardado> out;
    for (int i : m_visibles)
        out.push_back(m_reportes[i]);
    return out;
}

// Rebuilds m_visibles and the table rows for the current search text. The selected report stays
// selected if it still matches; otherwise the first row is taken.
void TFrmManRepo::filtrar()
{
    const QString busqueda = EdtBuscar->text();
    // The selection is remembered by program and number because its row can change: a report on
    // row 5 may move to row 1 once the search narrows.
    const ReporteGuardado* antes = seleccionado();
    const QString programa = antes ? antes->programa : QString();
    const int numero = antes ? antes->numero : 0;
    m_visibles.clear();
    for (int i = 0; i < m_reportes.size(); ++i)
        if (coincide(m_reportes[i], busqueda))
            m_visibles.push_back(i);
    // Clearing fires itemSelectionChanged while the table still has its old rows and m_visibles is
    // already new. With no range selected, seleccionado answers null, so an old row is not matched
    // to the wrong report.
    GrdReportes->clearSelection();
    GrdReportes->setRowCount(int(m_visibles.size()));
    for (int fila = 0; fila < m_visibles.size(); ++fila) {
        const ReporteGuardado& r = m_reportes[m_visibles[fila]];
        // Both values go in with one arg call, so a % sequence inside the program's name is not
        // taken for a placeholder.
        const QString prog = r.nombrePrograma.isEmpty()
                                 ? r.programa
                                 : QStringLiteral("%1 (%2)").arg(r.nombrePrograma, r.programa);
        auto* numeroItem = new QTableWidgetItem(QString::number(r.numero));
        numeroItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the items and deletes the ones they replace.
        GrdReportes->setItem(fila, 0, new QTableWidgetItem(prog));
        GrdReportes->setItem(fila, 1, numeroItem);
        GrdReportes->setItem(fila, 2, new QTableWidgetItem(r.nombre));
    }
    if (!antes || !seleccionar(programa, numero))
        if (!m_visibles.isEmpty())
            GrdReportes->selectRow(0);
    // With an empty list the selection never changes and no signal comes, so without this call the
    // label and the buttons would not be set.
    actualizarBotones();
}

// Looks through the shown rows and not through m_reportes, so a report hidden by the search is not
// found. selectRow then refreshes the buttons through the selection signal.
bool TFrmManRepo::seleccionar(const QString& programa, int numero)
{
    for (int fila = 0; fila < m_visibles.size(); ++fila) {
        const ReporteGuardado& r = m_reportes[m_visibles[fila]];
        if (r.numero == numero && r.programa.compare(programa, Qt::CaseInsensitive) == 0) {
            GrdReportes->selectRow(fila);
            return true;
        }
    }
    return false;
}

// The pointer leads into m_reportes, not into the table, so it outlives a rebuild of the rows. The
// bounds check covers the moments when the table and m_visibles differ in length.
const ReporteGuardado* TFrmManRepo::seleccionado() const
{
    const QList<QTableWidgetSelectionRange> rangos = GrdReportes->selectedRanges();
    if (rangos.isEmpty())
        return nullptr;
    const int fila = rangos.first().topRow();
    return fila >= 0 && fila < m_visibles.size() ? &m_reportes[m_visibles[fila]] : nullptr;
}

// The order of the checks matters. A missing dataset gets the same answer as a report of another
// program, so the later checks can use m_sesion.datos without testing it again. The first reason
// that applies is the one the user sees.
QString TFrmManRepo::impedimento() const
{
    const ReporteGuardado* r = seleccionado();
    if (!r)
        return QStringLiteral("Seleccione un reporte.");
    if (!r->conDiseno)
        return QStringLiteral("El reporte no tiene un diseño guardado.");
    if (r->programa.compare(m_sesion.programa, Qt::CaseInsensitive) != 0 || !m_sesion.datos)
        return QStringLiteral("Este reporte imprime los datos de la pantalla de %1: ábrala y "
                              "genere los reportes desde ella.")
            .arg(r->nombrePrograma.isEmpty() ? r->programa : r->nombrePrograma);
    if (!m_sesion.datos->active() || m_sesion.datos->isEmpty())
        return QStringLiteral("La pantalla no muestra registros: haga una consulta antes de "
                              "imprimir.");
    // Walking the rows would post the record being edited behind the user's back.
    const data::DataSetState estado = m_sesion.datos->state();
    if (estado == data::DataSetState::Edit || estado == data::DataSetState::Insert)
        return QStringLiteral("Guarde o cancele el registro que está editando en la pantalla antes "
                              "de imprimir.");
    return {};
}

void TFrmManRepo::actualizarBotones()
{
    const QString porQue = impedimento();
    for (QPushButton* b : {BtnVistaPrevia, BtnImprimir, BtnPdf}) {
        b->setEnabled(porQue.isEmpty());
        b->setToolTip(porQue);
    }
    // The general messages come before the reason: with nothing listed, impedimento would ask the
    // user to select a report that is not there.
    if (m_reportes.isEmpty())
        LblEstado->setText(QStringLiteral("No hay reportes dinámicos guardados."));
    else if (m_visibles.isEmpty())
        LblEstado->setText(QStringLiteral("Ningún reporte coincide con la búsqueda."));
    else if (!porQue.isEmpty())
        LblEstado->setText(porQue);
    else
        LblEstado->setText(m_visibles.size() == 1
                               ? QStringLiteral("1 reporte")
                               : QStringLiteral("%1 reportes").arg(m_visibles.size()));
}

void TFrmManRepo::preparar(SuiteReport& reporte) const
{
    const ReporteGuardado* r = seleccionado();
    if (!r)
        throw EAbort();
    if (const QString porQue = impedimento(); !porQue.isEmpty())
        throw Exception(porQue);
    // The list carries just the flag conDiseno, so the design is read at the moment of use. The
    // row may have gone since the list was loaded, hence the second test for an empty design.
    const QByteArray diseno = disenoDe(m_sesion.conexion, r->programa, r->numero);
    if (diseno.isEmpty())
        throw Exception(QStringLiteral("El reporte no tiene un diseño guardado."));
    reporte.rpt.report.loadDesign(diseno);
    // This is the screen's own dataset and not a copy, so printing moves through the same rows the
    // screen shows.
    reporte.rpt.report.registerDataset(QStringLiteral("QryDatos"), m_sesion.datos.data());
    reporte.rpt.report.setDateFormat(m_sesion.formatoFecha);
    reporte.abrirEmpresa(m_sesion.empresa);
    const QString titulo = QStringLiteral("Reporte Dinámico ") + m_sesion.titulo;
    reporte.valores = {{QStringLiteral("gStCodUsua"), m_sesion.usuario},
                       {QStringLiteral("gStNomProg"), m_sesion.programa},
                       {QStringLiteral("gStDateFormat"), m_sesion.formatoFecha},
                       {QStringLiteral("gSmCodEmpr"), m_sesion.empresa},
                       {QStringLiteral("gStCodEmpr"), m_sesion.empresa},
                       {QStringLiteral("gStTitulo"), titulo},
                       {QStringLiteral("gStDefinicion"), QString()}};
    reporte.rpt.pdf.title = r->nombre;
    reporte.rpt.pdf.subject = titulo;
    reporte.rpt.pdf.author = m_sesion.usuario;
}

void TFrmManRepo::vistaPrevia()
{
    if (!impedimento().isEmpty())
        return;
    SuiteReport reporte(m_sesion.conexion);
    preparar(reporte);
    reporte.vistaPrevia(this);
}

void TFrmManRepo::imprimir()
{
    if (!impedimento().isEmpty())
        return;
    SuiteReport reporte(m_sesion.conexion);
    preparar(reporte);
    reporte.imprimir(this);
}

// Makes no check of its own: when the selected report cannot run, preparar throws, whereas
// vistaPrevia and imprimir return quietly.
bool TFrmManRepo::exportarPdf(const QString& archivo)
{
    SuiteReport reporte(m_sesion.conexion);
    preparar(reporte);
    return reporte.exportarPdf(archivo, this);
}

} // namespace orv::suite::manrepo
