/*
 * Shows a prepared report one page at a time, with zoom, text search, printing and PDF export. The
 * constructor takes over the pages and builds the controls; from then on, changes of page, zoom or
 * search text end in mostrar, which redraws the image and updates the buttons from m_page, m_zoom
 * and m_buscado. Pages count from 0 in m_page and from 1 in the spin box. A report without pages
 * is accepted and shows a message instead of an image.
 */
#include "reports/TfrxPreviewWindow.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"
#include "reports/ReportOutput.h"
#include "reports/engine/PageRenderer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::reports {

namespace {

QToolButton* boton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TfrxPreviewWindow::TfrxPreviewWindow(engine::PreparedReport pages, engine::PdfOptions pdf,
                                     QWidget* parent)
    : QDialog(parent), m_pages(std::move(pages)), m_pdf(std::move(pdf))
{
    setObjectName(QStringLiteral("frxPreviewForm"));
    // Only the system menu: the preview is a window of the application, not a free dialog.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(platform::Application::instance().title());
    // A letter page at full width where the screen allows it; on a smaller screen the window
    // keeps to the room the screen has (less its panels and the window manager's frame) so that
    // the buttons and the page's lower edge stay reachable. It opens centred on the screen:
    // centred over a window near the top, as tall a window would put its title bar above it.
    QSize tamano(900, 1000);
    if (const QScreen* pantalla = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect zona = pantalla->availableGeometry();
        const QMargins marco(4, 30, 4, 4); // room for a title bar, before the frame is known
        // On a free area of 1366 by 728 the margins leave 1358 by 694, so the window becomes 900
        // by 694.
        tamano = tamano.boundedTo(zona.size().shrunkBy(marco));
        QRect conMarco(QPoint(0, 0), tamano.grownBy(marco));
        conMarco.moveCenter(zona.center());
        // setGeometry takes the area inside the frame, so the margins added for centring are taken
        // off again.
        setGeometry(conMarco - marco);
    } else {
        resize(tamano);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("PnlBotones"));
    auto* lb = new QHBoxLayout(barra);
    lb->setContentsMargins(4, 2, 4, 2);
    BtnImprimir = boton(barra, "BtnImprimir", QStringLiteral("Imprimir"),
                        QStringLiteral("Imprimir (Ctrl+P)"));
    BtnPdf = boton(barra, "BtnPdf", QStringLiteral("PDF"), QStringLiteral("Exportar a PDF"));
    BtnPagina = boton(barra, "BtnPagina", QString::fromUtf8("Página"),
                      QString::fromUtf8("Configurar página"));
    BtnAlejar = boton(barra, "BtnAlejar", QStringLiteral("-"), QStringLiteral("Alejar"));
    CmbZoom = new QComboBox(barra);
    CmbZoom->setObjectName(QStringLiteral("CmbZoom"));
    // Each entry carries its zoom factor as data. The two entries that depend on the window's size
    // carry negative markers, -1 for the width and -2 for the whole page, which the activated
    // handler resolves.
    for (int z : {50, 75, 100, 125, 150, 200})
        CmbZoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    CmbZoom->addItem(QStringLiteral("Ancho de página"), -1.0);
    CmbZoom->addItem(QString::fromUtf8("Página completa"), -2.0);
    BtnAcercar = boton(barra, "BtnAcercar", QStringLiteral("+"), QStringLiteral("Acercar"));
    BtnPrimera =
        boton(barra, "BtnPrimera", QStringLiteral("|<"), QString::fromUtf8("Primera página"));
    BtnAnterior =
        boton(barra, "BtnAnterior", QStringLiteral("<"), QString::fromUtf8("Página anterior"));
    SpnPagina = new QSpinBox(barra);
    SpnPagina->setObjectName(QStringLiteral("SpnPagina"));
    // The upper limit is at least 1, which keeps the range valid for a report without pages.
    SpnPagina->setRange(1, std::max<int>(1, int(m_pages.pages.size())));
    LblPagina = new QLabel(QStringLiteral("de %1").arg(m_pages.pages.size()), barra);
    LblPagina->setObjectName(QStringLiteral("LblPagina"));
    BtnSiguiente =
        boton(barra, "BtnSiguiente", QStringLiteral(">"), QString::fromUtf8("Página siguiente"));
    BtnUltima = boton(barra, "BtnUltima", QStringLiteral(">|"), QString::fromUtf8("Última página"));
    EdtBuscar = new QLineEdit(barra);
    EdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
    EdtBuscar->setPlaceholderText(QStringLiteral("Buscar"));
    EdtBuscar->setClearButtonEnabled(true);
    BtnCerrar = boton(barra, "BtnCerrar", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             BtnImprimir, BtnPdf, BtnPagina, BtnAlejar, CmbZoom, BtnAcercar, BtnPrimera,
             BtnAnterior, SpnPagina, LblPagina, BtnSiguiente, BtnUltima})
        lb->addWidget(w);
    lb->addStretch(1);
    lb->addWidget(EdtBuscar);
    lb->addWidget(BtnCerrar);
    layout->addWidget(barra);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    ImgPagina = new QLabel;
    ImgPagina->setObjectName(QStringLiteral("ImgPagina"));
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    m_scroll->setWidget(ImgPagina);
    layout->addWidget(m_scroll, 1);
    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblEstado->setWordWrap(true);
    // Messages from the preparation take precedence over the notice that it was stopped.
    if (!m_pages.messages.isEmpty())
        LblEstado->setText(m_pages.messages.join(QLatin1Char('\n')));
    else if (m_pages.cancelled)
        LblEstado->setText(QString::fromUtf8("La preparación del reporte se detuvo."));
    layout->addWidget(LblEstado);

    // Index 2 is the 100% entry. The activated signal comes only from a choice by the user, so
    // this line does not trigger a zoom.
    CmbZoom->setCurrentIndex(2);
    // Wraps an action so that it runs through the application's guard; printing, for one, raises
    // an exception when the printer cannot print.
    auto guard = [](auto f) { return [f] { platform::Application::instance().guard(f); }; };
    connect(BtnImprimir, &QToolButton::clicked, this, guard([this] { imprimir(); }));
    connect(BtnPdf, &QToolButton::clicked, this, guard([this] { exportarConDialogo(); }));
    connect(BtnPagina, &QToolButton::clicked, this, guard([this] { prepararPagina(this); }));
    connect(BtnAcercar, &QToolButton::clicked, this, [this] { setZoom(m_zoom * 1.25); });
    connect(BtnAlejar, &QToolButton::clicked, this, [this] { setZoom(m_zoom / 1.25); });
    connect(CmbZoom, &QComboBox::activated, this, [this](int i) {
        const double z = CmbZoom->itemData(i).toDouble();
        // Fitting needs a page to measure, so without pages the two fit entries fall back to 100%.
        if (z > 0 || m_pages.pages.empty()) {
            setZoom(z > 0 ? z : 1.0);
            return;
        }
        const QSizeF page = m_pages.pages[size_t(m_page)].size;
        const QSize view = m_scroll->viewport()->size();
        // The 20 pixels keep the page clear of the viewport's edges. A page of 816 by 1056 in a
        // view of 900 by 800 gives 880 / 816 = 1.08 for the full width and 780 / 1056 = 0.74 for
        // the whole page, where the smaller ratio is used.
        const double ancho = (view.width() - 20) / page.width();
        setZoom(z == -1.0 ? ancho : std::min(ancho, (view.height() - 20) / page.height()));
    });
    connect(BtnPrimera, &QToolButton::clicked, this, [this] { setCurrentPage(0); });
    // The step buttons pass the neighbouring number unchecked; setCurrentPage brings it into
    // range.
    connect(BtnAnterior, &QToolButton::clicked, this, [this] { setCurrentPage(m_page - 1); });
    connect(BtnSiguiente, &QToolButton::clicked, this, [this] { setCurrentPage(m_page + 1); });
    connect(BtnUltima, &QToolButton::clicked, this,
            [this] { setCurrentPage(int(m_pages.pages.size()) - 1); });
    connect(SpnPagina, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    connect(EdtBuscar, &QLineEdit::returnPressed, this, [this] {
        if (!find(EdtBuscar->text()))
            LblEstado->setText(QStringLiteral("No se encontró \"%1\".").arg(EdtBuscar->text()));
    });
    connect(BtnCerrar, &QToolButton::clicked, this, &QDialog::close);
    mostrar();
}

TfrxPreviewWindow::~TfrxPreviewWindow() = default;

void TfrxPreviewWindow::setCurrentPage(int page)
{
    const int count = int(m_pages.pages.size());
    if (count == 0)
        return;
    // Callers may pass -1 or the page count, as the Page Up and Page Down keys do at either end.
    page = std::clamp(page, 0, count - 1);
    // Nothing is redrawn when the page, the spin box and the image already agree, for example on
    // Page Down at the last page. The pixmap test lets the first drawing through.
    if (page == m_page && SpnPagina->value() == page + 1 && !ImgPagina->pixmap().isNull())
        return;
    m_page = page;
    mostrar();
}

void TfrxPreviewWindow::setZoom(double zoom)
{
    // The limits bound the size of the rendered image: at zoom 8 and a device ratio of 1 the page
    // is drawn at 768 dpi.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    mostrar();
}

void TfrxPreviewWindow::mostrar()
{
    const int count = int(m_pages.pages.size());
    BtnPrimera->setEnabled(m_page > 0);
    BtnAnterior->setEnabled(m_page > 0);
    // With no pages this compares 1 with 0, so the forward buttons are off as well.
    BtnSiguiente->setEnabled(m_page + 1 < count);
    BtnUltima->setEnabled(m_page + 1 < count);
    BtnImprimir->setEnabled(count > 0);
    BtnPdf->setEnabled(count > 0);
    {
        // Without the blocker, setValue would emit valueChanged and enter setCurrentPage again in
        // the middle of this redraw.
        const QSignalBlocker block(SpnPagina);
        SpnPagina->setValue(m_page + 1);
    }
    if (count == 0) {
        ImgPagina->setText(QStringLiteral("El reporte no tiene páginas."));
        ImgPagina->adjustSize();
        // There is no page 0 to index in an empty report, so the method must stop here.
        return;
    }
    const engine::PreparedPage& page = m_pages.pages[size_t(m_page)];
    const double dpr = devicePixelRatioF();
    // The image is rendered in physical pixels to stay sharp on dense screens: zoom 1.5 at a
    // device ratio of 2 gives 288 dpi.
    QImage image = engine::pageImage(page, 96.0 * m_zoom * dpr);
    if (!m_buscado.isEmpty()) {
        QPainter p(&image);
        // The rectangles found are in page units, so the painter gets the same scale as the image.
        // The translucent yellow leaves the text below it readable.
        p.scale(m_zoom * dpr, m_zoom * dpr);
        for (const QRectF& r : engine::findOnPage(page, m_buscado))
            p.fillRect(r, QColor(255, 255, 0, 90));
    }
    // The ratio is set only after painting; set earlier, the painter would apply it on top of the
    // scale above. It makes the label show the image at its logical size.
    image.setDevicePixelRatio(dpr);
    ImgPagina->setPixmap(QPixmap::fromImage(image));
    ImgPagina->adjustSize();
}

bool TfrxPreviewWindow::find(const QString& text)
{
    // The text is stored before the search, so even a failed search or an empty text redraws the
    // page without the highlights of the previous one.
    m_buscado = text;
    const int count = int(m_pages.pages.size());
    if (text.isEmpty() || count == 0) {
        mostrar();
        return false;
    }
    // From the page after the current one when this text was already found here.
    for (int k = 1; k <= count; ++k) {
        // The search wraps round and tries the current page last: with five pages and m_page 3 the
        // order is 4, 0, 1, 2, 3. A text found only on the current page therefore still counts as
        // found.
        const int i = (m_page + k) % count;
        if (!engine::findOnPage(m_pages.pages[size_t(i)], text).isEmpty()) {
            m_page = i;
            mostrar();
            return true;
        }
    }
    mostrar();
    return false;
}

bool TfrxPreviewWindow::exportarPdf(const QString& fileName)
{
    // Exports the pages already prepared, so the file matches what is on display and the report is
    // not run again.
    return engine::exportPdf(m_pages, fileName, m_pdf);
}

void TfrxPreviewWindow::exportarConDialogo()
{
    QFileDialog dialog(this, QStringLiteral("Exportar a PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Archivos PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    platform::prepararDialogoArchivos(dialog, QStringLiteral("pdf"));
    dialog.selectFile(m_pdf.title.isEmpty() ? QStringLiteral("reporte.pdf")
                                            : m_pdf.title + QStringLiteral(".pdf"));
    if (platform::MessageService::execModal(dialog) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return;
    // The folder is stored under the same "pdf" key that prepared the dialog, and before the
    // export, so it is remembered whatever the export's result.
    platform::recordarCarpeta(QStringLiteral("pdf"), dialog.selectedFiles().constFirst());
    exportarPdf(dialog.selectedFiles().constFirst());
}

void TfrxPreviewWindow::imprimir()
{
    // The printer is the one shared by the whole session, so what the user set through BtnPagina
    // applies here.
    imprimirPaginas(m_pages, impresoraAplicacion(), m_pdf.title);
}

void TfrxPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        EdtBuscar->setFocus();
        EdtBuscar->selectAll();
    } else if (event->key() == Qt::Key_F3) {
        // Searching starts after the current page, so repeated F3 moves from one matching page to
        // the next.
        find(EdtBuscar->text());
    } else if (event->matches(QKeySequence::Print)) {
        // The key bypasses the button's guarded connection, so the guard is applied here again.
        platform::Application::instance().guard([this] { imprimir(); });
    } else if (event->key() == Qt::Key_PageDown) {
        setCurrentPage(m_page + 1);
    } else if (event->key() == Qt::Key_PageUp) {
        setCurrentPage(m_page - 1);
    } else if (event->key() == Qt::Key_Home && event->modifiers() & Qt::ControlModifier) {
        setCurrentPage(0);
    } else if (event->key() == Qt::Key_End && event->modifiers() & Qt::ControlModifier) {
        setCurrentPage(int(m_pages.pages.size()) - 1);
    } else {
        // Other keys must reach QDialog, which among other things closes the window on Escape.
        QDialog::keyPressEvent(event);
    }
}

} // namespace orv::reports
