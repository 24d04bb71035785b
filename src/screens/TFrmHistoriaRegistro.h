#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantList>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::screens {

/// The history of one record, read from the server's change log through the remote function
/// "HistoriaRegistro": an entry per change, newest first, with who made it, when, what kind of
/// operation it was and its reason, and under it each changed column with its old and new value
/// as the record's dataset names and shows them. Read-only.
///
///     TFrmHistoriaRegistro historia(form);
///     historia.cargar(connection, "BE_NIVES", {1, 2, "01"}, "DtsPBeDNive", "Grado 01 ...");
///     MessageService::execModal(historia);
///
/// Errors: cargar() raises the server's refusal or error text as an Exception.
class TFrmHistoriaRegistro final : public QDialog
{
    Q_OBJECT
public:
    /// One entry as the server answers it.
    struct Entrada
    {
        qint64 operacion = 0;
        QDateTime hora;
        QString usuario;
        QString tipo;
        QString motivo;
        QString maquina;
        struct Cambio
        {
            QString campo, anterior, nuevo;
        };
        QList<Cambio> cambios;
    };

    explicit TFrmHistoriaRegistro(QWidget* parent = nullptr);

    QLabel* LblRegistro = nullptr;
    QTreeWidget* TrvHistoria = nullptr;
    QPushButton* BtnCerrar = nullptr;

    /// Asks the server for the history of the record of `tabla` with the key `clave` (in the
    /// key's order) and shows it; `proveedor` names the dataset whose labels name the columns,
    /// `descripcion` the record in the window's heading.
    void cargar(data::PDCOMConnection* conexion, const QString& tabla, const QVariantList& clave,
                const QString& proveedor, const QString& descripcion);

    const QList<Entrada>& entradas() const { return m_entradas; }

    /// The entries of the function's result values (its output without the error text).
    static QList<Entrada> leerEntradas(const QVariantList& valores);

private:
    void mostrar();

    QList<Entrada> m_entradas;
};

} // namespace orv::screens
