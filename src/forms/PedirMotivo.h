#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace orv::data {
class Dataset;
class PDCOMConnection;
} // namespace orv::data

namespace orv::forms {

/// The dialog that asks the reason of a change: a delete, a group update or delete, a revert.
/// The reason travels with the change to the server, which keeps it with the change's
/// operation; a company may require one, and then "Aceptar" waits for a text. Used through
/// pedirMotivo() or motivoDelCambio():
///
///     const std::optional<QString> motivo =
///         motivoDelCambio(this, QStringLiteral("del borrado del registro"), exigido);
///     if (!motivo)
///         return; // cancelled: nothing changes
class TFrmMotivo final : public QDialog
{
    Q_OBJECT
public:
    /// `accion` names the change as it follows "Motivo" ("del borrado en grupo").
    TFrmMotivo(QWidget* parent, const QString& accion, bool obligatorio);

    QString motivo() const;
    /// The user asked not to be asked again while reasons are optional.
    bool noPreguntarMas() const;

    QLineEdit* EdtMotivo = nullptr;
    QCheckBox* ChkNoPreguntar = nullptr; // absent (nullptr) when the reason is required
    QDialogButtonBox* BtnsMotivo = nullptr;

private:
    void actualizarBotones();

    bool m_obligatorio;
};

/// The longest reason the server keeps.
inline constexpr int kLongitudMotivo = 255;

/// Shows the reason dialog; the reason (trimmed, possibly empty when optional), or nothing when
/// the user cancelled. Remembers "no preguntar más" in the user's settings.
std::optional<QString> pedirMotivo(QWidget* parent, const QString& accion, bool obligatorio);

/// As the rules say: a required reason is always asked; an optional one only while the user's
/// setting asks for it (answering an empty reason otherwise).
std::optional<QString> motivoDelCambio(QWidget* parent, const QString& accion, bool obligatorio);

/// Whether the session's company requires the reason of deletes and group changes (remote
/// function MotivoObligatorio). A server without the function requires none.
bool empresaExigeMotivo(data::PDCOMConnection* servidor);

/// Before a record's delete: asks its reason (required when the session's company requires
/// it) and gives it to the dataset for the apply that sends the delete; raises EAbort when the
/// user cancels, which leaves the record where it is.
void pedirMotivoDeBorrado(QWidget* parent, data::Dataset& dataset, const QString& accion);

/// The user's setting: ask for optional reasons (the default) or not. Kept in the user's
/// configuration folder (orvane/motivos.ini, [Motivos] Preguntar).
bool preguntarMotivos();
void setPreguntarMotivos(bool preguntar);

} // namespace orv::forms
