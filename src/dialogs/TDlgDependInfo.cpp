/*
 * Lists shared libraries by loading each one and asking the dynamic loader where it came from. The
 * constructor builds an in-memory dataset, its source and a read-only grid; the rows arrive with
 * the first show event. MostrarInfoDependencias() passes each name to getLibraryInfo() and appends
 * a row for those that come back with a folder. An empty folder is thus the sign, shared by both
 * methods, that a library did not load.
 */
#include "dialogs/TDlgDependInfo.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "dialogs/BotonCerrar.h"
#include "platform/FormatSettings.h"
#include "platform/LibraryLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <link.h>

namespace orv::dialogs {

using transport::FieldType;

namespace {

// The full path the dynamic loader took the library from (the name may have been found through
// the loader's own search): the library is loaded by now, so RTLD_NOLOAD only finds its handle.
QString rutaCargada(const QString& fileName)
{
    // With RTLD_NOLOAD this answers null unless the library is already in the process. A handle
    // found this way still counts as a reference, so the dlclose() below balances it and does not
    // unload the caller's copy.
    void* h = dlopen(QFile::encodeName(fileName).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h)
        return {};
    QString ruta;
    link_map* mapa = nullptr;
    // decodeName() copies the loader's text, so the path stays valid after the handle is closed.
    // An empty name leaves the path empty and the caller falls back to its own.
    if (dlinfo(h, RTLD_DI_LINKMAP, &mapa) == 0 && mapa && mapa->l_name)
        ruta = QFile::decodeName(mapa->l_name);
    dlclose(h);
    return ruta;
}

// The version of a shared library: the numbers after ".so." of its real file
// ("libfoo.so.1.2.3" gives "1.2.3"); the suite's own libraries, installed unversioned beside the
// host, carry the version of the suite they were built with.
QString versionArchivo(const QString& ruta)
{
    // Follows symbolic links, since "libfoo.so" often points to the numbered file. The result is
    // empty when the file does not exist, and then the name as given is used.
    const QString real = QFileInfo(ruta).canonicalFilePath();
    const QString nombre = QFileInfo(real.isEmpty() ? ruta : real).fileName();
    const qsizetype so = nombre.indexOf(QStringLiteral(".so."));
    // In "libfoo.so.1.2.3" the mark is at 6, and skipping its four characters leaves "1.2.3". A
    // name that ends in ".so" has no such mark and takes the suite's version.
    if (so >= 0)
        return nombre.mid(so + 4);
    return QStringLiteral(ORV_SUITE_VERSION);
}

} // namespace

TDlgDependInfo::TDlgDependInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgDependInfo"));
    setWindowTitle(QStringLiteral("Librerías Vinculadas"));
    setModal(true);
    resize(620, 320);

    cdsMain = new data::ClientDataSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    // One table feeds both the dataset's fields and the grid's columns, so names and labels cannot
    // drift apart. `tamano` is the field's size, `ancho` the column's width.
    struct Campo
    {
        const char* nombre;
        const char* etiqueta;
        int tamano;
        int ancho;
    };
    // The order counts: MostrarInfoDependencias() appends its values by position, so a new field
    // here needs its value in the same place there.
    static const Campo campos[] = {{"LIB_NOMB", "Nombre", 255, 140},
                                   {"LIB_FILE", "Ruta", 1024, 205},
                                   {"LIB_VERS", "Versión", 80, 78},
                                   {"LIB_FECH", "Fecha", 80, 147}};
    for (const Campo& c : campos)
        cdsMain->addField(QString::fromLatin1(c.nombre), FieldType::String, c.tamano)
            ->setDisplayLabel(QString::fromUtf8(c.etiqueta));
    cdsMain->createDataSet();
    // The rows only describe this workstation, so they are kept out of the change log.
    cdsMain->setLogChanges(false);
    dtsMain = new data::DataSource(this);
    dtsMain->setDataSet(cdsMain);
    dtsMain->setAutoEdit(false);

    DbgLibrerias = new controls::TOrvaneDBgrid(this);
    DbgLibrerias->setObjectName(QStringLiteral("DbgLibrerias"));
    for (const Campo& c : campos)
        DbgLibrerias->columns()
            .add(QString::fromLatin1(c.nombre))
            .setTitle(QString::fromUtf8(c.etiqueta))
            .setWidth(c.ancho)
            .setReadOnly(true);
    DbgLibrerias->setDataSource(dtsMain);
    DbgLibrerias->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(DbgLibrerias, 1);
    BtnCerrar = detail::botonCerrar(this, raiz);
}

// The dataset, the source and the grid are children, deleted by the base class after this body.
// Detaching the grid first keeps it from reaching a source that went before it.
TDlgDependInfo::~TDlgDependInfo()
{
    DbgLibrerias->setDataSource(nullptr);
}

const QStringList& TDlgDependInfo::bibliotecasSuite()
{
    // The libraries every screen of the suite runs on, then the companion libraries loaded by
    // name. A library added to the suite is added here.
    static const QStringList l{
        QStringLiteral("liborv_platform.so"),  QStringLiteral("liborv_platform_ui.so"),
        QStringLiteral("liborv_transport.so"), QStringLiteral("liborv_data.so"),
        QStringLiteral("liborv_session.so"),   QStringLiteral("liborv_controls.so"),
        QStringLiteral("liborv_dialogs.so"),   QStringLiteral("liborv_query.so"),
        QStringLiteral("liborv_audit.so"),     QStringLiteral("liborv_notes.so"),
        QStringLiteral("liborv_mail.so"),      QStringLiteral("liborv_update.so"),
        QStringLiteral("liborv_export.so"),    QStringLiteral("liborv_report_engine.so"),
        QStringLiteral("liborv_reports.so"),   QStringLiteral("liborv_forms.so"),
        QStringLiteral("liborv_screens.so"),   QStringLiteral("libQOpError.so"),
        QStringLiteral("libQOpParams.so"),     QStringLiteral("libQOprGrafica.so")};
    return l;
}

TLibraryInfo TDlgDependInfo::getLibraryInfo(const QString& fileName)
{
    TLibraryInfo info;
    // `lib` must stay in scope until the path is read: rutaCargada() finds only libraries that are
    // still loaded.
    platform::Library lib = platform::LibraryLoader::load(fileName);
    if (!lib.isLoaded())
        return info;
    info.nombre = fileName;
    QString ruta = rutaCargada(lib.fileName());
    if (ruta.isEmpty())
        ruta = lib.fileName();
    const QFileInfo archivo(ruta);
    info.carpeta = archivo.absolutePath();
    info.version = versionArchivo(ruta);
    // The date stays empty when the path does not lead to a file; the row is listed all the same.
    if (archivo.exists())
        info.fecha = platform::formatDateTime(archivo.lastModified());
    return info; // `lib` releases the library as it goes
}

void TDlgDependInfo::MostrarInfoDependencias()
{
    MostrarInfoDependencias(bibliotecasSuite());
}

void TDlgDependInfo::MostrarInfoDependencias(const QStringList& bibliotecas)
{
    // Emptying first makes a second call replace the list instead of adding to it.
    cdsMain->emptyDataSet();
    for (const QString& nombre : bibliotecas) {
        const TLibraryInfo info = getLibraryInfo(nombre);
        if (info.carpeta.trimmed().isEmpty())
            continue;
        // Drops an edit or insert left open, so that each append starts from the browse state.
        if (cdsMain->state() != data::DataSetState::Browse)
            cdsMain->cancel();
        cdsMain->appendRecord({info.nombre, info.carpeta, info.version, info.fecha});
    }
    // Appending leaves the cursor on the last row; go back to the top of the list.
    cdsMain->first();
}

void TDlgDependInfo::showEvent(QShowEvent* event)
{
    // Fills the list once; showing the dialog again keeps its rows. The flag is set before the
    // work, so a fill that raises is not repeated at the next show.
    if (!m_mostrado) {
        m_mostrado = true;
        MostrarInfoDependencias();
    }
    QDialog::showEvent(event);
}

} // namespace orv::dialogs
