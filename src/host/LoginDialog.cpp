#include "host/LoginDialog.h"

#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::host {

LoginDialog::LoginDialog(const HostSettings& settings, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("Orvane - Ingreso al sistema"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EdtUsuario = new QLineEdit(settings.user, this);
    EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
    EdtUsuario->setMaxLength(8);
    EdtClave = new QLineEdit(this);
    EdtClave->setObjectName(QStringLiteral("EdtClave"));
    EdtClave->setEchoMode(QLineEdit::Password);
    CmbProtocolo = new QComboBox(this);
    CmbProtocolo->setObjectName(QStringLiteral("CmbProtocolo"));
    CmbProtocolo->addItems({QStringLiteral("EMBEDDED"), QStringLiteral("DCOM")});
    CmbProtocolo->setCurrentText(settings.protocol);
    EdtServidor = new QLineEdit(settings.server, this);
    EdtServidor->setObjectName(QStringLiteral("EdtServidor"));
    EdtServidor->setMinimumWidth(320);
    EdtServidor->setToolTip(QStringLiteral("DCOM: servidor[:puerto] del servidor de aplicaciones; "
                                           "EMBEDDED: archivo SQLite o postgresql://..."));
    form->addRow(QStringLiteral("Usuario:"), EdtUsuario);
    form->addRow(QStringLiteral("Clave:"), EdtClave);
    form->addRow(QStringLiteral("Protocolo:"), CmbProtocolo);
    form->addRow(QStringLiteral("Servidor:"), EdtServidor);
    layout->addLayout(form);
    LblError = new QLabel(this);
    LblError->setObjectName(QStringLiteral("LblError"));
    LblError->setStyleSheet(QStringLiteral("color: #b00000"));
    LblError->setWordWrap(true);
    LblError->hide();
    layout->addWidget(LblError);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("BtnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (!settings.user.isEmpty())
        EdtClave->setFocus();
}

QString LoginDialog::password() const
{
    return EdtClave->text();
}

void LoginDialog::tryLogin()
{
    try {
        platform::CursorGuard wait;
        m_session = hostLogin(CmbProtocolo->currentText(), EdtServidor->text().trimmed(),
                              EdtUsuario->text().trimmed(), EdtClave->text());
    } catch (const orv::Exception& e) {
        LblError->setText(e.message());
        LblError->show();
        EdtClave->clear();
        EdtClave->setFocus();
        return;
    } catch (const std::exception& e) {
        LblError->setText(QString::fromUtf8(e.what()));
        LblError->show();
        EdtClave->clear();
        return;
    }
    HostSettings remembered;
    remembered.user = m_session.user;
    remembered.protocol = m_session.protocol;
    remembered.server = m_session.server;
    try {
        remembered.save();
    } catch (const orv::Exception&) {
        // The settings are a convenience: a read-only settings file must not block the login.
    }
    accept();
}

} // namespace orv::host
