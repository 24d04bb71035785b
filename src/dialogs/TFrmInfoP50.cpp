/*
 * Follows a process item by item on a form that the caller drives from the user-interface thread.
 * Inicializar() sets the total and shows the form, NombreItemActual() opens an item,
 * ItemActualTerminado() closes it and moves the gauge and its colour, and Finalizar() marks the
 * end. The counters change at every item, but the widgets follow only when tocaRefrescar() lets
 * refrescar() run. refrescar() also runs the event queue, through which a click reaches detener()
 * and clears FContinuarProceso, so the caller has to test that flag between items.
 */
#include "dialogs/TFrmInfoP50.h"

#include "platform/Application.h"

#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::dialogs {

namespace {

QLabel* valor(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TFrmInfoP50::TFrmInfoP50(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInfoP50"));
    setWindowTitle(QStringLiteral("Información del Proceso"));
    // Asks for a title bar without a close button, since the form is meant to stay up while the
    // process runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // No modal loop (the caller keeps working), yet nothing else can be reached meanwhile: the
    // rows being written cannot be changed under the process.
    setWindowModality(Qt::ApplicationModal);

    auto* raiz = new QVBoxLayout(this);
    LblItemActual = valor(this, "LblItemActual");
    QFont negrita = LblItemActual->font();
    negrita.setBold(true);
    LblItemActual->setFont(negrita);
    LblNumItem = valor(this, "LblNumItem");
    LblNumItem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* fila = new QHBoxLayout;
    fila->addWidget(LblItemActual, 1);
    fila->addWidget(LblNumItem);
    raiz->addLayout(fila);

    PrgGauge = new QProgressBar(this);
    PrgGauge->setObjectName(QStringLiteral("PrgGauge"));
    PrgGauge->setTextVisible(true);
    raiz->addWidget(PrgGauge);

    GrbEstadisticas = new QGroupBox(QStringLiteral(" Estadísticas "), this);
    GrbEstadisticas->setObjectName(QStringLiteral("GrbEstadisticas"));
    auto* layGrupo = new QVBoxLayout(GrbEstadisticas);
    PnlDetalles = new QWidget(GrbEstadisticas);
    PnlDetalles->setObjectName(QStringLiteral("PnlDetalles"));
    auto* form = new QFormLayout(PnlDetalles);
    form->setContentsMargins(0, 0, 0, 0);
    LblMensaje = valor(PnlDetalles, "LblMensaje");
    LblUltimoError = valor(PnlDetalles, "LblUltimoError");
    LblNumErrores = valor(PnlDetalles, "LblNumErrores");
    LblUltimoTiempo = valor(PnlDetalles, "LblUltimoTiempo");
    LblTiempo = valor(PnlDetalles, "LblTiempo");
    form->addRow(QStringLiteral("Mensaje del Proceso:"), LblMensaje);
    form->addRow(QStringLiteral("Ultimo Error:"), LblUltimoError);
    form->addRow(QStringLiteral("Número de errores producidos:"), LblNumErrores);
    form->addRow(QStringLiteral("Ultimo tiempo Registrado:"), LblUltimoTiempo);
    form->addRow(QStringLiteral("Tiempo Transcurrido:"), LblTiempo);
    layGrupo->addWidget(PnlDetalles);
    // The panel and its group box start hidden together, and alternarDetalles() keeps them in
    // step.
    PnlDetalles->hide();
    GrbEstadisticas->hide();
    raiz->addWidget(GrbEstadisticas);

    auto* botones = new QHBoxLayout;
    BtnDetalles = new QPushButton(QStringLiteral("&Ver Detalles"), this);
    BtnDetalles->setObjectName(QStringLiteral("BtnDetalles"));
    BtnDetener = new QPushButton(QStringLiteral("Detener Proceso"), this);
    BtnDetener->setObjectName(QStringLiteral("BtnDetener"));
    BtnSalir = new QPushButton(QStringLiteral("&Salir"), this);
    BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of them and
    // stop the process by accident.
    for (QPushButton* b : {BtnDetalles, BtnDetener, BtnSalir})
        b->setAutoDefault(false);
    botones->addWidget(BtnDetalles);
    botones->addStretch(1);
    botones->addWidget(BtnDetener);
    botones->addWidget(BtnSalir);
    raiz->addLayout(botones);
    // Ties the form's size to its layout, so it grows and shrinks with the details panel. The user
    // cannot resize it, which is why the gauge's minimum width below sets how wide it is.
    raiz->setSizeConstraint(QLayout::SetFixedSize);
    PrgGauge->setMinimumWidth(420);

    connect(BtnDetener, &QPushButton::clicked, this, &TFrmInfoP50::detener);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
    connect(BtnDetalles, &QPushButton::clicked, this, &TFrmInfoP50::alternarDetalles);
    // Has to come last, as it writes to the widgets created above. It also shows the form and runs
    // the event queue, so constructing the form already puts it on screen.
    Inicializar(0, true);
}

TFrmInfoP50::~TFrmInfoP50() = default;

// Minutes are not wrapped into hours, and the milliseconds are padded to two digits but may take
// three: 3,725,042 ms gives "62m:05s:42ms" and 250 ms gives "00m:00s:250ms".
QString TFrmInfoP50::textoDuracionItem(qint64 ms)
{
    const qint64 minutos = ms / 60000;
    const qint64 segundos = (ms / 1000) % 60;
    const qint64 milis = ms % 1000;
    return QStringLiteral("%1m:%2s:%3ms")
        .arg(minutos, 2, 10, QLatin1Char('0'))
        .arg(segundos, 2, 10, QLatin1Char('0'))
        .arg(milis, 2, 10, QLatin1Char('0'));
}

// Hours are neither padded nor wrapped at a day: 3,725,000 ms is 3,725 s and gives "1h:02m:05s".
QString TFrmInfoP50::textoTranscurrido(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1h:%2m:%3s")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Starts a run of items. With pResetAll false it begins a further stage of the same process: the
// error count, the last error, the overall clock and a stop already requested are all kept, so
// FContinuarProceso stays false after a stop.
void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll)
{
    m_textoItem.clear();
    LblItemActual->clear();
    m_cantidad = std::max(0, pCantidadDeRegistros);
    m_item = 0;
    m_avance = 0;
    actualizarNumero();
    if (pResetAll) {
        m_errores = 0;
        LblNumErrores->setText(QStringLiteral("0"));
        LblUltimoError->clear();
        m_ultimoItemMs = -1;
        LblUltimoTiempo->setText(QStringLiteral("00m:00s:00ms"));
        LblTiempo->setText(QStringLiteral("0h:00m:00s"));
        BtnSalir->setEnabled(false);
        BtnDetener->setEnabled(true);
        m_iniciado = false;
        m_detenido = false;
        FContinuarProceso = true;
    }
    LblMensaje->clear();
    // The maximum is at least 1 because Qt draws a progress bar with the range 0 to 0 as a busy
    // indicator.
    PrgGauge->setRange(0, std::max(1, m_cantidad));
    PrgGauge->setValue(0);
    m_rojo = 0;
    m_verde = 255;
    m_azul = 0;
    // The red part grows over the first half of the items and the green part shrinks over the
    // second half. With a single item half the count is 0.5, so one step is the whole range;
    // with none there are no steps at all.
    m_paso = m_cantidad > 0 ? 255.0 / (m_cantidad / 2.0) : 255.0;
    pintarBarra();
    // Forgets the last refresh, so the first update after this call is not held back by the
    // interval.
    m_refresco.invalidate();
    if (!isVisible())
        show();
    // Lets the form paint before the caller starts working, as no modal loop does it.
    platform::Application::processMessages();
}

void TFrmInfoP50::actualizarNumero()
{
    LblNumItem->setText(QString::number(m_item) + QStringLiteral(" de ") +
                        QString::number(m_cantidad));
}

bool TFrmInfoP50::tocaRefrescar(bool forzar)
{
    // Over many quick items the screen is brought up to date a few dozen times a second:
    // repainting and running the event queue for every item would cost far more than the
    // items themselves. The first and the last item are always shown.
    if (!forzar && m_refresco.isValid() && m_refresco.elapsed() < kRefrescoMs)
        return false;
    // Restarted only when a refresh is granted. Restarting on refused calls too would push the
    // moment back at every item, and items less than 40 ms apart would hold up the screen until
    // the last one.
    m_refresco.start();
    return true;
}

void TFrmInfoP50::refrescar()
{
    // After a stop the label keeps the text that detener() put there, although items may still be
    // opened until the caller looks at the flag.
    if (!m_detenido)
        LblItemActual->setText(m_textoItem);
    actualizarNumero();
    PrgGauge->setValue(m_avance);
    // The value is -1 until an item has finished, which leaves the zero time from Inicializar() in
    // place.
    if (m_ultimoItemMs >= 0)
        LblUltimoTiempo->setText(textoDuracionItem(m_ultimoItemMs));
    if (m_iniciado)
        LblTiempo->setText(textoTranscurrido(m_inicio.elapsed()));
    pintarBarra();
    // A click on the stop button is handled inside this call, so FContinuarProceso may have
    // changed when it returns.
    platform::Application::processMessages();
}

// Call it once for each item, since every call adds one to the item number. The overall clock
// starts with the first item rather than in Inicializar(), so preparation in between is not
// counted.
void TFrmInfoP50::NombreItemActual(const QString& value)
{
    m_textoItem = value;
    ++m_item;
    m_inicioItem.start();
    if (!m_iniciado) {
        m_inicio.start();
        m_iniciado = true;
    }
    if (tocaRefrescar(m_item == 1 || m_item >= m_cantidad))
        refrescar();
}

void TFrmInfoP50::EmpleadoActual(double numero, const QString& nombre)
{
    NombreItemActual(QLocale::c().toString(numero, 'f', 0) + QStringLiteral("   ") + nombre);
}

void TFrmInfoP50::MensajeDelProceso(const QString& value)
{
    if (!m_detenido)
        LblMensaje->setText(value);
}

// Advances the gauge and shifts its colour by m_paso. With 4 items the step is 127.5: red reaches
// 127.5 and 255 after items 1 and 2 (yellow), then green falls to 127.5 and 0 (red). With 3 items
// the step is 170: red is 170 after the first, is set to 255 at the second while green drops to
// 85, and green is held at 0 at the third.
void TFrmInfoP50::ItemActualTerminado()
{
    if (m_inicioItem.isValid())
        m_ultimoItemMs = m_inicioItem.elapsed();
    const int maximo = PrgGauge->maximum();
    // Capped so that finishing more items than announced leaves the gauge full.
    m_avance = std::min(maximo, m_avance + 1);
    if (m_avance * 2 <= maximo) {
        m_rojo = std::min(255.0, m_rojo + m_paso);
    } else {
        // Past half the bar is yellow-to-red: with an odd or tiny count the red part may not
        // have reached full in the first half (one item would otherwise end black).
        m_rojo = 255;
        m_verde = std::max(0.0, m_verde - m_paso);
    }
    if (tocaRefrescar(m_avance >= maximo))
        refrescar();
}

// An empty text clears the last error without counting one. The message is prefixed with the
// current item's text, so report an error before NombreItemActual() opens the next item.
void TFrmInfoP50::UltimoError(const QString& value)
{
    if (value.isEmpty()) {
        LblUltimoError->clear();
        return;
    }
    LblUltimoError->setText(m_textoItem + QStringLiteral(": ") + value);
    ++m_errores;
    LblNumErrores->setText(QString::number(m_errores));
}

// Leaves the gauge where it stood, so a stopped run ends blue but only partly filled. The closing
// text is set directly on the label because refrescar() does not touch it after a stop.
void TFrmInfoP50::Finalizar()
{
    m_rojo = 0;
    m_verde = 0;
    m_azul = 255;
    refrescar();
    m_textoItem = QStringLiteral("PROCESO TERMINADO");
    LblItemActual->setText(m_textoItem);
    BtnSalir->setEnabled(true);
    BtnDetener->setEnabled(false);
    platform::Application::processMessages();
}

QColor TFrmInfoP50::colorBarra() const
{
    return QColor(int(m_rojo), int(m_verde), m_azul);
}

void TFrmInfoP50::pintarBarra()
{
    // Compared as whole colour units: with 10,000 items the step is 0.051, so about 20 items in a
    // row share one colour and skip the style sheet.
    const QColor c = colorBarra();
    // A style sheet is costly to apply; over many items the colour changes only now and then.
    if (c == m_colorPintado && !PrgGauge->styleSheet().isEmpty())
        return;
    m_colorPintado = c;
    PrgGauge->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid gray; text-align: center; }"
                       "QProgressBar::chunk { background-color: %1; }")
            .arg(c.name()));
}

// Only raises the flags; the work ends when the caller next tests FContinuarProceso. It runs on
// the caller's thread, from within processMessages(), so the flags need no locking. m_detenido
// protects both notices from later item texts and messages.
void TFrmInfoP50::detener()
{
    LblItemActual->setText(QStringLiteral("DETENIENDO EL PROCESO..."));
    LblMensaje->setText(QStringLiteral("DETENIENDO EL PROCESO..."));
    m_detenido = true;
    FContinuarProceso = false;
    BtnDetener->setEnabled(false);
}

void TFrmInfoP50::alternarDetalles()
{
    const bool ver = !PnlDetalles->isVisible();
    PnlDetalles->setVisible(ver);
    GrbEstadisticas->setVisible(ver);
    // The group box is sized before the form, whose own size depends on it.
    GrbEstadisticas->adjustSize();
    adjustSize();
}

} // namespace orv::dialogs
