/*
 * Asks the user for the reason of a change and hands it on. motivoDelCambio decides whether to ask
 * at all, pedirMotivo runs the dialog, and pedirMotivoDeBorrado joins them with the company's rule
 * and leaves the answer in the dataset. A result without value means cancelled, while an empty
 * text is a valid optional reason, so callers must keep the two apart.
 */
#include "forms/PedirMotivo.h"

#include "data/ClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace orv::forms {

namespace {

QString archivoMotivos()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, as the XDG rules demand. With "/srv/cfg" in the variable
    // the file is "/srv/cfg/orvane/motivos.ini".
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("orvane/motivos.ini"));
}

const QString kSeccion = QStringLiteral("Motivos");
const QString kClave = QStringLiteral("Preguntar");

} // namespace

TFrmMotivo::TFrmMotivo(QWidget* parent, const QString& accion, bool obligatorio)
    : QDialog(parent), m_obligatorio(obligatorio)
{
    setObjectName(QStringLiteral("FrmMotivo"));
    setWindowTitle(QStringLiteral("Motivo del cambio"));
    auto* lay = new QVBoxLayout(this);
    auto* pregunta = new QLabel(QStringLiteral("Motivo %1:").arg(accion), this);
    pregunta->setObjectName(QStringLiteral("LblMotivo"));
    lay->addWidget(pregunta);
    EdtMotivo = new QLineEdit(this);
    EdtMotivo->setObjectName(QStringLiteral("EdtMotivo"));
    EdtMotivo->setMaxLength(kLongitudMotivo);
    EdtMotivo->setMinimumWidth(420);
    pregunta->setBuddy(EdtMotivo);
    lay->addWidget(EdtMotivo);
    auto* nota =
        new QLabel(obligatorio ? QStringLiteral("La empresa exige el motivo de este cambio.")
                               : QStringLiteral("El motivo es opcional; queda guardado con el "
                                                "cambio y se puede buscar después."),
                   this);
    nota->setObjectName(QStringLiteral("LblNotaMotivo"));
    nota->setWordWrap(true);
    lay->addWidget(nota);
    if (!obligatorio) {
        ChkNoPreguntar = new QCheckBox(
            QStringLiteral("&No volver a preguntar cuando el motivo sea opcional"), this);
        ChkNoPreguntar->setObjectName(QStringLiteral("ChkNoPreguntar"));
        lay->addWidget(ChkNoPreguntar);
    }
    BtnsMotivo = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnsMotivo->setObjectName(QStringLiteral("BtnsMotivo"));
    BtnsMotivo->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    BtnsMotivo->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    lay->addWidget(BtnsMotivo);
    connect(BtnsMotivo, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtnsMotivo, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(EdtMotivo, &QLineEdit::textChanged, this, [this] { actualizarBotones(); });
    // textChanged has not fired for the initial empty text, so the first state is set by hand: a
    // required reason starts with "Aceptar" disabled.
    actualizarBotones();
    EdtMotivo->setFocus();
}

QString TFrmMotivo::motivo() const
{
    return EdtMotivo->text().trimmed();
}

bool TFrmMotivo::noPreguntarMas() const
{
    return ChkNoPreguntar && ChkNoPreguntar->isChecked();
}

void TFrmMotivo::actualizarBotones()
{
    // motivo() is trimmed, so a text of blanks alone does not satisfy a required reason.
    BtnsMotivo->button(QDialogButtonBox::Ok)->setEnabled(!m_obligatorio || !motivo().isEmpty());
}

std::optional<QString> pedirMotivo(QWidget* parent, const QString& accion, bool obligatorio)
{
    TFrmMotivo dlg(parent, accion, obligatorio);
    if (platform::MessageService::execModal(dlg) != QDialog::Accepted)
        return std::nullopt;
    // An answerer may accept the dialog without going through its button.
    if (obligatorio && dlg.motivo().isEmpty())
        return std::nullopt;
    // Reached only after acceptance: ticking the box and then cancelling stores nothing.
    if (dlg.noPreguntarMas())
        setPreguntarMotivos(false);
    return dlg.motivo();
}

std::optional<QString> motivoDelCambio(QWidget* parent, const QString& accion, bool obligatorio)
{
    // Answers an empty text, not an empty optional, so the caller goes on with the change.
    if (!obligatorio && !preguntarMotivos())
        return QString();
    return pedirMotivo(parent, accion, obligatorio);
}

bool empresaExigeMotivo(data::PDCOMConnection* servidor)
{
    if (!servidor)
        return false;
    QVariant salida;
    if (servidor->Generic({QStringLiteral("MotivoObligatorio")}, salida) != 0)
        return false;
    // The flag is the second element; a shorter list gives an invalid QVariant, which reads as
    // false.
    return salida.toList().value(1).toBool();
}

void pedirMotivoDeBorrado(QWidget* parent, data::Dataset& dataset, const QString& accion)
{
    // Other kinds of dataset have no place for a reason here, so their deletes go on unasked.
    auto* cds = qobject_cast<data::ClientDataSet*>(&dataset);
    if (!cds)
        return;
    const std::optional<QString> motivo =
        motivoDelCambio(parent, accion, empresaExigeMotivo(cds->remoteServer()));
    // The exception leaves before setChangeReason, so a cancelled delete does not touch the reason
    // held by the dataset.
    if (!motivo)
        Abort();
    cds->setChangeReason(*motivo);
}

bool preguntarMotivos()
{
    try {
        return platform::IniFile(archivoMotivos()).readBool(kSeccion, kClave, true);
    } catch (...) {
        // A setting that cannot be read must not block a change: it counts as the default, which
        // is to ask.
        return true;
    }
}

void setPreguntarMotivos(bool preguntar)
{
    const QString archivo = archivoMotivos();
    // The folder may not exist before the first write.
    QDir().mkpath(QFileInfo(archivo).absolutePath());
    platform::IniFile(archivo).writeBool(kSeccion, kClave, preguntar);
}

} // namespace orv::forms
