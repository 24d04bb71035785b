/*
 * Builds a modal about box whose labels start empty and are filled each time it is shown.
 * PGn_Acercade() keeps the caller's texts in the F members, and showEvent() runs mostrarDatos(),
 * which copies them to the labels beside fresh memory, disk and operating-system figures. The
 * caller therefore hands its texts over before showing the form; texts given to a form already on
 * screen wait for the next mostrarDatos(). The static text functions do the formatting and touch
 * no member.
 */
#include "dialogs/TFrmGnAcerc.h"

#include "dialogs/BotonCerrar.h"
#include "platform/HostInfo.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::dialogs {

namespace {

// "1234567" -> "1,234,567", whatever the desktop's language: the box shows the figures the
// same way on every workstation.
QString conMiles(qint64 n)
{
    // The sign is set aside so that the loop counts digits only and cannot put a comma right after
    // a minus.
    const bool negativo = n < 0;
    QString digitos = QString::number(negativo ? -n : n);
    // Works from right to left, so an insertion does not shift the positions still to be visited.
    // "1234567" gets a comma at 4 and then at 1; with "123456" the second position would be 0 and
    // the loop ends, which avoids a leading comma.
    for (qsizetype i = digitos.size() - 3; i > 0; i -= 3)
        digitos.insert(i, QLatin1Char(','));
    return negativo ? QStringLiteral("-") + digitos : digitos;
}

// Makes an empty label that its parent owns. The text can be selected with the mouse, so the user
// can copy a version or a path out of the box.
QLabel* valor(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TFrmGnAcerc::TFrmGnAcerc(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmGnAcerc"));
    setWindowTitle(QStringLiteral("Acerca de ORVANE HCM"));
    setModal(true);

    auto* raiz = new QVBoxLayout(this);
    auto* producto = new QLabel(QStringLiteral("<b>ORVANE HCM</b>"), this);
    producto->setObjectName(QStringLiteral("LblProducto"));
    QFont grande = producto->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.6);
    producto->setFont(grande);
    raiz->addWidget(producto);

    auto* datos = new QFormLayout;
    // Holds the addresses of the label members, so the loop below can create each label and store
    // it in its member. The array nombres runs parallel to this one: a row added or moved here
    // needs the same change there, or labels get each other's object names.
    const std::pair<QLabel**, const char*> filas[] = {
        {&LblTitulo, "Título:"},
        {&LblArchivo, "Nombre del Archivo:"},
        {&LblFechaCliente, "Fecha Archivo Cliente:"},
        {&LblFechaServidor, "Fecha Archivo Servidor:"},
        {&LblVersionCliente, "Versión Cliente:"},
        {&LblVersionServidor, "Versión Servidor:"}};
    static const char* const nombres[] = {"LblTitulo",         "LblArchivo",
                                          "LblFechaCliente",   "LblFechaServidor",
                                          "LblVersionCliente", "LblVersionServidor"};
    for (size_t i = 0; i < std::size(filas); ++i) {
        *filas[i].first = valor(this, nombres[i]);
        // The captions are narrow literals with accented letters, hence fromUtf8; the object names
        // are plain ASCII and can go through fromLatin1.
        datos->addRow(QString::fromUtf8(filas[i].second), *filas[i].first);
    }
    raiz->addLayout(datos);

    auto* memoria = new QGroupBox(QStringLiteral("Memoria:"), this);
    memoria->setObjectName(QStringLiteral("GrbMemoria"));
    auto* layMem = new QFormLayout(memoria);
    LblMemoriaSistema = valor(memoria, "LblMemoriaSistema");
    LblMemoriaUsada = valor(memoria, "LblMemoriaUsada");
    LblLibre = valor(memoria, "LblLibre");
    layMem->addRow(QStringLiteral("Memoria Sistema"), LblMemoriaSistema);
    layMem->addRow(QStringLiteral("Memoria Usada"), LblMemoriaUsada);
    layMem->addRow(QStringLiteral("Libre:"), LblLibre);
    raiz->addWidget(memoria);

    LblSistema = valor(this, "LblSistema");
    raiz->addWidget(LblSistema);
    auto* ubicacion = new QLabel(QStringLiteral("Orvane Software · Bogotá, Colombia"), this);
    ubicacion->setObjectName(QStringLiteral("LblUbicacion"));
    raiz->addWidget(ubicacion);
    auto* legal =
        new QLabel(QStringLiteral("Este programa está protegido por las leyes de derechos de "
                                  "autor. Su reproducción o distribución sin autorización está "
                                  "prohibida."),
                   this);
    legal->setObjectName(QStringLiteral("LblLegal"));
    legal->setWordWrap(true);
    raiz->addWidget(legal);
    LblAviso = valor(this, "LblAviso");
    raiz->addWidget(LblAviso);

    BtnCerrar = detail::botonCerrar(this, raiz);
    setMinimumWidth(440);
}

TFrmGnAcerc::~TFrmGnAcerc() = default;

void TFrmGnAcerc::PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                               const QString& pFechaCliente, const QString& pVersionCliente,
                               const QString& pFechaServidor, const QString& pVersionServidor)
{
    FApplicationName = pApplicationName;
    FFileName = pFileName;
    FFechaCliente = pFechaCliente;
    FVersionCliente = pVersionCliente;
    FFechaServidor = pFechaServidor;
    FVersionServidor = pVersionServidor;
    // The notice needs nothing from the form being shown, so it is written at once, while the six
    // texts wait for mostrarDatos().
    LblAviso->setText(avisoFabricante(QDate::currentDate().year()));
}

// Without a hyphen the index is -1 and the whole title is used. "Nómina - Contratos" gives
// "Contratos", and a title that ends in a hyphen gives an empty text.
QString TFrmGnAcerc::tituloCorto(const QString& titulo)
{
    const qsizetype guion = titulo.lastIndexOf(QLatin1Char('-'));
    return (guion < 0 ? titulo : titulo.mid(guion + 1)).trimmed();
}

// Dividing before the cast keeps the value within the signed range, and a partial kilobyte is
// dropped.
QString TFrmGnAcerc::textoMemoria(quint64 bytes)
{
    return conMiles(qint64(bytes / 1024)) + QStringLiteral(" KB");
}

QString TFrmGnAcerc::textoCarga(int porcentaje)
{
    return QStringLiteral("%1 %").arg(porcentaje);
}

// Rounds to the nearest megabyte by adding half of one before dividing: 1,572,864 bytes (1.5 MB)
// become 2,097,152 and show as 2, while 524,287 bytes show as 0.
QString TFrmGnAcerc::textoLibre(qint64 bytes)
{
    // Unreadable space is -1 bytes: less than one megabyte, shown as 0.
    const qint64 mb = bytes > 0 ? (bytes + 512 * 1024) / (1024 * 1024) : 0;
    return conMiles(mb) + QStringLiteral(" MB libres");
}

QString TFrmGnAcerc::avisoFabricante(int anio)
{
    return QStringLiteral("© %1 Orvane Software. Todos los derechos reservados.").arg(anio);
}

void TFrmGnAcerc::mostrarDatos()
{
    const platform::HostInfo::Memory m = platform::HostInfo::memory();
    LblMemoriaSistema->setText(textoMemoria(m.totalBytes));
    LblMemoriaUsada->setText(textoCarga(m.loadPercent));

    LblTitulo->setText(tituloCorto(FApplicationName));
    // Without a file name from the caller, the running program's own path is shown in lower case.
    LblArchivo->setText(FFileName.isEmpty() ? QApplication::applicationFilePath().toLower()
                                            : FFileName);
    LblFechaCliente->setText(FFechaCliente);
    LblFechaServidor->setText(FFechaServidor);
    LblVersionCliente->setText(FVersionCliente);
    LblVersionServidor->setText(FVersionServidor);

    // Measures the disk of the current working directory, which need not be the one the program
    // was started from.
    const platform::HostInfo::Disk d = platform::HostInfo::disk(QDir::currentPath());
    LblLibre->setText(textoLibre(d.valid ? qint64(d.availableBytes) : -1));
    LblSistema->setText(platform::HostInfo::operatingSystem());
    // Written again here so that a form kept in memory over New Year shows the right year.
    LblAviso->setText(avisoFabricante(QDate::currentDate().year()));
}

// Fills the labels before the base class handles the event. Qt also sends a show event when a
// minimised window is restored, so the figures are read again then.
void TFrmGnAcerc::showEvent(QShowEvent* event)
{
    mostrarDatos();
    QDialog::showEvent(event);
}

} // namespace orv::dialogs
