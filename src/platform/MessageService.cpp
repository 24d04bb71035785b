/*
 * Shows message boxes and modal dialogs, or hands each request to one installed callback that
 * answers in place of the user. The public calls that show something share one order: work out the
 * caption where there is one, open a modal scope, then ask the answerer if there is one, otherwise
 * build the real window. The scope is opened before that choice, so an answered request notifies
 * the application just as a displayed one does. The three message calls end in one helper that
 * maps the clicked button to a number, while dialogs are widened if need be and run directly. The
 * answerer is state shared by the whole process.
 */
#include "platform/MessageService.h"

#include "platform/Application.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace orv::platform {

namespace {

// Holds the one answerer slot. It is returned by reference, so setAnswerer() writes the same
// object that the showing calls test; an empty function means real boxes. As a local static it is
// built on first use, whatever the initialisation order of other files.
MessageService::Answerer& currentAnswerer()
{
    static MessageService::Answerer answerer;
    return answerer;
}

// Tells the application of a modal start and end, whatever path leaves the scope.
class ModalScope final
{
public:
    ModalScope() { Application::instance().beginModal(); }
    ~ModalScope() { Application::instance().endModal(); }
    // A copy would call endModal() a second time for a single beginModal().
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// Callers resolve the caption before filling a MessageRequest, so the answerer sees the title the
// box would have shown, not an empty one.
QString captionOr(const QString& caption)
{
    return caption.isEmpty() ? Application::instance().title() : caption;
}

// Ties a label to the number returned when it is clicked. The role lets Qt place the button by the
// desktop's conventions, so list order need not be screen order.
struct Button
{
    int result;
    QString text;
    QMessageBox::ButtonRole role;
};

// The width a window needs for the window manager to show its whole caption: the caption in a
// bold title font, with room for the window's icon and its three buttons; never more than the
// screen has.
int anchoParaTitulo(const QString& caption, const QWidget* ventana)
{
    QFont fuente = ventana ? ventana->font() : QApplication::font();
    fuente.setBold(true);
    // A caption 400 pixels wide asks for 530; on a screen with 500 usable pixels the limit below
    // brings that to 450. Without any screen there is no limit.
    int ancho = QFontMetrics(fuente).horizontalAdvance(caption) + 130;
    if (const QScreen* pantalla =
            ventana && ventana->screen() ? ventana->screen() : QApplication::primaryScreen())
        ancho = std::min(ancho, pantalla->availableGeometry().width() * 9 / 10);
    return ancho;
}

// Shows the box and returns the result of the clicked button. defaultIndex is a position in
// buttons, whereas closeResult is a result value: it selects the escape button and is also the
// answer when no listed button was clicked.
int runBox(const QString& text, const QString& caption, QMessageBox::Icon icon,
           const QList<Button>& buttons, int defaultIndex, int closeResult,
           const QString& details = QString())
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton,
                    Application::instance().dialogParent());
    // Left to detect the format itself, Qt could render a message that contains markup as rich
    // text instead of showing its characters.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The buttons are custom ones, so the value of exec() does not give the caller's result; the
    // clicked pointer is looked up here instead.
    QList<QPair<QAbstractButton*, int>> map;
    QAbstractButton* escape = nullptr;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(buttons[i].text, buttons[i].role);
        map.append({b, buttons[i].result});
        if (i == defaultIndex)
            box.setDefaultButton(b);
        // When no button carries closeResult, escape stays null and Qt applies its own rule for
        // Escape and the close button.
        if (buttons[i].result == closeResult)
            escape = b;
    }
    if (escape)
        box.setEscapeButton(escape);
    // A message box sizes itself to its text alone: a short question under a long caption had
    // its caption cut. A spacer across the box's grid makes it as wide as the caption needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(anchoParaTitulo(caption, &box), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    for (const auto& [button, result] : map)
        if (box.clickedButton() == button)
            return result;
    return closeResult;
}

QString yes()
{
    return QStringLiteral("&Sí");
}
QString no()
{
    return QStringLiteral("&No");
}
QString ok()
{
    return QStringLiteral("Aceptar");
}
QString cancel()
{
    return QStringLiteral("Cancelar");
}

} // namespace

// Swaps the slot and hands back the old answerer, so a caller can put it back when done; nested
// replacements must be undone in reverse order.
MessageService::Answerer MessageService::setAnswerer(Answerer answerer)
{
    Answerer previous = std::move(currentAnswerer());
    currentAnswerer() = std::move(answerer);
    return previous;
}

// The reference is to the live slot, so a later setAnswerer() changes what it refers to; copy it
// to keep the current one.
const MessageService::Answerer& MessageService::answerer()
{
    return currentAnswerer();
}

QString MessageService::captionFor(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStringLiteral("Advertencia");
    case MsgDlgType::Error:
        return QStringLiteral("Error");
    case MsgDlgType::Information:
        return QStringLiteral("Información");
    case MsgDlgType::Confirmation:
        return QStringLiteral("Confirmación");
    case MsgDlgType::Custom:
        break;
    }
    return Application::instance().title();
}

int MessageService::messageBox(const QString& text, const QString& caption, int flags)
{
    return messageBox(text, caption, flags, QString());
}

int MessageService::messageBox(const QString& text, const QString& caption, int flags,
                               const QString& details)
{
    const QString title = captionOr(caption);
    ModalScope modal;
    if (const Answerer& a = currentAnswerer()) {
        MessageRequest request;
        request.kind = MessageRequest::Kind::MessageBox;
        request.text = text;
        request.caption = title;
        request.flags = flags;
        request.details = details;
        return a(request);
    }

    QList<Button> buttons;
    int closeResult = IDCANCEL;
    // The flags pack three fields. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124: 4 picks
    // the buttons here, 0x20 the icon and 0x100 the default button further down.
    switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL:
        buttons = {{IDOK, ok(), QMessageBox::AcceptRole},
                   {IDCANCEL, cancel(), QMessageBox::RejectRole}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{IDABORT, QStringLiteral("&Anular"), QMessageBox::RejectRole},
                   {IDRETRY, QStringLiteral("&Reintentar"), QMessageBox::AcceptRole},
                   {IDIGNORE, QStringLiteral("&Omitir"), QMessageBox::AcceptRole}};
        // This set has no Cancel button, so closing the box counts as Abort; the Yes/No set
        // likewise answers No.
        closeResult = IDABORT;
        break;
    case MB_YESNOCANCEL:
        buttons = {{IDYES, yes(), QMessageBox::YesRole},
                   {IDNO, no(), QMessageBox::NoRole},
                   {IDCANCEL, cancel(), QMessageBox::RejectRole}};
        break;
    case MB_YESNO:
        buttons = {{IDYES, yes(), QMessageBox::YesRole}, {IDNO, no(), QMessageBox::NoRole}};
        closeResult = IDNO;
        break;
    case MB_RETRYCANCEL:
        buttons = {{IDRETRY, QStringLiteral("&Reintentar"), QMessageBox::AcceptRole},
                   {IDCANCEL, cancel(), QMessageBox::RejectRole}};
        break;
    // Takes MB_OK and any unlisted button value. With OK as the only choice, closing the box also
    // returns IDOK.
    default:
        buttons = {{IDOK, ok(), QMessageBox::AcceptRole}};
        closeResult = IDOK;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    // Shifting turns 0x0100 into index 1, the second button. The index is capped at the last
    // button, so MB_DEFBUTTON2 on a box with only OK gives 0.
    const int defaultIndex = qMin<int>((flags & MB_DEFMASK) >> 8, int(buttons.size()) - 1);
    return runBox(text, title, icon, buttons, defaultIndex, closeResult, details);
}

int MessageService::messageDlg(const QString& text, MsgDlgType type, int buttonSet)
{
    const QString title = captionFor(type);
    ModalScope modal;
    if (const Answerer& a = currentAnswerer()) {
        MessageRequest request;
        request.kind = MessageRequest::Kind::MessageDlg;
        request.text = text;
        request.caption = title;
        // The answerer gets the set as the caller passed it, even 0; the fallback OK button is
        // added only for a real box.
        request.flags = buttonSet;
        request.dlgType = type;
        return a(request);
    }
    // The order of this table sets the order of the buttons, and its first match becomes the
    // default: mbNo | mbCancel defaults to No, mbYesNo to Yes.
    static const QList<std::pair<int, Button>> all = {
        {mbYes, {mrYes, QStringLiteral("&Sí"), QMessageBox::YesRole}},
        {mbNo, {mrNo, QStringLiteral("&No"), QMessageBox::NoRole}},
        {mbOK, {mrOk, QStringLiteral("Aceptar"), QMessageBox::AcceptRole}},
        {mbCancel, {mrCancel, QStringLiteral("Cancelar"), QMessageBox::RejectRole}},
        {mbAbort, {mrAbort, QStringLiteral("&Anular"), QMessageBox::RejectRole}},
        {mbRetry, {mrRetry, QStringLiteral("&Reintentar"), QMessageBox::AcceptRole}},
        {mbIgnore, {mrIgnore, QStringLiteral("&Omitir"), QMessageBox::AcceptRole}},
        {mbAll, {mrAll, QStringLiteral("&Todos"), QMessageBox::AcceptRole}},
        {mbNoToAll, {mrNoToAll, QStringLiteral("N&o a todo"), QMessageBox::NoRole}},
        {mbYesToAll, {mrYesToAll, QStringLiteral("Sí a &todo"), QMessageBox::YesRole}},
        {mbHelp, {mrNone, QStringLiteral("Ay&uda"), QMessageBox::HelpRole}},
    };
    QList<Button> buttons;
    for (const auto& [bit, button] : all)
        if (buttonSet & bit)
            buttons.append(button);
    // A set with no known bit would otherwise give a box without buttons of its own.
    if (buttons.isEmpty())
        buttons.append({mrOk, ok(), QMessageBox::AcceptRole});
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type) {
    case MsgDlgType::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgDlgType::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgDlgType::Information:
        icon = QMessageBox::Information;
        break;
    case MsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        break;
    case MsgDlgType::Custom:
        break;
    }
    // The result of closing the box, by preference: mbYesNoCancel gives mrCancel, mbYesNo gives
    // mrNo, and a lone mbOK gives mrOk. Other sets, such as mbAbort | mbRetry, give mrCancel
    // although no button returns it.
    const int closeResult = buttonSet & mbCancel  ? mrCancel
                            : buttonSet & mbNo    ? mrNo
                            : buttons.size() == 1 ? buttons.first().result
                                                  : mrCancel;
    return runBox(text, title, icon, buttons, 0, closeResult);
}

void MessageService::showMessage(const QString& text)
{
    const QString title = Application::instance().title();
    ModalScope modal;
    if (const Answerer& a = currentAnswerer()) {
        MessageRequest request;
        request.kind = MessageRequest::Kind::ShowMessage;
        request.text = text;
        request.caption = title;
        request.flags = MB_OK;
        // The answer is dropped, since the caller gets no result; the call still lets the answerer
        // see the message.
        a(request);
        return;
    }
    runBox(text, title, QMessageBox::NoIcon, {{IDOK, ok(), QMessageBox::AcceptRole}}, 0, IDOK);
}

// Returns the dialog's result, either from exec() or from the answerer. The dialog stays the
// caller's: the request only borrows its address.
int MessageService::execModal(QDialog& dialog)
{
    ModalScope modal;
    if (const Answerer& a = currentAnswerer()) {
        MessageRequest request;
        request.kind = MessageRequest::Kind::Dialog;
        request.text = dialog.windowTitle();
        request.caption = dialog.objectName();
        request.dialog = &dialog;
        // A copy: the answer may install another answerer (a nested script).
        const Answerer answer = a;
        const int result = answer(request);
        // Overrides whatever the answerer left by calling accept() or reject(), so dialog.result()
        // agrees with the value returned.
        dialog.setResult(result);
        return result;
    }
    // The dialog keeps the parent its creator gave it: reparenting it here would tie a dialog
    // on the caller's stack to a window that might be destroyed first.
    // A dialog narrower than its caption has it cut by the window manager; one that may grow
    // is made wide enough for it (a dialog of fixed size keeps its size).
    dialog.ensurePolished();
    // Measured after polishing, because the style may change the font that the width is computed
    // from.
    const int ancho = anchoParaTitulo(dialog.windowTitle(), &dialog);
    // The size it would show with: its own when set, else what showing it would give it.
    const QSize tamano = dialog.isVisible() || dialog.testAttribute(Qt::WA_Resized)
                             ? dialog.size()
                             : dialog.sizeHint().expandedTo(dialog.minimumSize());
    // A dialog 300 wide whose caption needs 530 becomes 530 wide at the same height. If its
    // maximum width is 500 it stays at 300, as it is not widened part of the way.
    if (tamano.width() < ancho && dialog.maximumWidth() >= ancho &&
        dialog.minimumWidth() != dialog.maximumWidth())
        dialog.resize(ancho, tamano.height());
    return dialog.exec();
}

} // namespace orv::platform
