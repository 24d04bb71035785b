#pragma once

#include "appserver/ServerImpl.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace orv::appserver {

/// Where a server keeps its program sessions. A server on SQLite keeps them in its own memory
/// (one daemon per database); a server on PostgreSQL keeps them in the database (`orv_session`),
/// so that every daemon on that database serves every session and a daemon that restarts
/// forgets none.
///
/// The shared store caches each session it serves for at most `cacheFor`; that is the bound
/// after which a logout on another daemon, an idle expiry or a change of the user's rights
/// (flags, linked companies, blocked) takes effect on this one. A cached session costs a call
/// nothing; a stale one costs one statement that checks, touches and re-reads it.
///
///     auto store = sharedSessionStore(pool, idleTimeout, std::chrono::seconds(2));
///     store->add(token, session, QByteArray());
///     if (auto s = store->use(token)) ... // its call count raised; SessionUse lowers it
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    /// Keeps a new session under `token`; `previous` (the session a client logs in again over,
    /// empty for none) ends.
    virtual void add(const QByteArray& token, std::shared_ptr<Session> session,
                     const QByteArray& previous) = 0;
    /// The live session of a token with its running-call count raised, or nullptr when the
    /// token is unknown, ended or expired.
    virtual std::shared_ptr<Session> use(const QByteArray& token) = 0;
    virtual void end(const QByteArray& token) = 0;
    /// The session's current company changed.
    virtual void companyChanged(const QByteArray& token, const Session& session)
    {
        (void)token;
        (void)session;
    }
};

/// Sessions in this process's memory, forgotten after `idleTimeout` without a call (zero:
/// never).
std::unique_ptr<SessionStore> memorySessionStore(std::chrono::milliseconds idleTimeout);

/// Sessions in the PostgreSQL database behind `pool`, cached here for `cacheFor`. Creates its
/// table when it is missing.
std::unique_ptr<SessionStore> sharedSessionStore(ConnectionPool& pool,
                                                 std::chrono::milliseconds idleTimeout,
                                                 std::chrono::milliseconds cacheFor);

} // namespace orv::appserver
