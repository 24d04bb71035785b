/*
 * Builds the login form from the remembered settings and keeps it open until a login succeeds or
 * the user cancels. The accept button leads to tryLogin, which passes the boxes to hostLogin and
 * either shows the error for another try or stores the session and accepts. m_settings is the
 * dialog's own copy: it follows each change of protocol, and is written out after a successful
 * login.
 */
#include "host/LoginDialog.h"

#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"

#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::host {

namespace {

// A red that reads on the dialog's background, light or dark.
QColor errorColor(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so 128 splits it in half: a background at 50 gets the pale
    // red, one at 240 the dark red.
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x8a, 0x80)
                                                             : QColor(0xb0, 0x00, 0x00);
}

} // namespace

LoginDialog::LoginDialog(const HostSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("Orvane - Ingreso al sistema"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EdtUsuario = new QLineEdit(settings.user, this);
    EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
    // Also cuts a remembered user longer than 8 characters, since the box is already filled.
    EdtUsuario->setMaxLength(8);
    EdtClave = new QLineEdit(this);
    EdtClave->setObjectName(QStringLiteral("EdtClave"));
    EdtClave->setEchoMode(QLineEdit::Password);
    CmbProtocolo = new QComboBox(this);
    CmbProtocolo->setObjectName(QStringLiteral("CmbProtocolo"));
    CmbProtocolo->addItems({QStringLiteral("EMBEDDED"), QStringLiteral("DCOM")});
    // The list is not editable, so setCurrentText can select only an existing entry; an unlisted
    // protocol must be added first. findText compares whole texts and case.
    if (CmbProtocolo->findText(settings.protocol) < 0 && !settings.protocol.isEmpty())
        CmbProtocolo->addItem(settings.protocol); // a bridge protocol given on the command line
    CmbProtocolo->setCurrentText(settings.protocol);
    EdtServidor = new QLineEdit(settings.server, this);
    EdtServidor->setObjectName(QStringLiteral("EdtServidor"));
    EdtServidor->setMinimumWidth(320);
    EdtServidor->setToolTip(QStringLiteral("DCOM: servidor[:puerto] del servidor de aplicaciones; "
                                           "EMBEDDED: archivo SQLite o postgresql://..."));
    // Each label's Alt letter takes the focus to its box (the form layout makes it the buddy).
    form->addRow(QStringLiteral("&Usuario:"), EdtUsuario);
    form->addRow(QStringLiteral("C&lave:"), EdtClave);
    form->addRow(QStringLiteral("&Protocolo:"), CmbProtocolo);
    form->addRow(QStringLiteral("&Servidor:"), EdtServidor);
    layout->addLayout(form);
    LblError = new QLabel(this);
    LblError->setObjectName(QStringLiteral("LblError"));
    QPalette errorPalette = LblError->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor(errorPalette));
    LblError->setPalette(errorPalette);
    LblError->setWordWrap(true);
    // A hidden label takes no room in the layout until the first error.
    LblError->hide();
    layout->addWidget(LblError);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("BtnCancelar"));
    // Connected to tryLogin and not to accept, so a refused login leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Each protocol brings back the server last used with it; what was typed for the other
    // protocol is kept while the dialog is open.
    connect(CmbProtocolo, &QComboBox::currentTextChanged, this, [this](const QString& protocol) {
        // The box still holds the server of the previous protocol, so it is stored before
        // setProtocol switches; the other order would attach it to the new protocol. The initial
        // selection above doesn't run this, as the connection is made after it.
        m_settings.server = EdtServidor->text().trimmed();
        m_settings.setProtocol(protocol);
        EdtServidor->setText(m_settings.server);
    });
    // With a known user only the password is left to type.
    if (!settings.user.isEmpty())
        EdtClave->setFocus();
}

QString LoginDialog::password() const
{
    // Read from the box at each call, so it is valid while the dialog exists; a failed attempt
    // empties it.
    return EdtClave->text();
}

void LoginDialog::tryLogin()
{
    try {
        // Lives inside the try block, so it is released before a handler shows the error or the
        // settings are saved.
        platform::CursorGuard wait;
        // User and server are trimmed, but the password is sent exactly as typed because blanks
        // may belong to it.
        m_session = hostLogin(CmbProtocolo->currentText(), EdtServidor->text().trimmed(),
                              EdtUsuario->text().trimmed(), EdtClave->text());
    } catch (const orv::Exception& e) {
        LblError->setText(e.message());
        LblError->show();
        EdtClave->clear();
        EdtClave->setFocus();
        return;
    } catch (const std::exception& e) {
        // what() gives plain bytes, which are read as UTF-8 here.
        LblError->setText(QString::fromUtf8(e.what()));
        LblError->show();
        EdtClave->clear();
        return;
    }
    // Taken from the session that hostLogin returned, not from the boxes, so what is remembered
    // matches what session() reports.
    m_settings.user = m_session.user;
    m_settings.protocol = m_session.protocol;
    m_settings.server = m_session.server;
    try {
        m_settings.save();
    } catch (const orv::Exception&) {
        // The settings are a convenience: a read-only settings file must not block the login.
    }
    accept();
}

} // namespace orv::host
