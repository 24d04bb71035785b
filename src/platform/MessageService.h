#pragma once

#include <QString>
#include <functional>

class QDialog;

namespace orv::platform {

// Message box flags and results, with the values of the Windows message box.
inline constexpr int MB_OK = 0x0000;
inline constexpr int MB_OKCANCEL = 0x0001;
inline constexpr int MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr int MB_YESNOCANCEL = 0x0003;
inline constexpr int MB_YESNO = 0x0004;
inline constexpr int MB_RETRYCANCEL = 0x0005;
inline constexpr int MB_ICONERROR = 0x0010;
inline constexpr int MB_ICONSTOP = MB_ICONERROR;
inline constexpr int MB_ICONQUESTION = 0x0020;
inline constexpr int MB_ICONWARNING = 0x0030;
inline constexpr int MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr int MB_ICONINFORMATION = 0x0040;
inline constexpr int MB_DEFBUTTON1 = 0x0000;
inline constexpr int MB_DEFBUTTON2 = 0x0100;
inline constexpr int MB_DEFBUTTON3 = 0x0200;
inline constexpr int MB_BUTTONMASK = 0x000F;
inline constexpr int MB_ICONMASK = 0x00F0;
inline constexpr int MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

/// Kind of a message dialog (the caption comes from it: "Advertencia", "Error", ...).
enum class MsgDlgType
{
    Warning,
    Error,
    Information,
    Confirmation,
    Custom
};

/// Buttons of a message dialog, combined with |.
enum MsgDlgBtn : int
{
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
};
inline constexpr int mbYesNo = mbYes | mbNo;
inline constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr int mbOKCancel = mbOK | mbCancel;

// Modal results. mrOk/mrCancel/mrYes/mrNo equal IDOK/IDCANCEL/IDYES/IDNO, so an answerer may
// give the same number to either kind of box.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

/// What is about to be shown, as the answerer sees it.
struct MessageRequest
{
    enum class Kind
    {
        MessageBox,
        MessageDlg,
        ShowMessage,
        Dialog
    };
    Kind kind = Kind::MessageBox;
    QString text;    // the message; for a dialog its window title
    QString caption; // the box caption; for a dialog its objectName
    int flags = 0;   // MB_* for a message box, MsgDlgBtn buttons for a message dialog
    MsgDlgType dlgType = MsgDlgType::Information; // message dialogs only
    QDialog* dialog = nullptr;                    // dialogs only
    QString details; // message boxes only: the text behind "Mostrar detalles...", to copy
};

/// Every message box and modal dialog of the system goes through this service, so that the
/// application hears of each modal start and end and so that tests can answer them. With an
/// answerer installed, no box is shown: the answerer returns the result (IDxx, mrXxx, or the
/// dialog's result). Used from the GUI thread only.
///
///     if (MessageService::messageBox("¿Desea borrar el registro?", app.title(),
///                                    MB_YESNO | MB_ICONQUESTION) == IDYES) ...
class MessageService final
{
public:
    using Answerer = std::function<int(const MessageRequest&)>;

    /// A Windows-style message box; returns IDOK, IDCANCEL, IDYES, IDNO, ... The caption
    /// defaults to the application title.
    static int messageBox(const QString& text, const QString& caption, int flags = MB_OK);
    /// The same box with a details text that the user can show, select and copy (for a
    /// support request); the answerer sees it in MessageRequest::details.
    static int messageBox(const QString& text, const QString& caption, int flags,
                          const QString& details);
    /// A message dialog with the type's caption; returns mrXxx (mrCancel when closed).
    static int messageDlg(const QString& text, MsgDlgType type, int buttons);
    /// A plain message with an OK button and the application title as caption.
    static void showMessage(const QString& text);
    /// Runs the dialog modally between Application::beginModal() and endModal(). With an
    /// answerer, the answerer is called instead of exec(); it may work the dialog (fill it,
    /// call accept()) and its return value is the result (also set as the dialog's result).
    static int execModal(QDialog& dialog);

    /// Installs an answerer (an empty one restores real boxes); returns the previous one.
    static Answerer setAnswerer(Answerer answerer);
    static const Answerer& answerer();

    /// The Spanish caption of a message dialog type ("Confirmación", "Advertencia", ...).
    static QString captionFor(MsgDlgType type);
};

} // namespace orv::platform
