#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orv::dialogs {

/// The wait form that long operations show while they run: the caller's message, the time
/// since it was shown (updated every second) and a marquee bar. A caller that works through
/// rows also shows how many are done, and may offer a stop button; the caller asks
/// stopRequested() between steps and ends its work when it is set.
///
///     TFrmEspera espera(owner);
///     espera.setMensaje(QStringLiteral("Exportando a Excel, espere por favor."));
///     espera.setDetenible(true);
///     espera.mostrar();
///     for (...) { work(); espera.setAvance(done, total); if (espera.stopRequested()) break; }
///
/// The form runs no modal loop: the caller keeps the user-interface thread and lets events run
/// through setAvance() (or Application::processMessages()); while it shows, it blocks input to
/// the other windows.
class TFrmEspera final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmEspera(QWidget* parent = nullptr);
    ~TFrmEspera() override;

    QLabel* Label1 = nullptr;    // the caller's message
    QLabel* LblTiempo = nullptr; // elapsed time, "0h:00m:00s"
    QLabel* LblAvance = nullptr; // rows done (hidden until the caller reports some)
    QProgressBar* PgrBar = nullptr;
    QPushButton* BtnDetener = nullptr; // "&Detener" (hidden unless the caller allows a stop)

    void setMensaje(const QString& mensaje);
    QString mensaje() const;
    /// Offers the stop button.
    void setDetenible(bool on);
    /// Shows the form centred on the screen, starts the clock and lets pending events run.
    void mostrar();
    /// Rows done so far (total 0 when unknown); lets pending events run.
    void setAvance(qint64 hechos, qint64 total);
    /// Whether the user pressed the stop button.
    bool stopRequested() const { return m_stop; }
    /// The elapsed-time text: hours, "h:", two-digit minutes, "m:", two-digit seconds, "s".
    static QString textoTiempo(qint64 segundos);
    /// The rows-done text: "1.250 de 100.000 registros" ("1.250 registros" without a total).
    static QString textoAvance(qint64 hechos, qint64 total);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_stop = false;
};

} // namespace orv::dialogs
