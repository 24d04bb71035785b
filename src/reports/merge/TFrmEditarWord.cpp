/*
 * Edits the name and the two file paths of a merge definition that is already stored.
 * CargarDefiniciones must run first: it opens the records and fills the list, with the definition
 * number as the code of each entry. Choosing an entry finds its record by that number and copies
 * it into the edits, and the update button writes them back to the same record. gBoEnabled ties
 * these steps together by separating the form's own changes from the user's, which decides when
 * the update button is enabled.
 */
#include "reports/merge/TFrmEditarWord.h"

#include "controls/TQsListCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/merge/MergeCommon.h"
#include "reports/merge/MergeDataFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::reports::merge {

namespace {

// Put before the message of any standard exception raised while an update is being written.
const QString kErrorEdicion = QStringLiteral(
    "Se produjo un error durante la apertura de la combinación de correspondencia: ");

} // namespace

// Creates the controls and connections; the list stays empty until CargarDefiniciones is called.
TFrmEditarWord::TFrmEditarWord(data::PDCOMConnection* conexion, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEditarWord"));
    setWindowTitle(tituloFormas());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CdsCWord = new data::PClientDataSet(this);
    CdsCWord->setObjectName(QStringLiteral("CdsCWord"));
    prepararDefiniciones(*CdsCWord, conexion);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(banner(this, QStringLiteral("Editar"), QStringLiteral("Combinación con Word")));
    Label1 = new QLabel(QStringLiteral("Seleccione el Documento a Editar :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QLC = new controls::TQsListCodigo(this);
    QLC->setObjectName(QStringLiteral("QLC"));
    QLC->setSelectionMode(QAbstractItemView::SingleSelection);
    QLC->setMinimumHeight(160);
    Label1->setBuddy(QLC);
    raiz->addWidget(Label1);
    raiz->addWidget(QLC, 1);

    auto* g = new QGridLayout;
    const FilasDefinicion filas =
        filasDefinicion(this, g, QStringLiteral("Nuevo Nombre Reporte"),
                        QStringLiteral("Archivo de Datos"), QStringLiteral("Archivo Plantilla"));
    EdtNomRepo = filas.nombre;
    LblDireDatos = filas.datos.carpeta;
    SpbDireDatos = filas.datos.boton;
    EdtFileDatos = filas.datos.archivo;
    LblDirePlantilla = filas.plantilla.carpeta;
    SpbDirePlantilla = filas.plantilla.boton;
    EdtFilePlantilla = filas.plantilla.archivo;
    raiz->addLayout(g);

    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    BitBtnActualizar = new QPushButton(QStringLiteral("&Actualizar"), this);
    BitBtnActualizar->setObjectName(QStringLiteral("BitBtnActualizar"));
    BitBtnActualizar->setDefault(true);
    // Nothing is chosen yet, so there is nothing to update; cambio enables the button.
    BitBtnActualizar->setEnabled(false);
    BitBtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtnCancelar->setObjectName(QStringLiteral("BitBtnCancelar"));
    pie->addWidget(BitBtnActualizar);
    pie->addWidget(BitBtnCancelar);
    raiz->addLayout(pie);
    setMinimumWidth(780);

    auto& app = platform::Application::instance();
    // The signal follows the current row and not mouse clicks, so moving with the arrow keys loads
    // the entry too.
    connect(QLC, &QListWidget::currentRowChanged, this,
            [this, &app] { app.guard([this] { QLCClick(); }); });
    // textChanged also fires on setText, so filling the edits from a record calls cambio as well;
    // gBoEnabled is what makes it ignore those calls.
    for (QLineEdit* e : {EdtNomRepo, EdtFileDatos, EdtFilePlantilla})
        connect(e, &QLineEdit::textChanged, this, &TFrmEditarWord::cambio);
    // The folder is shown in a label, which sends no signal when its text changes, so cambio is
    // called by hand, and only if a folder was really chosen.
    connect(SpbDireDatos, &QToolButton::clicked, this, [this, &app] {
        app.guard([this] {
            if (elegirCarpeta(this, LblDireDatos))
                cambio();
        });
    });
    connect(SpbDirePlantilla, &QToolButton::clicked, this, [this, &app] {
        app.guard([this] {
            if (elegirCarpeta(this, LblDirePlantilla))
                cambio();
        });
    });
    connect(BitBtnActualizar, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { BitBtnActualizarClick(); }); });
    connect(BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmEditarWord::~TFrmEditarWord() = default;

// Enables the update button if the change came from the user and an entry is current. Without a
// current row there is no record to write to.
void TFrmEditarWord::cambio()
{
    if (!gBoEnabled && QLC->currentRow() >= 0)
        BitBtnActualizar->setEnabled(true);
}

// Items and codes are appended in the same pass, so row r of the list carries the number of row r
// of the dataset. The number is the key because two definitions may share a name.
void TFrmEditarWord::CargarDefiniciones(const QString& programa)
{
    gBoEnabled = true;
    abrirDefiniciones(*CdsCWord, programa);
    QLC->clear();
    QLC->Codigos().clear();
    const data::Field* numero = CdsCWord->fieldByName(QStringLiteral("RMT_CWOR"));
    const data::Field* nombre = CdsCWord->fieldByName(QStringLiteral("NOM_CWOR"));
    for (int r = 0; r < CdsCWord->rowCount(); ++r) {
        QLC->addItem(CdsCWord->valueAt(r, nombre).toString().trimmed());
        QLC->Codigos().append(QString::number(CdsCWord->valueAt(r, numero).toInt()));
    }
    gBoEnabled = false;
}

// Does nothing when no row is current, as after the list is cleared, or when the number is no
// longer among the loaded records. Texts changed for the previous entry but not saved are
// overwritten.
void TFrmEditarWord::QLCClick()
{
    const int fila = QLC->currentRow();
    if (fila < 0 || !ubicarDefinicion(*CdsCWord, QLC->currentCodigo().toInt()))
        return;
    gBoEnabled = true;
    EdtNomRepo->setText(CdsCWord->fieldByName(QStringLiteral("NOM_CWOR"))->asString().trimmed());
    // The stored path is one string and is split for the label and the edit. BitBtnActualizarClick
    // joins both parts with no separator, so the folder part has to keep its closing slash.
    const RutaPartida datos =
        partirRuta(CdsCWord->fieldByName(QStringLiteral("RUT_DATA"))->asString());
    LblDireDatos->setText(datos.carpeta);
    EdtFileDatos->setText(datos.archivo);
    const RutaPartida plantilla =
        partirRuta(CdsCWord->fieldByName(QStringLiteral("RUT_PLAN"))->asString());
    LblDirePlantilla->setText(plantilla.carpeta);
    EdtFilePlantilla->setText(plantilla.archivo);
    gBoEnabled = false;
    // The edits now match the record, so the button goes off until the next change by the user.
    BitBtnActualizar->setEnabled(false);
}

// Asks, validates, then writes name and paths in one post. A refused confirmation or an empty text
// returns without touching the record; failures inside the try block are thrown with the prefix
// kErrorEdicion.
void TFrmEditarWord::BitBtnActualizarClick()
{
    using platform::MessageService;
    // Disables the update button when the function ends, whichever return or exception ends it. It
    // is declared before the first return for that reason. After a refusal or an error the typed
    // texts stay, and the next change enables the button again.
    struct Deshabilitar
    {
        QPushButton* b;
        ~Deshabilitar() { b->setEnabled(false); }
    } deshabilitar{BitBtnActualizar};
    const int fila = QLC->currentRow();
    if (fila < 0)
        return;
    const QString titulo = platform::Application::instance().title();
    if (MessageService::messageBox(
            QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?"),
            titulo, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // Returns void, which lets the checks below show the warning and leave in one return
    // statement.
    auto invalido = [&titulo](const QString& texto) {
        MessageService::messageBox(texto, titulo, platform::MB_OK | platform::MB_ICONWARNING);
    };
    const QString nombre = EdtNomRepo->text().trimmed();
    if (nombre.isEmpty())
        return invalido(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    if (EdtFileDatos->text().trimmed().isEmpty())
        return invalido(QStringLiteral("Nombre Archivo de Datos Inválido."));
    if (EdtFilePlantilla->text().trimmed().isEmpty())
        return invalido(QStringLiteral("Nombre Archivo de Plantilla de Word Inválido."));
    const QString datos = (LblDireDatos->text() + EdtFileDatos->text()).trimmed();
    const QString plantilla = (LblDirePlantilla->text() + EdtFilePlantilla->text()).trimmed();
    try {
        // The lengths are checked before edit(), so a path that is too long leaves the record out
        // of edit mode.
        for (const QString& ruta : {datos, plantilla})
            if (ruta.size() > kLargoRuta)
                throw Exception(QStringLiteral("La ruta %1 supera los %2 caracteres.")
                                    .arg(ruta)
                                    .arg(kLargoRuta));
        // The dataset must stand on the chosen record before edit(), or another definition would
        // be changed; the number is looked up again for that.
        if (!ubicarDefinicion(*CdsCWord, QLC->currentCodigo().toInt()))
            throw Exception(QStringLiteral("La combinación ya no existe."));
        CdsCWord->edit();
        CdsCWord->fieldByName(QStringLiteral("NOM_CWOR"))->setAsString(nombre);
        CdsCWord->fieldByName(QStringLiteral("RUT_DATA"))->setAsString(datos);
        CdsCWord->fieldByName(QStringLiteral("RUT_PLAN"))->setAsString(plantilla);
        // A failed post may leave the record in edit mode. Cancelling drops the new values, and
        // the rethrow lets the outer handlers report the error.
        try {
            CdsCWord->post();
        } catch (...) {
            if (CdsCWord->state() != data::DataSetState::Browse)
                CdsCWord->cancel();
            throw;
        }
        gBoEnabled = true;
        // The list was filled once by CargarDefiniciones, so the new name is put into the entry
        // here; the code stays the same because the number does not change.
        QLC->item(fila)->setText(nombre);
        gBoEnabled = false;
        gBoActualizo = true;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(kErrorEdicion + QString::fromUtf8(e.what()));
    }
}

} // namespace orv::reports::merge
