/*
 * Builds the controls a merge definition is edited with, moves field names between two coded lists
 * and runs the query for the saved definitions. The functions keep no state of their own: they
 * work on the widgets, lists and dataset passed in, and the returned structs hold plain pointers
 * to widgets that belong to their Qt parent. filasDefinicion() composes its rows with
 * filaArchivo(), and elegirCarpeta() later rewrites a row's folder label. For the dataset the
 * order matters: prepararDefiniciones() sets the query and its parameter, abrirDefiniciones()
 * fills the parameter and opens, and ubicarDefinicion() finds nothing until then.
 */
#include "reports/merge/MergeCommon.h"

#include "controls/TQsListCodigo.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::reports::merge {

QWidget* banner(QWidget* parent, const QString& titulo, const QString& subtitulo)
{
    auto* banda = new QWidget(parent);
    banda->setObjectName(QStringLiteral("PnlBanner"));
    // A plain QWidget does not paint its palette's Window colour unless it is told to fill its
    // background. The labels inherit this palette from the band, so the black text stays readable
    // on white under a dark desktop theme too.
    banda->setAutoFillBackground(true);
    QPalette pb = banda->palette();
    pb.setColor(QPalette::Window, Qt::white);
    pb.setColor(QPalette::WindowText, Qt::black);
    banda->setPalette(pb);
    auto* lay = new QVBoxLayout(banda);
    auto* t = new QLabel(titulo, banda);
    t->setObjectName(QStringLiteral("LblTitulo"));
    QFont bold = t->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    t->setFont(bold);
    auto* s = new QLabel(subtitulo, banda);
    s->setObjectName(QStringLiteral("LblSubtitulo"));
    lay->addWidget(t);
    lay->addWidget(s);
    return banda;
}

// The name only builds the object names, so "Datos" gives LblDireDatos, SpbDireDatos and
// EdtFileDatos. The button is not connected to anything here; the calling form has to do that.
FilaArchivo filaArchivo(QWidget* parent, QGridLayout* grid, int fila, const QString& titulo,
                        const QString& nombre, const QString& hint)
{
    FilaArchivo r;
    auto* etiqueta = new QLabel(titulo, parent);
    r.carpeta = new QLabel(parent);
    r.carpeta->setObjectName(QStringLiteral("LblDire") + nombre);
    r.carpeta->setFrameShape(QFrame::StyledPanel);
    r.carpeta->setFrameShadow(QFrame::Sunken);
    r.carpeta->setMinimumWidth(280);
    r.carpeta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    r.boton = new QToolButton(parent);
    r.boton->setObjectName(QStringLiteral("SpbDire") + nombre);
    r.boton->setText(QStringLiteral("..."));
    r.boton->setToolTip(hint);
    r.archivo = new QLineEdit(parent);
    r.archivo->setObjectName(QStringLiteral("EdtFile") + nombre);
    r.archivo->setMinimumWidth(230);
    etiqueta->setBuddy(r.archivo);
    grid->addWidget(etiqueta, fila, 0);
    grid->addWidget(r.carpeta, fila, 1);
    grid->addWidget(r.boton, fila, 2);
    grid->addWidget(r.archivo, fila, 3);
    // The stretch belongs to the whole grid, so a second row sets the same values again without
    // effect. Spare width is shared 3 to 2 between the folder and the file name.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    return r;
}

FilasDefinicion filasDefinicion(QWidget* parent, QGridLayout* grid, const QString& tituloNombre,
                                const QString& tituloDatos, const QString& tituloPlantilla)
{
    FilasDefinicion r;
    auto* etiqueta = new QLabel(tituloNombre, parent);
    r.nombre = new QLineEdit(parent);
    r.nombre->setObjectName(QStringLiteral("EdtNomRepo"));
    r.nombre->setMaxLength(kLargoNombre);
    etiqueta->setBuddy(r.nombre);
    grid->addWidget(etiqueta, 0, 0);
    // The name spans columns 1 to 3, which lines it up with the folder, button and file columns of
    // the two rows below.
    grid->addWidget(r.nombre, 0, 1, 1, 3);
    r.datos = filaArchivo(parent, grid, 1, tituloDatos, QStringLiteral("Datos"),
                          QStringLiteral("Carpeta del Archivo de Datos"));
    r.plantilla = filaArchivo(parent, grid, 2, tituloPlantilla, QStringLiteral("Plantilla"),
                              QStringLiteral("Carpeta del Archivo Plantilla"));
    return r;
}

bool elegirCarpeta(QWidget* parent, QLabel* carpeta)
{
    QFileDialog dlg(parent, QStringLiteral("Seleccione la Carpeta"));
    dlg.setObjectName(QStringLiteral("DlgCarpeta"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setFileMode(QFileDialog::Directory);
    platform::prepararDialogoArchivos(dlg, QStringLiteral("combinacion"));
    const QString actual = carpeta->text().trimmed();
    // A folder that has since been removed or renamed is ignored, and the dialog then keeps the
    // directory prepararDialogoArchivos() left it with.
    if (!actual.isEmpty() && QDir(actual).exists())
        dlg.setDirectory(actual);
    // The empty check has to come before constFirst(), which must not be called on an empty list.
    // Either way out leaves the label as it was.
    if (platform::MessageService::execModal(dlg) != QDialog::Accepted ||
        dlg.selectedFiles().isEmpty())
        return false;
    QString elegida = dlg.selectedFiles().constFirst();
    platform::recordarCarpeta(QStringLiteral("combinacion"), elegida);
    // The label's text is joined directly to a file name, so it must end in a slash. The root
    // folder "/" already does and is not doubled.
    if (!elegida.endsWith(QLatin1Char('/')))
        elegida += QLatin1Char('/');
    carpeta->setText(elegida);
    return true;
}

void moverCampo(controls::TQsListCodigo* from, int index, controls::TQsListCodigo* to)
{
    // An item and its code are tied only by having the same index, so both are taken at that index
    // and both are appended at the other end. With a null destination the field simply disappears
    // from the source list.
    QListWidgetItem* item = from->takeItem(index);
    const QString codigo = from->Codigos().takeAt(index);
    if (to)
        to->addItem(item->text());
    // takeItem() hands ownership to the caller, and the destination received a new item made from
    // the text, so the old one has to be deleted here.
    delete item;
    if (to)
        to->Codigos().append(codigo);
}

void moverCampos(controls::TQsListCodigo* from, controls::TQsListCodigo* to, bool todos,
                 bool devolviendo)
{
    auto destino = [&](int i) -> controls::TQsListCodigo* {
        if (!devolviendo)
            return to;
        // The code is read while the item is still in the list; moverCampo() removes it only after
        // the destination has been chosen.
        const QString c = from->Codigos().value(i).trimmed();
        const bool propio = c.compare(QLatin1String("DtfNmbEmpleado"), Qt::CaseInsensitive) == 0 ||
                            c.compare(QLatin1String("DtfApeEmpleado"), Qt::CaseInsensitive) == 0 ||
                            c.startsWith(QLatin1Char('&'));
        return propio ? nullptr : to;
    };
    // From the top; the index stays where it is after a move, the next item having taken it.
    int i = 0;
    while (i < from->count()) {
        if (todos || from->item(i)->isSelected())
            moverCampo(from, i, destino(i));
        else
            ++i;
    }
}

void prepararDefiniciones(data::PClientDataSet& ds, data::PDCOMConnection* conexion)
{
    ds.setRemoteServer(conexion);
    ds.setProviderName(QStringLiteral("DtsPCWord"));
    ds.setPMainTable(QStringLiteral("GN_CWORD"));
    ds.setCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
    // The lists show the definitions by number, whatever order the database answers in.
    ds.setIndexFieldNames(QStringLiteral("RMT_CWOR"));
    // The parameter is added only when the dataset does not have it yet, so preparing the same
    // dataset twice does not duplicate it.
    if (!ds.params().find(QStringLiteral("FORCWOR")))
        ds.params().add(QStringLiteral("FORCWOR"), transport::FieldType::String);
}

void abrirDefiniciones(data::PClientDataSet& ds, const QString& programa)
{
    // The dataset is closed first so that open() runs the query again with the new program instead
    // of keeping the previous program's rows.
    ds.close();
    ds.paramByName(QStringLiteral("FORCWOR"))->setValue(programa);
    ds.open();
}

bool ubicarDefinicion(data::PClientDataSet& ds, int numero)
{
    return ds.active() && ds.locate(QStringLiteral("RMT_CWOR"), numero);
}

QString tituloFormas()
{
    return QStringLiteral("Orvane - ") + platform::Application::instance().title();
}

} // namespace orv::reports::merge
