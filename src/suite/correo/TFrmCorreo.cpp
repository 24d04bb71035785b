/*
 * Lets the user compose a mail and hands it to a sending callback while the dialog is still open.
 * The constructor builds the fields with starting texts, composition() reads them into a plain
 * structure, and accept() checks that structure before passing it on. The send button leads to
 * accept(), which has several early returns that keep the dialog and its text on screen. When no
 * callback was set, a valid composition just closes the dialog and the caller reads it with
 * composition().
 */
#include "suite/correo/TFrmCorreo.h"

#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace orv::suite::correo {

namespace {

// Returns the pointer it was given, with its concrete type, so that a widget can be created, named
// and assigned in one expression.
template <typename T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

bool looksLikeAddress(const QString& a)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[^@\s<>,;"]+@[^@\s<>,;"]+\.[^@\s<>,;"]+$)"));
    return re.match(a).hasMatch();
}

} // namespace

QStringList splitAddresses(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

TFrmCorreo::TFrmCorreo(const QString& titulo, int rows, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCorreo"));
    setWindowTitle(QStringLiteral("Correo Electrónico"));
    resize(560, 420);
    EdtPara = named(new QLineEdit(this), "EdtPara");
    EdtPara->setPlaceholderText(QStringLiteral("nombre@empresa.com; otro@empresa.com"));
    EdtCopia = named(new QLineEdit(this), "EdtCopia");
    EdtAsunto = named(new QLineEdit(this), "EdtAsunto");
    EdtAsunto->setText(QStringLiteral("Datos de %1").arg(titulo.trimmed()));
    MemMensaje = named(new QPlainTextEdit(this), "MemMensaje");
    MemMensaje->setPlainText(
        QStringLiteral("Se adjuntan los %1 registros de la consulta actual.").arg(rows));

    auto* form = new QFormLayout;
    auto* lPara = new QLabel(QStringLiteral("&Para"), this);
    lPara->setBuddy(EdtPara);
    auto* lCopia = new QLabel(QStringLiteral("C&opia"), this);
    lCopia->setBuddy(EdtCopia);
    auto* lAsunto = new QLabel(QStringLiteral("&Asunto"), this);
    lAsunto->setBuddy(EdtAsunto);
    form->addRow(lPara, EdtPara);
    form->addRow(lCopia, EdtCopia);
    form->addRow(lAsunto, EdtAsunto);

    auto* formato = named(new QGroupBox(QStringLiteral("Datos adjuntos"), this), "GrbFormato");
    // Both buttons have the group box as parent, and Qt makes radio buttons with the same parent
    // exclusive. composition() relies on this when it asks only one of them.
    RbtExcel =
        named(new QRadioButton(QStringLiteral("&Libro de Excel (.xlsx)"), formato), "RbtExcel");
    RbtTexto =
        named(new QRadioButton(QStringLiteral("&Texto separado por tabuladores (.txt)"), formato),
              "RbtTexto");
    RbtExcel->setChecked(true);
    auto* layFormato = new QVBoxLayout(formato);
    layFormato->addWidget(RbtExcel);
    layFormato->addWidget(RbtTexto);

    auto* enviar = named(new QPushButton(QStringLiteral("&Enviar"), this), "BtnEnviar");
    auto* cancelar = named(new QPushButton(QStringLiteral("&Cancelar"), this), "BtnCancelar");
    enviar->setDefault(true);
    connect(enviar, &QPushButton::clicked, this, &TFrmCorreo::accept);
    connect(cancelar, &QPushButton::clicked, this, &TFrmCorreo::reject);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(enviar);
    botones->addWidget(cancelar);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(MemMensaje, 1);
    root->addWidget(formato);
    root->addLayout(botones);
}

Composition TFrmCorreo::composition() const
{
    Composition c;
    c.to = splitAddresses(EdtPara->text());
    c.cc = splitAddresses(EdtCopia->text());
    // Trimmed so that a subject of blanks alone counts as missing in accept(); the body below is
    // taken exactly as typed.
    c.subject = EdtAsunto->text().trimmed();
    c.body = MemMensaje->toPlainText();
    c.format = RbtTexto->isChecked() ? AttachmentFormat::Text : AttachmentFormat::Workbook;
    return c;
}

void TFrmCorreo::accept()
{
    // Taken once, so that what is checked here is exactly what is sent below.
    const Composition c = composition();
    // Holds the first problem found, since later tests run only while it is empty. With no
    // recipient and a malformed copy address, the user is told about the recipient first.
    QString problem;
    if (c.to.isEmpty())
        problem = QStringLiteral("Digite la dirección de correo del destinatario.");
    for (const QString& a : c.to + c.cc)
        if (problem.isEmpty() && !looksLikeAddress(a))
            problem = QStringLiteral("La dirección de correo \"%1\" no es válida.").arg(a);
    if (problem.isEmpty() && c.subject.isEmpty())
        problem = QStringLiteral("Digite el asunto del correo.");
    if (!problem.isEmpty()) {
        platform::MessageService::messageBox(problem, windowTitle(),
                                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (m_envio) {
        // The dialog stays open while the mail goes out: a refusal must not take the text the
        // user typed with it.
        QString error;
        try {
            // The guard lives inside the try block, so unwinding destroys it before a handler runs
            // and the error box below does not appear under its cursor.
            platform::CursorGuard espera;
            m_envio(c);
        } catch (const EAbort&) {
            // EAbort gives up the sending without a message; the dialog stays open as it was.
            return;
        } catch (const Exception& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty()) {
            platform::MessageService::messageBox(error, windowTitle(),
                                                 platform::MB_OK | platform::MB_ICONERROR);
            return;
        }
    }
    // The base class closes the dialog with the Accepted result; calling this override again would
    // repeat the sending.
    QDialog::accept();
}

} // namespace orv::suite::correo
