#include "dialogs/TFrmEspera.h"

#include "platform/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orv::dialogs {

TFrmEspera::TFrmEspera(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEspera"));
    setWindowTitle(QStringLiteral("Procesando"));
    // Single border, no system menu: the form cannot be closed by the user, only stopped.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Shown without a modal loop (the caller keeps working), yet the only thing the user can
    // reach meanwhile is the stop button: a second export or an edit of the rows being read
    // cannot start under it.
    setWindowModality(Qt::ApplicationModal);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    Label1 = new QLabel(QStringLiteral("Exportando a Excel, espere un momento por favor."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    LblTiempo = new QLabel(textoTiempo(0), this);
    LblTiempo->setObjectName(QStringLiteral("LblTiempo"));
    LblTiempo->setAlignment(Qt::AlignCenter);
    LblAvance = new QLabel(this);
    LblAvance->setObjectName(QStringLiteral("LblAvance"));
    LblAvance->setAlignment(Qt::AlignCenter);
    LblAvance->hide();
    PgrBar = new QProgressBar(this);
    PgrBar->setObjectName(QStringLiteral("PgrBar"));
    PgrBar->setRange(0, 0); // marquee
    PgrBar->setTextVisible(false);
    BtnDetener = new QPushButton(QStringLiteral("&Detener"), this);
    BtnDetener->setObjectName(QStringLiteral("BtnDetener"));
    BtnDetener->setAutoDefault(false);
    BtnDetener->hide();
    lay->addWidget(Label1);
    lay->addWidget(LblTiempo);
    lay->addWidget(LblAvance);
    lay->addWidget(PgrBar);
    lay->addWidget(BtnDetener, 0, Qt::AlignCenter);
    setMinimumWidth(360);

    connect(BtnDetener, &QPushButton::clicked, this, [this] {
        m_stop = true;
        BtnDetener->setEnabled(false);
    });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TFrmEspera::tick);
}

TFrmEspera::~TFrmEspera() = default;

void TFrmEspera::setMensaje(const QString& mensaje)
{
    Label1->setText(mensaje);
}

QString TFrmEspera::mensaje() const
{
    return Label1->text();
}

void TFrmEspera::setDetenible(bool on)
{
    BtnDetener->setVisible(on);
}

void TFrmEspera::mostrar()
{
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    show();
    platform::Application::processMessages();
    m_clock.start();
    LblTiempo->setText(textoTiempo(0));
    m_timer.start();
    platform::Application::processMessages();
}

void TFrmEspera::setAvance(qint64 hechos, qint64 total)
{
    LblAvance->setText(textoAvance(hechos, total));
    LblAvance->show();
    // The clock may be late when the caller worked for more than a second between calls.
    if (m_clock.isValid())
        LblTiempo->setText(textoTiempo(m_clock.elapsed() / 1000));
    platform::Application::processMessages();
}

QString TFrmEspera::textoTiempo(qint64 segundos)
{
    return QStringLiteral("%1h:%2m:%3s")
        .arg(segundos / 3600)
        .arg((segundos / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

QString TFrmEspera::textoAvance(qint64 hechos, qint64 total)
{
    const QLocale es(QLocale::Spanish, QLocale::Colombia);
    if (total <= 0)
        return QStringLiteral("%1 registros").arg(es.toString(hechos));
    return QStringLiteral("%1 de %2 registros").arg(es.toString(hechos), es.toString(total));
}

void TFrmEspera::tick()
{
    LblTiempo->setText(textoTiempo(m_clock.elapsed() / 1000));
    LblTiempo->repaint();
    platform::Application::processMessages();
}

void TFrmEspera::closeEvent(QCloseEvent* event)
{
    // Only the caller ends the form (by freeing it); the window manager's close is ignored.
    event->ignore();
}

void TFrmEspera::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog and hide it while the work goes on.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace orv::dialogs
