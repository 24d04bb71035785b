#include "screens/TFrmBeNives.h"

#include "audit/TQDatasetLog.h"
#include "controls/Colors.h"
#include "controls/DBLookupComboBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDataSource.h"
#include "notes/TQNotas.h"
#include "platform/Application.h"
#include "query/TQsDBQbe.h"
#include "reports/ReportOutput.h"
#include "reports/TfrxReport.h"
#include "screens/CambiosDeOtros.h"
#include "screens/CompanyLevelsDialog.h"
#include "screens/TDtmBeNives.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::screens {

using controls::NavigateBtn;
using controls::NavigateButtons;
namespace colors = controls::colors;

TFrmBeNives::TFrmBeNives(TDtmBeNives* dtm, QWidget* parent)
    : forms::TfrmFormaMaestro(parent), m_dtm(dtm)
{
    setObjectName(QStringLiteral("FrmBeNives"));
    setWindowTitle(QString::fromUtf8(
        "GESTIÓN Y ADMÓN. DE REC. HUMANOS - Beneficio Educacional - Niveles Educativos"));
    TituloForma = QStringLiteral("Niveles Educativos");
    NotasOrvane->setTituloForma(TituloForma);
    NotasOrvane->setForma(QStringLiteral("FrmBeNives"));
    m_dtm->bind(DCOMCnction, CdsGnEmpre);
    QDtstLgGrados = new audit::TQDatasetLog(this);
    QDtstLgGrados->setObjectName(QStringLiteral("QDtstLgGrados"));
    configurarMaestro();
    construirPanel();
    construirOperaciones();
    addCompanyLevelsMenu(*this);
    construirImportacion();
    Cambios = new CambiosDeOtros(this);
    construirHistoria();
    dtsFrmStateChange();
}

TFrmBeNives::~TFrmBeNives() = default;

void TFrmBeNives::configurarMaestro()
{
    // Set before the handler below is installed: dtsFrmStateChange() uses panel controls that do
    // not exist yet at this point, so a state change caused by this assignment must not reach it.
    dtsFrm->setDataSet(m_dtm->QryBeNives);
    // The handler already installed is kept and called first; replacing it outright would lose
    // what the base form does on a state change.
    auto previous = dtsFrm->onStateChange();
    dtsFrm->setOnStateChange([this, previous](data::DataSource& source) {
        if (previous)
            previous(source);
        dtsFrmStateChange();
    });

    DBQbe1->setTag(1); // the base statement already has its WHERE clause
    DBQbe1->SetDataset(m_dtm->QryBeNives);
    // Leaves out of the query form the columns that do not tell one level from another: the audit
    // columns, the company, and the grade code and name, which are "-1" in level rows saved here.
    DBQbe1->SetExcluirCampos(
        {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_CAST", "COD_GRAE", "NOM_GRAE"});

    DBGFrm->columns().clear();
    DBGFrm->columns().add(QStringLiteral("DtfNmbNive")).setWidth(350);

    // The five print controls share one handler, which looks at the control that was used.
    for (QToolButton* b : {spbReporte, spbPreview})
        connect(b, &QToolButton::clicked, this, [this, b] { BtnReporteClick(b); });
    for (QAction* a : {MnuIPresentacion, MnuIImprimir, MnuIPrepararPagina})
        connect(a, &QAction::triggered, this, [this, a] { BtnReporteClick(a); });
}

void TFrmBeNives::construirPanel()
{
    QWidget* panel = ScBFrm->widget();
    if (!panel) {
        panel = new QWidget;
        ScBFrm->setWidget(panel);
        ScBFrm->setWidgetResizable(true);
    }
    auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!layout)
        layout = new QVBoxLayout(panel);

    GrbNivel = new QGroupBox(QStringLiteral(" Nivel de Escolaridad "), panel);
    GrbNivel->setObjectName(QStringLiteral("GrbNivel"));
    auto* nivelLayout = new QHBoxLayout(GrbNivel);
    DBLkpCmbNomNive = new controls::DBLookupComboBox(GrbNivel);
    DBLkpCmbNomNive->setObjectName(QStringLiteral("DBLkpCmbNomNive"));
    DBLkpCmbNomNive->setDataSource(dtsFrm);
    DBLkpCmbNomNive->setDataField(QStringLiteral("COD_NIVE"));
    DBLkpCmbNomNive->setListSource(m_dtm->DtsNivEsco);
    DBLkpCmbNomNive->setKeyField(QStringLiteral("COD_NIVE"));
    DBLkpCmbNomNive->setListFields(QStringLiteral("NOM_NIVE;COD_NIVE"));
    DBLkpCmbNomNive->setMinimumWidth(400);
    nivelLayout->addWidget(DBLkpCmbNomNive, 1);
    // The notes of the current level; the master form gives it the connection, the user and
    // the form name at start-up.
    QNotas1 = new notes::TQNotas(GrbNivel);
    QNotas1->setObjectName(QStringLiteral("QNotas1"));
    QNotas1->setFocusPolicy(Qt::NoFocus); // a tool button, like the master form's
    QNotas1->setDataSet(m_dtm->QryBeNives);
    QNotas1->setTituloForma(QStringLiteral("Niveles Educativos"));
    QNotas1->setForma(QStringLiteral("FrmBeNives"));
    QNotas1->setCampo(QStringLiteral("COD_NIVE"));
    nivelLayout->addWidget(QNotas1);
    layout->addWidget(GrbNivel);

    GrbGrados = new QGroupBox(QStringLiteral(" Grados de Escolaridad "), panel);
    GrbGrados->setObjectName(QStringLiteral("GrbGrados"));
    auto* gradosLayout = new QVBoxLayout(GrbGrados);
    QNavegador1 = new controls::TQNavegador(GrbGrados);
    QNavegador1->setObjectName(QStringLiteral("QNavegador1"));
    QNavegador1->setDataSource(m_dtm->DtsBeDnive);
    QNavegador1->setVisibleButtons(NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel));
    gradosLayout->addWidget(QNavegador1, 0, Qt::AlignLeft);
    OrvaneDBgrid1 = new controls::TOrvaneDBgrid(GrbGrados);
    OrvaneDBgrid1->setObjectName(QStringLiteral("OrvaneDBgrid1"));
    OrvaneDBgrid1->setDataSource(m_dtm->DtsBeDnive);
    OrvaneDBgrid1->columns().add(QStringLiteral("COD_GRAE"));
    OrvaneDBgrid1->columns().add(QStringLiteral("NOM_GRAE")).setWidth(409);
    OrvaneDBgrid1->setColorFilaA(colors::White);
    OrvaneDBgrid1->setColorFilaB(colors::InfoBk);
    OrvaneDBgrid1->setColorFoco(colors::Highlight);
    gradosLayout->addWidget(OrvaneDBgrid1, 1);
    layout->addWidget(GrbGrados, 1);
}

void TFrmBeNives::BtnReporteClick(QObject* Sender)
{
    platform::Application::instance().guard([&] {
        reports::TfrxReport* rpt = m_dtm->frxRptBeNives;
        // Controls are told apart by pointer. Both report branches call prepararReporte() first so
        // that the current date format is used; the page set-up needs no report, and an unknown
        // sender does nothing.
        if (Sender == spbPreview || Sender == MnuIPresentacion) {
            m_dtm->prepararReporte();
            rpt->ShowReport(this);
        } else if (Sender == spbReporte || Sender == MnuIImprimir) {
            m_dtm->prepararReporte();
            rpt->Print(this);
        } else if (Sender == MnuIPrepararPagina) {
            reports::prepararPagina(this);
        }
    });
}

QString TFrmBeNives::CodUsua() const
{
    return session::session().gStCodUsua;
}

QString TFrmBeNives::CodProg() const
{
    return session::session().gStNomProg;
}

void TFrmBeNives::FormCreate()
{
    session::session().gStNomProg = QString::fromLatin1(session::kProgramCode);
    forms::TfrmFormaMaestro::FormCreate();
    // The grades are what users change most: they are audited like the levels, once the
    // start-up has hooked the levels' log.
    if (QDtstLgFrm->dataSet() && !QDtstLgGrados->dataSet()) {
        QDtstLgGrados->setDataSet(m_dtm->QryBeDnive);
        QDtstLgGrados->setEnabled(true);
        QDtstLgGrados->setUsuario(session::session().gStCodUsua);
    }
    // The main dataset lists levels only, and a level's NOM_GRAE "-1" is what marks it as a
    // level in use: the group update offers it no more than the key.
    Lista.removeIf([](const update::TArregloCampos& c) {
        return c.lStNombCampo.compare(QLatin1String("NOM_GRAE"), Qt::CaseInsensitive) == 0;
    });
    aplicarDerechosImportacion();
}

void TFrmBeNives::cmbEmpresaChange()
{
    forms::TfrmFormaMaestro::cmbEmpresaChange();
    data::PClientDataSet* empresa = m_dtm->QryGnEmpre;
    empresa->close();
    empresa->paramByName(QStringLiteral("PSM_COD_EMPR"))
        ->setValue(int(session::session().gSmCodEmpr));
    empresa->open();
    Cambios->empresaActual();
}

void TFrmBeNives::dtsFrmStateChange()
{
    const data::DataSetState state = dtsFrm->state();
    const bool editando = state == data::DataSetState::Edit || state == data::DataSetState::Insert;
    const bool insertando = state == data::DataSetState::Insert;

    // Disabling the group disables everything in it. The navigator reads its buttons' state
    // again when the group comes back, since it does not follow its own enabled state.
    const bool volvio = !editando && !GrbGrados->isEnabled();
    GrbGrados->setEnabled(!editando);
    if (volvio)
        QNavegador1->updateButtons();

    DBLkpCmbNomNive->setEnabled(insertando);
    MnuIOperacionesRecientes->setEnabled(!editando);
    // A new level starts at its chooser when the record panel shows (the table's level column
    // takes the focus by itself), so that the keys choose it at once.
    if (insertando && !m_insertando && registroVisible() && isVisible())
        DBLkpCmbNomNive->setFocus(Qt::OtherFocusReason);
    m_insertando = insertando;
    for (int i = 0; i < DBGFrm->columns().count(); ++i) {
        controls::GridColumn& column = DBGFrm->columns().at(i);
        if (column.fieldName() != QLatin1String("DtfNmbNive"))
            continue;
        column.setReadOnly(!insertando);
        // Read-only shows in grey letters rather than the grid's fixed light-grey column
        // colour: that colour would hold in every row of the grid's only column, and the row
        // colours the user chooses in the grid's menu would never show.
        column.setColor(insertando ? colors::InfoBk : colors::Window);
        column.setFontColor(insertando ? colors::WindowText : colors::Gray);
    }
}

} // namespace orv::screens
