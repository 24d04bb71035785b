#pragma once

#include "host/HostLogin.h"
#include "host/HostSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace orv::host {

/// The host's login dialog: user, password, protocol (DCOM or EMBEDDED) and server. Accepting
/// checks the login against the application server; a refusal is shown in the dialog and the
/// password is cleared, so the user can try again. The user, the protocol and the server of
/// each protocol are remembered for the next start; the password never is.
///
///     LoginDialog dlg(HostSettings::load());
///     if (MessageService::execModal(dlg) == QDialog::Accepted) use(dlg.session());
class LoginDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(const HostSettings& settings, QWidget* parent = nullptr);

    QLineEdit* EdtUsuario = nullptr;
    QLineEdit* EdtClave = nullptr;
    QComboBox* CmbProtocolo = nullptr;
    QLineEdit* EdtServidor = nullptr;
    QLabel* LblError = nullptr;

    /// The session of the accepted login.
    const HostSession& session() const { return m_session; }
    /// The password of the accepted login (for the module's load text 5).
    QString password() const;

    /// Tries the login with the dialog's values; on success remembers the settings, keeps the
    /// session and accepts.
    void tryLogin();

private:
    HostSession m_session;
    HostSettings m_settings;
};

} // namespace orv::host
