/*
 * Routes errors, hints and modal notices between user actions and the installed handlers. An
 * exception escaping an action in guard() passes to handleException(), which drops EAbort, calls
 * the error handler or falls back to showException(). Modal begin and end calls keep a nesting
 * count and tell the subscribers first, then emit the signal.
 */
#include "platform/Application.h"

#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCoreApplication>

namespace orv::platform {

Application::Application() = default;

Application& Application::instance()
{
    static Application app;
    return app;
}

WId Application::ownerWindowId() const
{
    // winId() may create the native window, so this query can have a side effect.
    return m_owner ? m_owner->winId() : WId(0);
}

void Application::setOwnerWindowId(WId id)
{
    // QWidget::find knows only widgets of this process, so the id of a foreign window leaves the
    // owner null.
    m_owner = id ? QWidget::find(id) : nullptr;
}

QWidget* Application::dialogParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (m_owner)
        return m_owner->window();
    return QApplication::activeWindow();
}

void Application::showHint(const QString& hint)
{
    if (m_hintHandler)
        m_hintHandler(hint);
}

bool Application::guard(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        handleException(&e);
    } catch (...) {
        handleException(nullptr);
    }
    return false;
}

void Application::handleException(const std::exception* error)
{
    // A null error also casts to null and goes on to be reported.
    if (dynamic_cast<const EAbort*>(error))
        return;
    if (!m_errorHandler) {
        showException(error);
        return;
    }
    // A copy, so that a handler that replaces itself while running stays alive until it ends.
    const ErrorHandler handler = m_errorHandler;
    try {
        handler(error);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // Shown directly, not through handleException(), so a failing handler is not called again
        // for its own error.
        showException(&e);
    } catch (...) {
        showException(nullptr);
    }
}

void Application::showException(const std::exception* error)
{
    QString text;
    if (const auto* e = dynamic_cast<const Exception*>(error))
        text = e->message();
    else if (error)
        text = QString::fromUtf8(error->what());
    else
        text = QStringLiteral("Error desconocido");
    MessageService::messageBox(text, m_title, MB_OK | MB_ICONERROR);
}

int Application::subscribeModal(ModalHandler onBegin, ModalHandler onEnd)
{
    // Ids count up from 1 and are not reused after unsubscribing.
    const int id = m_nextModalId++;
    m_modalSubscribers.emplace(id, std::make_pair(std::move(onBegin), std::move(onEnd)));
    return id;
}

void Application::unsubscribeModal(int id)
{
    m_modalSubscribers.erase(id);
}

void Application::beginModal()
{
    ++m_modalLevel;
    // Subscribers may unsubscribe while they are told, so walk a copy.
    const auto subscribers = m_modalSubscribers;
    for (const auto& [id, handlers] : subscribers)
        if (handlers.first)
            handlers.first();
    emit modalStarted();
}

void Application::endModal()
{
    // An unmatched call leaves the level at 0, yet the end callbacks and signal still run.
    if (m_modalLevel > 0)
        --m_modalLevel;
    const auto subscribers = m_modalSubscribers;
    for (const auto& [id, handlers] : subscribers)
        if (handlers.second)
            handlers.second();
    emit modalFinished();
}

void Application::processMessages()
{
    QCoreApplication::processEvents();
}

void Application::terminate()
{
    m_terminated = true;
    emit terminateRequested();
}

} // namespace orv::platform
