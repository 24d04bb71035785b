/*
 * Builds, previews and stores reports over a dataset that the caller lends. IniciarReporteDinamico
 * has to run first, since it sets the server, the program and the dataset that the other steps
 * use; CargarCampos then fills the left list, and the fields moved to the right one decide what is
 * generated and in which order. Generating copies the template of frxRptInicial into frxRptDesign
 * and lays the chosen fields over it; preview, designer and save all work on that one
 * frxRptDesign. A saved report takes a shorter path: AbrirReporteDinamico loads its stored design
 * into frxRptDesign and previews it.
 */
#include "reports/dynamic/TFrmUDRepor.h"

#include "controls/TQsListCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/Params.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/TfrxReport.h"
#include "reports/designer/TfrxDesigner.h"
#include "reports/dynamic/DialogosDRepo.h"
#include "reports/dynamic/TTlFrxDBComponents.h"

#include <QBuffer>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::reports::dynamic {

using platform::MessageService;
using transport::FieldType;

namespace {

// Reads the literal as UTF-8, so that accented texts such as "Generación" keep their letters
// whatever the system's code page.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString sentenciaReportes()
{
    return QStringLiteral(" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, \n"
                          " FOR_DREP, RMT_DREP, NOM_DREP, \n"
                          " RUT_DREP, REP_PLAN \n"
                          " FROM GN_DREPO \n"
                          " WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) ");
}

// The dataset is closed and its parameters dropped before the new statement goes in; otherwise
// PSM_COD_EMPR from an earlier opening would remain beside the default-company statement, which
// has no parameter.
void abrirEmpresa(data::PClientDataSet& cds, qint16 codigo)
{
    cds.close();
    cds.params().clear();
    if (codigo != 0) {
        cds.setCommandText(
            QStringLiteral(" SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  "
                           "FROM GN_EMPRE  WHERE COD_EMPR = :PSM_COD_EMPR"));
        cds.params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt).setValue(codigo);
    } else {
        cds.setCommandText(
            QStringLiteral(" SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  "
                           "FROM GN_EMPRE  WHERE (EMP_DEFA='S')"));
    }
    cds.open();
}

// The three texts are captured by value because the report holds the returned function and calls
// it after this call has ended, when references to the arguments could be gone. A name it does not
// know yields an invalid QVariant.
engine::Report::GetValue valoresReporte(const QString& usuario, const QString& programa,
                                        const QString& titulo)
{
    return [usuario, programa, titulo](const QString& nombre) -> QVariant {
        if (nombre == QLatin1String("gStCodUsua"))
            return usuario;
        if (nombre == QLatin1String("gStNomProg"))
            return programa;
        if (nombre == QLatin1String("gStTitulo"))
            return u("Reporte Dinámico ") + titulo;
        if (nombre == QLatin1String("gStDefinicion"))
            return QString();
        return {};
    };
}

// disenoClick hands the designer the same two dataset names. A name changed here has to change
// there too, or a design drawn with one would not find its data in the preview.
void registrarDatos(reports::TfrxReport& rpt, data::Dataset* empresa, data::Dataset* datos,
                    const QString& usuario, const QString& programa, const QString& titulo)
{
    rpt.report.registerDataset(QStringLiteral("QryGnEmpre"), empresa);
    rpt.report.registerDataset(QStringLiteral("QryDatos"), datos);
    rpt.report.setOnGetValue(valoresReporte(usuario, programa, titulo));
}

// Works on the design loaded at the moment of the call, so it must follow loadDesign and be
// repeated when the design may have changed.
void prepararConsultas(reports::TfrxReport& rpt, const QString& usuario, const QString& programa,
                       const QString& titulo)
{
    registrarConsultas(rpt.report, valoresReporte(usuario, programa, titulo));
}

TFrmUDRepor::TFrmUDRepor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUDRepor"));
    // The datasets, reports and components made here are children of the dialog, so Qt deletes
    // them with it and the destructor has nothing to release.
    QrDRepo = new data::PClientDataSet(this);
    QrDRepo->setObjectName(QStringLiteral("QrDRepo"));
    QrTemporal = new data::PClientDataSet(this);
    QrTemporal->setObjectName(QStringLiteral("QrTemporal"));
    CdsGnEmpre = new data::PClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    frxRptInicial = new reports::TfrxReport(this);
    frxRptInicial->setObjectName(QStringLiteral("frxRptInicial"));
    frxRptDesign = new reports::TfrxReport(this);
    frxRptDesign->setObjectName(QStringLiteral("frxRptDesign"));
    TlFrxDBComponents1 = new TTlFrxDBComponents(this);
    TlFrxDBComponents1->setObjectName(QStringLiteral("TlFrxDBComponents1"));
    // The template is drawn once, here; afterwards frxRptInicial is only read, so each generation
    // starts from the same layout.
    disenarPlantillaInicial(frxRptInicial->report);
    construir();
}

TFrmUDRepor::~TFrmUDRepor() = default;

void TFrmUDRepor::construir()
{
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(detail::banner(this, u("Generación de "), u("Reportes Dinámicos")));

    auto* listas = new QGridLayout;
    listas->addWidget(new QLabel(u("Campos Disponibles"), this), 0, 0);
    listas->addWidget(new QLabel(u("Campos Seleccionados"), this), 0, 2);
    auto lista = [this](const char* nombre) {
        auto* l = new controls::TQsListCodigo(this);
        l->setObjectName(QString::fromLatin1(nombre));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setMinimumSize(220, 260);
        return l;
    };
    QLCDisp = lista("QLCDisp");
    QLCSele = lista("QLCSele");
    listas->addWidget(QLCDisp, 1, 0);
    listas->addWidget(QLCSele, 1, 2);
    auto* botones = new QVBoxLayout;
    botones->addStretch();
    auto boton = [this, botones](const char* nombre, const char* texto, const char* ayuda) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setText(QString::fromUtf8(texto));
        b->setToolTip(QString::fromUtf8(ayuda));
        b->setMinimumWidth(36);
        botones->addWidget(b);
        return b;
    };
    SpbSeleccionar = boton("SpbSeleccionar", ">", "Seleccionar los campos marcados");
    SpbSeleccionarTodos = boton("SpbSeleccionarTodos", ">>", "Seleccionar todos los campos");
    SpbDisponer = boton("SpbDisponer", "<", "Quitar los campos marcados");
    SpbDisponerTodos = boton("SpbDisponerTodos", "<<", "Quitar todos los campos");
    botones->addStretch();
    listas->addLayout(botones, 1, 1);
    raiz->addLayout(listas);

    auto* nombre = new QHBoxLayout;
    auto* lbl = new QLabel(u("Nombre :"), this);
    EdtNomRepo = new QLineEdit(this);
    EdtNomRepo->setObjectName(QStringLiteral("EdtNomRepo"));
    EdtNomRepo->setMaxLength(50); // NOM_DREP
    lbl->setBuddy(EdtNomRepo);
    nombre->addWidget(lbl);
    nombre->addWidget(EdtNomRepo, 1);
    raiz->addLayout(nombre);

    auto* acciones = new QHBoxLayout;
    auto accion = [this, acciones](const char* nombre, const char* texto) {
        auto* b = new QPushButton(QString::fromUtf8(texto), this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Without autoDefault, a button that gets the focus does not become the one Enter presses;
        // that stays BitBtnPreview.
        b->setAutoDefault(false);
        acciones->addWidget(b);
        return b;
    };
    BitBtn5 = accion("BitBtn5", "&Generar");
    BitBtnPreview = accion("BitBtnPreview", "&Preview");
    BitBtnPreview->setDefault(true);
    BitBtnDiseno = accion("BitBtnDiseno", "&Diseño");
    BitBtnGuardar = accion("BitBtnGuardar", "&Guardar");
    BitBtnGuardar->setToolTip(u("Guardar en el Menú"));
    acciones->addStretch();
    BitBtn2 = accion("BitBtn2", "&Salir");
    raiz->addLayout(acciones);
    // Has to come after the buttons are created, because habilitar uses their pointers without a
    // check.
    habilitar(false);

    // The handlers can throw, as generarClick does when no field is chosen, and Qt does not
    // support exceptions that travel through its signal delivery. Each one therefore runs inside
    // Application::guard.
    auto guardado = [](auto f) { return [f] { platform::Application::instance().guard(f); }; };
    connect(SpbSeleccionar, &QToolButton::clicked, this,
            guardado([this] { moverSeleccionados(QLCDisp, QLCSele); }));
    connect(SpbSeleccionarTodos, &QToolButton::clicked, this,
            guardado([this] { moverTodos(QLCDisp, QLCSele); }));
    connect(SpbDisponer, &QToolButton::clicked, this,
            guardado([this] { moverSeleccionados(QLCSele, QLCDisp); }));
    connect(SpbDisponerTodos, &QToolButton::clicked, this,
            guardado([this] { moverTodos(QLCSele, QLCDisp); }));
    // The clicked item is ignored: a double click moves whatever is selected, through the same
    // path as the button.
    connect(QLCDisp, &QListWidget::itemDoubleClicked, this,
            guardado([this] { moverSeleccionados(QLCDisp, QLCSele); }));
    connect(QLCSele, &QListWidget::itemDoubleClicked, this,
            guardado([this] { moverSeleccionados(QLCSele, QLCDisp); }));
    connect(BitBtn5, &QPushButton::clicked, this, guardado([this] { generarClick(); }));
    connect(BitBtnPreview, &QPushButton::clicked, this, guardado([this] { previewClick(); }));
    connect(BitBtnDiseno, &QPushButton::clicked, this, guardado([this] { disenoClick(); }));
    connect(BitBtnGuardar, &QPushButton::clicked, this, guardado([this] { guardarClick(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Taken last, when the layout holds all its widgets, since the size hint is computed from
    // them.
    setFixedSize(sizeHint());
}

// Preview, save and design all need a layout in frxRptDesign, so they are off until generarClick
// succeeds and off again after a save.
void TFrmUDRepor::habilitar(bool generado)
{
    BitBtnPreview->setEnabled(generado);
    BitBtnGuardar->setEnabled(generado);
    BitBtnDiseno->setEnabled(generado);
}

// Must precede CargarCampos, which reads gBoUsuaAudi, and anything that opens a dataset. The
// dialog keeps pQr without owning it, so the dataset has to outlive the dialog's use.
void TFrmUDRepor::IniciarReporteDinamico(data::PDCOMConnection* pDCServidor, qint16 pSmCodiEmpr,
                                         const QString& pStNombProg, const QString& pStCodiUsua,
                                         const QString& pNombreForma, const QString& pStTituloForma,
                                         bool pBoUsuaAudi, data::Dataset* pQr)
{
    gStCodiUsua = pStCodiUsua;
    gStNombProg = pStNombProg;
    gStForma = pNombreForma;
    gStTituloForma = pStTituloForma;
    gSmCodiEmpr = pSmCodiEmpr;
    gBoUsuaAudi = pBoUsuaAudi;
    gQrDatos = pQr;
    // Provider and server are set before abrirEmpresa below, because that call opens CdsGnEmpre at
    // once. QrDRepo gets its statement here but is opened later, by abrirReportes.
    for (data::PClientDataSet* cds : {QrDRepo, QrTemporal})
        cds->setProviderName(QStringLiteral("DtsPTemporal"));
    CdsGnEmpre->setProviderName(QStringLiteral("DtsGnEmpre"));
    for (data::PClientDataSet* cds : {QrDRepo, QrTemporal, CdsGnEmpre})
        cds->setRemoteServer(pDCServidor);
    QrDRepo->setCommandText(sentenciaReportes());
    QrDRepo->setPMainTable(QStringLiteral("GN_DREPO"));
    TlFrxDBComponents1->setDefaultDatabase(pDCServidor);
    gBoCreoReporte = false;
    gBoGeneroReporte = false;
    abrirEmpresa(*CdsGnEmpre, gSmCodiEmpr);
    // Both reports get the data and the value handler once, here. Later loads into frxRptDesign do
    // not repeat this step; only the queries held by the design are registered again, in
    // prepararReporte.
    for (reports::TfrxReport* rpt : {frxRptInicial, frxRptDesign})
        registrarDatos(*rpt, CdsGnEmpre, gQrDatos, gStCodiUsua, gStNombProg, gStTituloForma);
    setWindowTitle(QStringLiteral("Orvane - ") + gStTituloForma);
}

// Row i of a list and entry i of its Codigos describe the same field: the label the user sees and
// the field name. Both are cleared and filled together to keep that pairing. A null dataset leaves
// both lists empty.
void TFrmUDRepor::CargarCampos(data::Dataset* pDataset)
{
    QLCDisp->clear();
    QLCDisp->Codigos().clear();
    QLCSele->clear();
    QLCSele->Codigos().clear();
    if (!pDataset)
        return;
    for (const CampoReporte& c : camposDisponibles(*pDataset, gBoUsuaAudi)) {
        QLCDisp->addItem(c.etiqueta);
        QLCDisp->Codigos().push_back(c.nombre);
    }
}

// Moves one row with its code to the end of the other list, so a field sent back does not return
// to its former place. An index out of range does nothing.
void TFrmUDRepor::moverItem(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia, int i)
{
    if (i < 0 || i >= desde->count())
        return;
    hacia->addItem(desde->item(i)->text());
    // A row without a code moves with an empty one, which keeps the target's two lists equally
    // long.
    hacia->Codigos().push_back(i < desde->Codigos().size() ? desde->Codigos().at(i) : QString());
    // takeItem hands the item over to the caller, hence the delete. The code at the same index
    // goes next; if it stayed, each later row would be paired with its neighbour's field.
    delete desde->takeItem(i);
    if (i < desde->Codigos().size())
        desde->Codigos().removeAt(i);
}

void TFrmUDRepor::moverSeleccionados(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia)
{
    // The index stays on a moved item's place: the next item has moved up into it.
    int i = 0;
    // With A and C selected among A, B, C: A leaves at 0, B is passed over at 0, C leaves at 1,
    // and the loop ends with B alone. The target receives A, then C, in list order.
    while (i < desde->count()) {
        if (desde->item(i)->isSelected())
            moverItem(desde, hacia, i);
        else
            ++i;
    }
}

void TFrmUDRepor::moverTodos(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia)
{
    // Taking index 0 each time keeps the order, and as that index is valid while rows remain, each
    // turn removes one row and the loop ends.
    while (desde->count() > 0)
        moverItem(desde, hacia, 0);
}

void TFrmUDRepor::SeleccionarCampo(qint16 pSmItem)
{
    moverItem(QLCDisp, QLCSele, pSmItem);
}

void TFrmUDRepor::DisponerCampo(qint16 pSmItem)
{
    moverItem(QLCSele, QLCDisp, pSmItem);
}

// The order of the rows is the order in which disenoRapido receives the fields. A missing code
// gives an empty name rather than an access out of range.
QList<CampoReporte> TFrmUDRepor::camposSeleccionados() const
{
    QList<CampoReporte> campos;
    for (int i = 0; i < QLCSele->count(); ++i)
        campos.push_back({QLCSele->item(i)->text(), QLCSele->Codigos().value(i)});
    return campos;
}

// Without an active dataset there is no place to keep, so f simply runs.
template <class F> void TFrmUDRepor::congelado(F f)
{
    data::Dataset* ds = gQrDatos;
    if (!ds || !ds->active()) {
        f();
        return;
    }
    // Controls are disabled before the cursor moves, so the screen's bound controls do not follow
    // the report through the records. The bookmark has to be taken before first() below.
    ds->disableControls();
    const auto marca = ds->bookmark();
    struct Restaurar
    {
        // Restoring in a destructor also covers an exception from f. The cursor goes back while
        // controls are still disabled, and they are enabled even when the return fails; letting an
        // exception out of a destructor would end the program.
        data::Dataset* ds;
        data::Dataset::Bookmark marca;
        ~Restaurar()
        {
            try {
                if (ds->bookmarkValid(marca))
                    ds->gotoBookmark(marca);
            } catch (...) {
                // The dataset changed under the report: the first record is as good a place.
            }
            ds->enableControls();
        }
    } restaurar{ds, marca};
    ds->first();
    f();
}

// The queries are registered again for each preview, since the designer or a load may have changed
// the design since the last one.
void TFrmUDRepor::prepararReporte(reports::TfrxReport& rpt, const QString& nombre)
{
    prepararConsultas(rpt, gStCodiUsua, gStNombProg, gStTituloForma);
    rpt.pdf.title = nombre.trimmed();
    rpt.pdf.subject = u("Reporte Dinámico ") + gStTituloForma;
    rpt.pdf.author = gStCodiUsua;
    // The dataset stays frozen until ShowReport returns. The preview hangs from the dialog's
    // parent when there is one, and from the dialog otherwise.
    congelado([&] { rpt.ShowReport(parentWidget() ? parentWidget() : this); });
}

void TFrmUDRepor::FormaQuickDesigner()
{
    const QList<CampoReporte> campos = camposSeleccionados();
    // Tested before the template is loaded, so that too many fields leave the design generated
    // earlier untouched.
    if (campos.size() > kMaximoCamposRapidos)
        disenoRapido(frxRptDesign->report, campos); // raises the user's message
    // Copy the template through its stored form, as a saved report would be read back.
    frxRptDesign->report.loadDesign(frxRptInicial->report.saveDesign());
    disenoRapido(frxRptDesign->report, campos);
}

void TFrmUDRepor::generarClick()
{
    platform::CursorGuard espera;
    if (QLCSele->count() == 0)
        throw Exception(u("No Ha Seleccionado ningún Campo."));
    // The flag and the buttons change only after this call succeeds; an exception leaves them as
    // they were.
    FormaQuickDesigner();
    gBoGeneroReporte = true;
    habilitar(true);
}

void TFrmUDRepor::disenoClick()
{
    designer::TfrxDesigner(
        *frxRptDesign,
        {{QStringLiteral("QryDatos"), gQrDatos}, {QStringLiteral("QryGnEmpre"), CdsGnEmpre}}, this)
        .disenar();
}

void TFrmUDRepor::previewClick()
{
    prepararReporte(*frxRptDesign, EdtNomRepo->text());
}

// The next number is the highest used plus one, so gaps are not refilled: with 1, 2 and 5 stored,
// the result is 6.
int TFrmUDRepor::MaximoForma(const QString& pStForma)
{
    QrTemporal->close();
    QrTemporal->setCommandText(
        QStringLiteral("SELECT MAX(RMT_DREP) AS MAXIMO FROM GN_DREPO WHERE UPPER(FOR_DREP) = "
                       "UPPER(:FORDREP) "));
    QrTemporal->params().clear();
    QrTemporal->params().add(QStringLiteral("FORDREP"), FieldType::String).setValue(pStForma);
    QrTemporal->open();
    const data::Field* maximo = QrTemporal->fieldByName(QStringLiteral("MAXIMO"));
    // MAX over no matching rows still returns one row, holding a null, so the null has to be
    // tested as well as the empty result. Both give 1.
    const int n = QrTemporal->isEmpty() || maximo->isNull() ? 1 : int(maximo->asInteger()) + 1;
    QrTemporal->close();
    return n;
}

void TFrmUDRepor::abrirReportes()
{
    detail::abrirReportes(*QrDRepo, gStNombProg);
}

void TFrmUDRepor::GuardarReporte()
{
    if (MessageService::messageBox(u("Desea Guardar Este Diseño de Reporte?"), gStTituloForma,
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    try {
        platform::CursorGuard espera;
        // The number, the design and the server's date are obtained before append, so a failure in
        // any of them leaves no new record open.
        const int numero = MaximoForma(gStNombProg);
        const QByteArray diseno = frxRptDesign->report.saveDesign();
        abrirReportes();
        const QDateTime ahora = QrDRepo->remoteServer()->BuscarFechaServidor();
        QrDRepo->append();
        try {
            QrDRepo->fieldByName(QStringLiteral("ACT_USUA"))->setAsString(gStCodiUsua);
            QrDRepo->fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(ahora);
            QrDRepo->fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
            QrDRepo->fieldByName(QStringLiteral("FOR_DREP"))->setAsString(gStNombProg);
            QrDRepo->fieldByName(QStringLiteral("RMT_DREP"))->setAsInteger(numero);
            QrDRepo->fieldByName(QStringLiteral("NOM_DREP"))->setAsString(EdtNomRepo->text());
            QrDRepo->fieldByName(QStringLiteral("RUT_DREP"))->setAsString(rutaPlantilla());
            QrDRepo->fieldByName(QStringLiteral("REP_PLAN"))->setValue(diseno);
            QrDRepo->post();
        } catch (...) {
            // Nothing half-made stays behind to be sent with a later post.
            if (QrDRepo->state() != data::DataSetState::Browse)
                QrDRepo->cancel();
            if (QrDRepo->changeCount() > 0)
                QrDRepo->cancelUpdates();
            throw;
        }
        // Reached only after post has succeeded; CreoReporte reports it to the caller.
        gBoCreoReporte = true;
    } catch (const EAbort&) {
        // EAbort passes unchanged, while other standard exceptions get the text that says the save
        // failed.
        throw;
    } catch (const std::exception& e) {
        throw Exception(u("Error al guardar el Reporte Dinámico: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmUDRepor::guardarClick()
{
    // When the save fails, the exception leaves here, before the lists are cleared, and the user
    // keeps the selection.
    GuardarReporte();
    if (!gBoCreoReporte)
        return;
    QLCDisp->clear();
    QLCDisp->Codigos().clear();
    QLCSele->clear();
    QLCSele->Codigos().clear();
    gBoGeneroReporte = false;
    habilitar(false);
}

void TFrmUDRepor::AbrirReporteDinamico(int pInRmt)
{
    platform::CursorGuard espera;
    abrirReportes();
    // A missing number or a null design returns before loadDesign, so frxRptDesign keeps what it
    // held.
    if (!QrDRepo->locate(QStringLiteral("RMT_DREP"), pInRmt))
        return;
    const data::Field* plan = QrDRepo->fieldByName(QStringLiteral("REP_PLAN"));
    if (plan->isNull())
        return;
    frxRptDesign->report.loadDesign(plan->value().toByteArray());
    const QString nombre = QrDRepo->fieldByName(QStringLiteral("NOM_DREP"))->asString();
    // Released here and not at the end of the method, so that the guard does not last through the
    // preview.
    espera.release();
    prepararReporte(*frxRptDesign, nombre);
}

// Needs IniciarReporteDinamico first, as the reports are opened for gStNombProg on the server set
// there.
int TFrmUDRepor::mostrar()
{
    abrirReportes();
    QList<int> usados;
    // One field pointer serves the whole walk, because it reads the record on which the dataset
    // stands.
    const data::Field* numero = QrDRepo->fieldByName(QStringLiteral("RMT_DREP"));
    for (QrDRepo->first(); !QrDRepo->eof(); QrDRepo->next())
        usados.push_back(int(numero->asInteger()));
    EdtNomRepo->setText(nombrePropuesto(int(usados.size()), usados));
    return MessageService::execModal(*this);
}

} // namespace orv::reports::dynamic
