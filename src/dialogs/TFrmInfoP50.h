#pragma once

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace orv::dialogs {

/// The progress form of processes that work through a known number of items (the records of a
/// data file, the employees of a payroll step): the current item and its number out of the
/// total, a gauge that turns from green through yellow to red as it fills and blue when the
/// process ends, a stop button and a details panel with the process message, the last error,
/// the error count and the times.
///
///     TFrmInfoP50 info(owner);
///     info.Inicializar(total, true);
///     for (...; info.FContinuarProceso; ...) {
///         info.NombreItemActual(QStringLiteral("Generando Registros..."));
///         info.MensajeDelProceso(QStringLiteral("Combinación con Word"));
///         work();
///         info.ItemActualTerminado();
///     }
///     info.Finalizar();
///
/// It runs no modal loop: the calls let pending events run, so that the stop button works,
/// and while it shows it blocks input to the other windows. Over many quick items the screen
/// is brought up to date every few hundredths of a second rather than for every item; the
/// first and the last item, and Finalizar, always show.
class TFrmInfoP50 final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmInfoP50(QWidget* parent = nullptr);
    ~TFrmInfoP50() override;

    QLabel* LblItemActual = nullptr; // the current item's text
    QLabel* LblNumItem = nullptr;    // "n de total"
    QProgressBar* PrgGauge = nullptr;
    QGroupBox* GrbEstadisticas = nullptr; // " Estadísticas "
    QWidget* PnlDetalles = nullptr;       // the detail rows, hidden until "&Ver Detalles"
    QLabel* LblMensaje = nullptr;         // "Mensaje del Proceso:"
    QLabel* LblUltimoError = nullptr;     // "Ultimo Error:"
    QLabel* LblNumErrores = nullptr;      // "Número de errores producidos:"
    QLabel* LblUltimoTiempo = nullptr;    // "Ultimo tiempo Registrado:"
    QLabel* LblTiempo = nullptr;          // "Tiempo Transcurrido:"
    QPushButton* BtnDetener = nullptr;    // "Detener Proceso"
    QPushButton* BtnSalir = nullptr;      // "&Salir"
    QPushButton* BtnDetalles = nullptr;   // "&Ver Detalles"

    /// Cleared by "Detener Proceso"; the caller ends its walk when it goes false.
    bool FContinuarProceso = true;

    void Inicializar(int pCantidadDeRegistros, bool pResetAll);
    void NombreItemActual(const QString& value);
    /// The current item as an employee: the number formatted "0", three blanks and the name.
    void EmpleadoActual(double numero, const QString& nombre);
    void MensajeDelProceso(const QString& value);
    void ItemActualTerminado();
    void EmpleadoActualTerminado() { ItemActualTerminado(); }
    void UltimoError(const QString& value);
    void Finalizar();

    int numeroItem() const { return m_item; }
    int cantidad() const { return m_cantidad; }
    int numeroErrores() const { return m_errores; }
    /// The gauge's colour now (red, green, blue).
    QColor colorBarra() const;

    /// "mm" "m:" "ss" "s:" "zzz" "ms" of a duration in milliseconds ("00m:00s:00ms" at 0).
    static QString textoDuracionItem(qint64 ms);
    /// Hours "h:", two-digit minutes "m:", two-digit seconds "s" ("0h:00m:00s").
    static QString textoTranscurrido(qint64 ms);

private:
    void detener();
    void alternarDetalles();
    void pintarBarra();
    void actualizarNumero();
    bool tocaRefrescar(bool forzar);
    void refrescar();

    static constexpr qint64 kRefrescoMs = 40;

    int m_cantidad = 0;
    int m_item = 0;
    int m_avance = 0;           // items finished (the gauge's value)
    qint64 m_ultimoItemMs = -1; // the last finished item's duration
    QString m_textoItem;
    int m_errores = 0;
    double m_rojo = 0;
    double m_verde = 255;
    int m_azul = 0;
    double m_paso = 0;
    QColor m_colorPintado;
    bool m_detenido = false;
    bool m_iniciado = false;
    QElapsedTimer m_inicio;
    QElapsedTimer m_inicioItem;
    QElapsedTimer m_refresco; // the last time the screen was brought up to date
};

} // namespace orv::dialogs
