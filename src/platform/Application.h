#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>

namespace orv::platform {

/// The application object of the process, shared by the host and every module it loads (it
/// lives in this shared library, over the one QApplication of the process): the title used as
/// caption of message boxes, the host window that dialogs belong to, and the application-wide
/// hint and error handlers.
///
/// Handlers are plain std::function values with a getter and a setter, so that a component can
/// remember the handler it finds, install its own and call the remembered one:
///
///     auto& app = orv::platform::Application::instance();
///     auto previous = app.errorHandler();
///     app.setErrorHandler([previous](const std::exception* e) {
///         logIt(e);
///         if (previous) previous(e);
///     });
///
/// Every handler that a user action reaches runs inside guard(): an exception that escapes goes
/// to the error handler, EAbort is dropped silently.
class Application final : public QObject
{
    Q_OBJECT
public:
    using HintHandler = std::function<void(const QString& hint)>;
    /// Receives the escaping exception; nullptr when what was thrown is not a std::exception.
    using ErrorHandler = std::function<void(const std::exception* error)>;
    using ModalHandler = std::function<void()>;

    static Application& instance();

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    /// The host window that dialogs and message boxes belong to (may be null).
    QWidget* ownerWindow() const { return m_owner.data(); }
    void setOwnerWindow(QWidget* window) { m_owner = window; }
    /// The native id of the owner window, 0 when there is none.
    WId ownerWindowId() const;
    /// Sets the owner from a window id (QWidget::find); 0 clears it.
    void setOwnerWindowId(WId id);
    /// The parent to give a dialog: the active modal widget, else the owner window, else the
    /// active window.
    QWidget* dialogParent() const;

    HintHandler hintHandler() const { return m_hintHandler; }
    void setHintHandler(HintHandler handler) { m_hintHandler = std::move(handler); }
    /// Calls the hint handler with the text (nothing when there is none).
    void showHint(const QString& hint);

    ErrorHandler errorHandler() const { return m_errorHandler; }
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    /// Runs a user action. An escaping exception goes to handleException(); returns false when
    /// the action did not finish.
    bool guard(const std::function<void()>& action);
    /// Handles an escaping exception: EAbort is dropped; otherwise the error handler receives it,
    /// or, without a handler, a message box shows its message (caption: the title). An
    /// exception thrown by the error handler itself is shown in a message box.
    void handleException(const std::exception* error);
    /// The plain message box used when there is no error handler.
    void showException(const std::exception* error);

    /// Subscribes to the start and end of every modal dialog; returns an id for unsubscribe.
    /// Either callback may be empty.
    int subscribeModal(ModalHandler onBegin, ModalHandler onEnd);
    void unsubscribeModal(int id);
    /// Called by the message service around every modal dialog and message box.
    void beginModal();
    void endModal();
    /// How many modal dialogs are open now.
    int modalLevel() const noexcept { return m_modalLevel; }

    /// Lets pending events run (long loops call it to keep the screen alive).
    static void processMessages();

    /// Asks the application to end: sets terminated() and emits terminateRequested(); the host
    /// decides what to do.
    void terminate();
    bool terminated() const noexcept { return m_terminated; }

signals:
    void terminateRequested();
    void modalStarted();
    void modalFinished();

private:
    Application();

    QString m_title;
    QPointer<QWidget> m_owner;
    HintHandler m_hintHandler;
    ErrorHandler m_errorHandler;
    std::map<int, std::pair<ModalHandler, ModalHandler>> m_modalSubscribers;
    int m_nextModalId = 1;
    int m_modalLevel = 0;
    bool m_terminated = false;
};

} // namespace orv::platform
