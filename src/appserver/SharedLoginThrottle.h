#pragma once

#include "appserver/LoginThrottle.h"

#include <chrono>
#include <memory>

namespace orv::appserver {

class ConnectionPool;

/// The failed-login counts a server consults before it checks a password: its own
/// LoginThrottle on SQLite, or the table `orv_login_failure` on PostgreSQL, which every daemon
/// on the database shares, so that spreading the guesses over several daemons gains a guesser
/// nothing. Both follow the same LoginThrottle::Policy.
class LoginAttempts
{
public:
    virtual ~LoginAttempts() = default;
    /// How long a login of this user from this address must still wait (zero: it may go on);
    /// `knownUser` says whether the name is one of the server's users. LoginThrottle has the rule.
    virtual std::chrono::milliseconds wait(const QString& user, const QString& address,
                                           bool knownUser) = 0;
    virtual void failed(const QString& user, const QString& address, bool knownUser) = 0;
    virtual void succeeded(const QString& user, const QString& address) = 0;
};

/// Counts in this process's memory.
std::unique_ptr<LoginAttempts> localLoginAttempts(LoginThrottle::Policy policy = {});

/// Counts in the PostgreSQL database behind `pool` (creates its table when it is missing).
std::unique_ptr<LoginAttempts> sharedLoginAttempts(ConnectionPool& pool,
                                                   LoginThrottle::Policy policy = {});

} // namespace orv::appserver
