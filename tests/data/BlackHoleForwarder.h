#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orv::testsupport {

/// A TCP forwarder on a loopback port in front of another one, that can stop passing the
/// server's answers on ("black hole"): the client's bytes still reach the server, nothing comes
/// back and no connection is closed, as when a network link dies in the middle of a call.
/// `heal` drops the connections it held, so that the client connects again, and forwards anew.
class BlackHoleForwarder
{
public:
    explicit BlackHoleForwarder(int upstreamPort) : m_upstream(upstreamPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~BlackHoleForwarder()
    {
        m_stop = true;
        m_thread.join();
        closeAll();
        ::close(m_listen);
    }
    BlackHoleForwarder(const BlackHoleForwarder&) = delete;
    BlackHoleForwarder& operator=(const BlackHoleForwarder&) = delete;

    int port() const { return m_port; }
    /// From now on the server's answers are swallowed.
    void blackHole() { m_blackHole = true; }
    /// Closes the connections held and forwards again; returns once they are closed.
    void heal()
    {
        std::unique_lock lock(m_mutex);
        m_healRequested = true;
        m_healed.wait(lock, [this] { return !m_healRequested; });
    }
    /// Bytes the server sent that never reached the client.
    long swallowed() const { return m_swallowed; }

private:
    struct Pair
    {
        int client = -1;
        int server = -1;
    };

    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void closeAll()
    {
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        m_pairs.clear();
    }

    // Passes what `from` has on to `to` (or drops it); false when `from` is closed.
    bool pass(int from, int to, bool drop)
    {
        char buffer[16384];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        if (drop) {
            m_swallowed += long(n);
            return true;
        }
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }

    void run()
    {
        while (!m_stop) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_healRequested) {
                    closeAll();
                    m_blackHole = false;
                    m_healRequested = false;
                    m_healed.notify_all();
                }
            }
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& p : m_pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            // Only the pairs that were polled have events; one accepted now waits for the next
            // round.
            const size_t polled = m_pairs.size();
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = loopback(m_upstream);
                if (c >= 0 && s >= 0 &&
                    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    m_pairs.push_back({c, s});
                } else {
                    ::close(c);
                    ::close(s);
                }
            }
            std::vector<Pair> kept;
            for (size_t i = 0; i < polled; ++i) {
                const Pair p = m_pairs[i];
                const short fromClient = fds[1 + 2 * i].revents;
                const short fromServer = fds[2 + 2 * i].revents;
                bool open = true;
                if (fromClient & (POLLIN | POLLHUP | POLLERR))
                    open = pass(p.client, p.server, false);
                if (open && (fromServer & (POLLIN | POLLHUP | POLLERR)))
                    open = pass(p.server, p.client, m_blackHole);
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            kept.insert(kept.end(), m_pairs.begin() + std::ptrdiff_t(polled), m_pairs.end());
            m_pairs = std::move(kept);
        }
    }

    int m_upstream;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_blackHole{false};
    std::atomic<long> m_swallowed{0};
    std::mutex m_mutex;
    std::condition_variable m_healed;
    bool m_healRequested = false;
    std::vector<Pair> m_pairs; // the forwarding thread's own
    std::thread m_thread;
};

} // namespace orv::testsupport
