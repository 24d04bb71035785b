/*
 * Turns the rows of a screen's dataset into a word-processor merge and stores that setup as a
 * numbered definition. Fields move between two lists whose item texts and Codigos() run in
 * parallel, entry by entry; the selected side gives the columns of the data file and the stored
 * field list. Writing the data file unlocks the template and save buttons, and a successful save
 * locks them again. Saving takes its number from a server query on CdsTemporal and adds the record
 * through CdsCWord. Handlers report bad input by throwing, so the signal connections run them
 * inside Application::guard.
 */
#include "reports/merge/TFrmCrearWord.h"

#include "controls/TQsListCodigo.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/merge/DocxTemplate.h"
#include "reports/merge/MergeCommon.h"
#include "reports/merge/MergeDataFile.h"
#include "reports/merge/WordProcessor.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::reports::merge {

namespace {

const QString kSinRegistros = QStringLiteral(
    "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación.");

// Builds one of the four arrow buttons between the lists. The fixed size keeps the column even
// although the texts are one or two characters long.
QToolButton* boton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setFixedSize(32, 26);
    return b;
}

} // namespace

// Builds the whole form in code and wires it, but loads nothing: the lists, folders and proposed
// names stay empty until CargarCampos and FormShow run.
TFrmCrearWord::TFrmCrearWord(data::PDCOMConnection* conexion, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCrearWord"));
    setWindowTitle(tituloFormas());
    // With CustomizeWindowHint Qt shows just the hints listed here, so the title bar has no close
    // button; the user leaves with Salir or Esc, which both end in reject().
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Both datasets are children of the form and go away with it. CdsCWord holds the definitions
    // of the program and receives the new record; CdsTemporal serves just the MAX query in
    // GuardarReporte, so that query does not disturb the open definitions.
    CdsCWord = new data::PClientDataSet(this);
    CdsCWord->setObjectName(QStringLiteral("CdsCWord"));
    prepararDefiniciones(*CdsCWord, conexion);
    CdsTemporal = new data::PClientDataSet(this);
    CdsTemporal->setObjectName(QStringLiteral("CdsTemporal"));
    CdsTemporal->setRemoteServer(conexion);
    CdsTemporal->setProviderName(QStringLiteral("DtsPTemporal"));

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(banner(this, QStringLiteral("Generación de Datos"),
                           QStringLiteral("para Combinación con Word")));

    auto* listas = new QGridLayout;
    auto* lblDisp = new QLabel(QStringLiteral("Campos Disponibles"), this);
    auto* lblSele = new QLabel(QStringLiteral("Campos Seleccionados"), this);
    QLCDisp = new controls::TQsListCodigo(this);
    QLCDisp->setObjectName(QStringLiteral("QLCDisp"));
    QLCSele = new controls::TQsListCodigo(this);
    QLCSele->setObjectName(QStringLiteral("QLCSele"));
    for (auto* l : {QLCDisp, QLCSele}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setMinimumSize(220, 200);
    }
    lblDisp->setBuddy(QLCDisp);
    lblSele->setBuddy(QLCSele);
    SpbSeleAlgunos =
        boton(this, "SpbSeleAlgunos", QStringLiteral(">"), QStringLiteral("Seleccionar Algunos"));
    SpbSeleTodos =
        boton(this, "SpbSeleTodos", QStringLiteral(">>"), QStringLiteral("Seleccionar Todos"));
    SpbDispAlgunos =
        boton(this, "SpbDispAlgunos", QStringLiteral("<"), QStringLiteral("Disponer Algunos"));
    SpbDispTodos =
        boton(this, "SpbDispTodos", QStringLiteral("<<"), QStringLiteral("Disponer Todos"));
    auto* mover = new QVBoxLayout;
    mover->addStretch(1);
    for (auto* b : {SpbSeleAlgunos, SpbSeleTodos, SpbDispAlgunos, SpbDispTodos})
        mover->addWidget(b);
    mover->addStretch(1);
    listas->addWidget(lblDisp, 0, 0);
    listas->addWidget(lblSele, 0, 2);
    listas->addWidget(QLCDisp, 1, 0);
    listas->addLayout(mover, 1, 1);
    listas->addWidget(QLCSele, 1, 2);
    raiz->addLayout(listas, 1);

    auto* datos = new QGridLayout;
    // The name row and the two path rows come from a helper that TFrmEditarWord uses too. It
    // returns the widgets it made, and they are copied into the public members because the rest of
    // the form reaches them there.
    const FilasDefinicion filas =
        filasDefinicion(this, datos, QStringLiteral("Nombre :"),
                        QStringLiteral("Archivo de Datos:"), QStringLiteral("Archivo Plantilla:"));
    EdtNomRepo = filas.nombre;
    LblDireDatos = filas.datos.carpeta;
    SpbDireDatos = filas.datos.boton;
    EdtFileDatos = filas.datos.archivo;
    LblDirePlantilla = filas.plantilla.carpeta;
    SpbDirePlantilla = filas.plantilla.boton;
    EdtFilePlantilla = filas.plantilla.archivo;
    raiz->addLayout(datos);

    auto* pie = new QHBoxLayout;
    BitBtnGenerar = new QPushButton(QStringLiteral("&Generar"), this);
    BitBtnGenerar->setObjectName(QStringLiteral("BitBtnGenerar"));
    BitBtnPlantilla = new QPushButton(QStringLiteral("&Plantilla"), this);
    BitBtnPlantilla->setObjectName(QStringLiteral("BitBtnPlantilla"));
    BitBtnPlantilla->setDefault(true);
    BitBtnGuardar = new QPushButton(QStringLiteral("&Guardar"), this);
    BitBtnGuardar->setObjectName(QStringLiteral("BitBtnGuardar"));
    BitBtnGuardar->setToolTip(QStringLiteral("Guardar en el Menú"));
    BitBtnSalir = new QPushButton(QStringLiteral("&Salir"), this);
    BitBtnSalir->setObjectName(QStringLiteral("BitBtnSalir"));
    pie->addStretch(1);
    for (auto* b : {BitBtnGenerar, BitBtnPlantilla, BitBtnGuardar, BitBtnSalir})
        pie->addWidget(b);
    raiz->addLayout(pie);
    // No data file has been written yet, so Plantilla and Guardar start disabled;
    // BitBtnGenerarClick enables them.
    habilitarGenerados(false);
    setMinimumWidth(780);

    auto& app = platform::Application::instance();
    // Connects a signal to a member function through app.guard. The handlers throw on bad input,
    // and Qt does not support exceptions that leave a slot. The inner lambda takes no arguments,
    // which lets one helper serve both clicked(bool) and itemDoubleClicked(item).
    auto enGuardia = [this, &app](auto* sender, auto signal, void (TFrmCrearWord::*handler)()) {
        connect(sender, signal, this,
                [this, &app, handler] { app.guard([&] { (this->*handler)(); }); });
    };
    enGuardia(SpbSeleAlgunos, &QToolButton::clicked, &TFrmCrearWord::SeleccionarAlgunos);
    enGuardia(SpbSeleTodos, &QToolButton::clicked, &TFrmCrearWord::SeleccionarTodos);
    enGuardia(SpbDispAlgunos, &QToolButton::clicked, &TFrmCrearWord::DisponerAlgunos);
    enGuardia(SpbDispTodos, &QToolButton::clicked, &TFrmCrearWord::DisponerTodos);
    // A double click does the same as the single-arrow button of that list: it moves the selected
    // entries to the other side.
    enGuardia(QLCDisp, &QListWidget::itemDoubleClicked, &TFrmCrearWord::SeleccionarAlgunos);
    enGuardia(QLCSele, &QListWidget::itemDoubleClicked, &TFrmCrearWord::DisponerAlgunos);
    enGuardia(BitBtnGenerar, &QPushButton::clicked, &TFrmCrearWord::BitBtnGenerarClick);
    enGuardia(BitBtnPlantilla, &QPushButton::clicked, &TFrmCrearWord::BitBtnPlantillaClick);
    enGuardia(BitBtnGuardar, &QPushButton::clicked, &TFrmCrearWord::BitBtnGuardarClick);
    // The folder buttons need an argument, the label to fill, so they cannot go through enGuardia,
    // which takes handlers without parameters.
    connect(SpbDireDatos, &QToolButton::clicked, this,
            [this, &app] { app.guard([this] { elegirCarpeta(this, LblDireDatos); }); });
    connect(SpbDirePlantilla, &QToolButton::clicked, this,
            [this, &app] { app.guard([this] { elegirCarpeta(this, LblDirePlantilla); }); });
    connect(BitBtnSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmCrearWord::~TFrmCrearWord() = default;

// Switches the two buttons that make sense after a data file was generated. They change together,
// so neither can be left enabled alone.
void TFrmCrearWord::habilitarGenerados(bool on)
{
    BitBtnPlantilla->setEnabled(on);
    BitBtnGuardar->setEnabled(on);
}

void TFrmCrearWord::AbrirDefiniciones()
{
    abrirDefiniciones(*CdsCWord, gStNombProg);
}

// Each field gives one entry: its display label as the item text and its field name as the code.
// Running it again discards the current selection, since both lists are emptied first.
void TFrmCrearWord::CargarCampos()
{
    // The codes are a separate list beside the items, so both must be cleared; clearing the items
    // alone would leave old codes in front and shift every later pairing.
    for (auto* l : {QLCDisp, QLCSele}) {
        l->clear();
        l->Codigos().clear();
    }
    if (!gQrPrinc)
        return;
    for (const data::Field* f : gQrPrinc->fields()) {
        // The trimmed upper-case copy is just for the comparisons below; the code stored for the
        // field keeps the name as the dataset gives it.
        const QString n = f->fieldName().trimmed().toUpper();
        if (n == QLatin1String("CAS_CONT"))
            continue;
        // These four columns are offered only when gBoUsuaAudi is set, whereas CAS_CONT above is
        // left out for everyone.
        if (!gBoUsuaAudi && (n == QLatin1String("COD_EMPR") || n == QLatin1String("ACT_USUA") ||
                             n == QLatin1String("ACT_HORA") || n == QLatin1String("ACT_ESTA")))
            continue;
        QLCDisp->addItem(f->displayLabel());
        QLCDisp->Codigos().append(f->fieldName());
    }
}

// Collects the RMT_CWOR numbers of the rows whose FOR_CWOR matches and lets numeroPropuesto choose
// from them. Both sides are trimmed, so a padded program name still matches. With CdsCWord closed
// the list is empty and the proposal ignores stored definitions.
int TFrmCrearWord::MaximoForma(const QString& pStForma)
{
    QList<int> usados;
    if (CdsCWord->active()) {
        data::Field* programa = CdsCWord->fieldByName(QStringLiteral("FOR_CWOR"));
        data::Field* numero = CdsCWord->fieldByName(QStringLiteral("RMT_CWOR"));
        for (int r = 0; r < CdsCWord->rowCount(); ++r)
            if (CdsCWord->valueAt(r, programa).toString().trimmed() == pStForma.trimmed())
                usados << CdsCWord->valueAt(r, numero).toInt();
    }
    return numeroPropuesto(usados);
}

// Call it after AbrirDefiniciones, because MaximoForma reads the rows of CdsCWord. The number n
// just shapes the proposed texts; GuardarReporte asks the server for the number it stores.
// Anything typed in the three edits before is overwritten.
void TFrmCrearWord::FormShow()
{
    gStDirectorio = carpetaPredeterminada();
    LblDireDatos->setText(gStDirectorio);
    LblDirePlantilla->setText(gStDirectorio);
    const int n = MaximoForma(gStNombProg);
    EdtNomRepo->setText(nombrePropuesto(n));
    EdtFileDatos->setText(archivoDatosPropuesto(n, gStForma));
    EdtFilePlantilla->setText(plantillaPropuesta(n, gStForma));
}

// The two texts are joined without a separator, so the folder label must end with its own slash:
// "C:/Datos/" and "a.txt" give "C:/Datos/a.txt". GuardarReporte checks and stores this same
// string.
QString TFrmCrearWord::rutaDatos() const
{
    return (LblDireDatos->text() + EdtFileDatos->text()).trimmed();
}

QString TFrmCrearWord::rutaPlantilla() const
{
    return (LblDirePlantilla->text() + EdtFilePlantilla->text()).trimmed();
}

// The four move handlers differ in the direction and in two flags of moverCampos: the first flag
// takes the whole list instead of the selected entries, the second is false towards the selection
// and true on the way back.
void TFrmCrearWord::SeleccionarAlgunos()
{
    moverCampos(QLCDisp, QLCSele, false, false);
}

void TFrmCrearWord::SeleccionarTodos()
{
    moverCampos(QLCDisp, QLCSele, true, false);
}

void TFrmCrearWord::DisponerAlgunos()
{
    moverCampos(QLCSele, QLCDisp, false, true);
}

void TFrmCrearWord::DisponerTodos()
{
    moverCampos(QLCSele, QLCDisp, true, true);
}

// The result is what GuardarReporte measures against kLargoCampos and stores in CAM_GENE;
// GenerarListas takes such a list apart again.
QString TFrmCrearWord::ListaCamposGenerados() const
{
    return listaCampos(QLCSele->Codigos());
}

// The outputs are cleared before the check for a master dataset, so without one the caller gets
// two empty lists and not its old contents.
void TFrmCrearWord::GenerarListas(QStringList& pStlCodigos, QStringList& pStlTitulos,
                                  const QString& pStListaCampos) const
{
    pStlCodigos.clear();
    pStlTitulos.clear();
    if (!gQrPrinc)
        return;
    const CamposCombinacion c = generarListas(pStListaCampos, *gQrPrinc);
    pStlCodigos = c.codigos;
    pStlTitulos = c.titulos;
}

// Any outcome other than Declinada counts as written. The rows come from gQrPrinc; codes and
// titles must have the same order, since each pair describes one column.
bool TFrmCrearWord::GenerarArchivoPlano(const QString& pStArchivo, const QStringList& pStlCodigos,
                                        const QStringList& pStlTitulos)
{
    return escribirArchivoDatos(pStArchivo, gQrPrinc, pStlCodigos, pStlTitulos, this) !=
           Escritura::Declinada;
}

// The checks run from the selection to the dataset to the file name, and the first that fails
// throws before anything is written. gQrPrinc must be tested for null and for being open before
// isEmpty() is asked.
void TFrmCrearWord::BitBtnGenerarClick()
{
    platform::CursorGuard espera;
    if (QLCSele->count() == 0)
        throw Exception(QStringLiteral("No Ha Seleccionado ningun Campo."));
    if (!gQrPrinc || !gQrPrinc->active())
        throw Exception(
            QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
    if (gQrPrinc->isEmpty())
        throw Exception(kSinRegistros);
    // A folder without a file name is no data file either.
    if (rutaDatos().isEmpty() || EdtFileDatos->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("No Hay Definido Archivo de Datos."));
    // Titles are read from the items in list order, so titulos[i] belongs to Codigos()[i].
    QStringList titulos;
    for (int i = 0; i < QLCSele->count(); ++i)
        titulos << QLCSele->item(i)->text();
    // The returned bool is not used: when the user keeps an existing file, the template and save
    // buttons are enabled as well.
    GenerarArchivoPlano(rutaDatos(), QLCSele->Codigos(), titulos);
    gBoGeneroReporte = true;
    habilitarGenerados(true);
}

void TFrmCrearWord::AbrirAplicacionWord(const QString& pStArchivoPlantilla)
{
    const QString ruta = pStArchivoPlantilla.trimmed();
    // An empty file edit leaves just the folder: "C:/Datos/" ends with a slash and is refused
    // here, before a template could be created under a folder's name.
    if (ruta.isEmpty() || ruta.endsWith(QLatin1Char('/')))
        throw Exception(QStringLiteral("Nombre Archivo de Plantilla de Word Inválido."));
    // The empty template is created only when nothing exists at that path, so a template the user
    // has already edited is opened as it is.
    if (!QFileInfo::exists(ruta))
        crearPlantillaVacia(ruta);
    abrirPlantillaEnProcesador(ruta);
}

void TFrmCrearWord::BitBtnPlantillaClick()
{
    AbrirAplicacionWord(rutaPlantilla());
}

// Answering No returns before the try block and leaves gBoCreoReporte as it was. After Yes, the
// flag ends true on success and false on failure, and errors other than EAbort reach the user with
// a common prefix.
void TFrmCrearWord::GuardarReporte()
{
    using platform::MessageService;
    if (MessageService::messageBox(
            QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?"),
            platform::Application::instance().title(),
            platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    try {
        // Both files must be on disk at this point, so Plantilla has to have created the template,
        // or it existed before. The paths are read from the edits again, so changing a name after
        // Generar makes this check look for the new name.
        if (!QFileInfo::exists(rutaDatos()))
            throw Exception(QStringLiteral("Archivo de Datos no Existe o no ha sido Generado."));
        if (!QFileInfo::exists(rutaPlantilla()))
            throw Exception(
                QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado."));
        const QString campos = ListaCamposGenerados();
        // The stored texts have fixed lengths: a longer one would be cut and the definition
        // would name another file or lose fields.
        if (campos.size() > kLargoCampos)
            throw Exception(QStringLiteral("La lista de campos seleccionados supera los %1 "
                                           "caracteres. Seleccione menos campos.")
                                .arg(kLargoCampos));
        for (const QString& ruta : {rutaDatos(), rutaPlantilla()})
            if (ruta.size() > kLargoRuta)
                throw Exception(QStringLiteral("La ruta %1 supera los %2 caracteres.")
                                    .arg(ruta)
                                    .arg(kLargoRuta));

        CdsTemporal->close();
        CdsTemporal->setCommandText(QStringLiteral(
            " SELECT MAX(RMT_CWOR) AS MAXIMO  FROM GN_CWORD  WHERE FOR_CWOR = :FORCWOR "));
        // The parameter is added only if the dataset does not have it yet, so a second save on the
        // same form does not add it twice.
        if (!CdsTemporal->params().find(QStringLiteral("FORCWOR")))
            CdsTemporal->params().add(QStringLiteral("FORCWOR"), transport::FieldType::String);
        CdsTemporal->paramByName(QStringLiteral("FORCWOR"))->setValue(gStNombProg);
        CdsTemporal->open();
        const data::Field* maximo = CdsTemporal->field(0);
        // MAX over no rows gives a null, which makes the first definition number 1; a stored
        // maximum of 4 gives 5.
        const int numero = !maximo || maximo->isNull() ? 1 : int(maximo->asInteger()) + 1;
        CdsTemporal->close();

        AbrirDefiniciones();
        // The connection's server supplies the time for ACT_HORA; the local clock is used only
        // when the dataset has no connection.
        const QDateTime ahora = CdsCWord->remoteServer()
                                    ? CdsCWord->remoteServer()->BuscarFechaServidor()
                                    : QDateTime::currentDateTime();
        CdsCWord->append();
        auto campo = [this](const char* n) {
            return CdsCWord->fieldByName(QString::fromLatin1(n));
        };
        campo("ACT_ESTA")->setAsString(QStringLiteral("A"));
        // At most eight characters are stored: "ADMINISTRADOR" becomes "ADMINIST".
        campo("ACT_USUA")->setAsString(gStCodiUsua.left(8));
        campo("ACT_HORA")->setAsDateTime(ahora);
        campo("FOR_CWOR")->setAsString(gStNombProg);
        campo("RMT_CWOR")->setAsInteger(numero);
        campo("NOM_CWOR")->setAsString(EdtNomRepo->text().trimmed());
        campo("RUT_PLAN")->setAsString(rutaPlantilla());
        campo("RUT_DATA")->setAsString(rutaDatos());
        campo("CAM_GENE")->setAsString(campos);
        // If the post fails, the appended row may still be pending. It is cancelled so that the
        // dataset returns to browsing, and the error goes on to the outer handlers, which reset
        // the flag.
        try {
            CdsCWord->post();
        } catch (...) {
            if (CdsCWord->state() != data::DataSetState::Browse)
                CdsCWord->cancel();
            throw;
        }
        gBoCreoReporte = true;
        // The selection is emptied and the buttons are locked, so another definition needs a new
        // choice of fields and a new Generar.
        QLCSele->clear();
        QLCSele->Codigos().clear();
        habilitarGenerados(false);
    } catch (const EAbort&) {
        gBoCreoReporte = false;
        throw;
    } catch (const std::exception& e) {
        gBoCreoReporte = false;
        throw Exception(QStringLiteral("Ocurrió un error al momento de guardar la plantilla: ") +
                        QString::fromUtf8(e.what()));
    }
}

} // namespace orv::reports::merge
