#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace orv::suite::correo {

/// The format of the rows sent with the mail.
enum class AttachmentFormat
{
    Workbook, // .xlsx
    Text,     // tab-separated .txt
};

/// What the user wrote in the compose dialog.
struct Composition
{
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;
    AttachmentFormat format = AttachmentFormat::Workbook;
};

/// The addresses of a field as the user types them: separated by ',' or ';', blanks trimmed,
/// empty entries dropped.
QStringList splitAddresses(const QString& text);

/// The compose dialog of the mail of the current view. objectName "FrmCorreo"; controls EdtPara,
/// EdtCopia, EdtAsunto, MemMensaje, RbtExcel, RbtTexto, BtnEnviar, BtnCancelar. The subject
/// starts as "Datos de " and the screen's title. "Enviar" accepts only with at least one
/// recipient and addresses that look like addresses (no line breaks), saying otherwise what is
/// wrong and staying open; then it runs the sending (setEnvio) and closes only when that
/// succeeded. A sending that fails (no mailbox, no mail server, a refusal) shows its message and
/// leaves the dialog open with everything the user typed, to try again or copy it.
class TFrmCorreo final : public QDialog
{
    Q_OBJECT
public:
    TFrmCorreo(const QString& titulo, int rows, QWidget* parent = nullptr);

    Composition composition() const;
    /// What "Enviar" does with a valid composition; it raises to refuse.
    using Envio = std::function<void(const Composition&)>;
    void setEnvio(Envio envio) { m_envio = std::move(envio); }
    void accept() override;

private:
    QLineEdit* EdtPara;
    QLineEdit* EdtCopia;
    QLineEdit* EdtAsunto;
    QPlainTextEdit* MemMensaje;
    QRadioButton* RbtExcel;
    QRadioButton* RbtTexto;
    Envio m_envio;
};

} // namespace orv::suite::correo
