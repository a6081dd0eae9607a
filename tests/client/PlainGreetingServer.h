#pragma once

#include <QByteArray>
#include <QtEndian>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Velmorant::ClientTest {

// A stand-in server on 127.0.0.1 that greets one client like MariaDB but offers no TLS, and keeps
// every byte the client sends. When the client answers the greeting, the stand-in can reply: ask
// for another login method, as a server (or anything in the network path) may, or turn the
// client away with an error; it keeps the client's answer to that too. It stops reading at the
// client's end of the connection, after the last packet it waits for, or after ten seconds.
class PlainGreetingServer {
public:
    // What the greeting announces besides the missing TLS.
    enum class Greeting {
        // A current server: protocol 4.1, the long scramble, plugin authentication naming the
        // plugin given.
        PluginAuthentication,
        // Protocol 4.1 and the long scramble, but no plugin authentication and no plugin name.
        NoPluginAuthentication,
        // An old server: neither the long scramble nor plugin authentication.
        OldPassword,
    };

    // reply is the body of the packet sent once the client has answered the greeting; empty, the
    // stand-in sends nothing more and only keeps the first answer.
    explicit PlainGreetingServer(
        QByteArray plugin, Greeting shape = Greeting::PluginAuthentication, QByteArray reply = {})
        : m_plugin(std::move(plugin))
        , m_shape(shape)
        , m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length)
            || ::listen(m_listener, 1)
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length))
            qFatal("the stand-in server cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PlainGreetingServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    PlainGreetingServer(const PlainGreetingServer &) = delete;
    PlainGreetingServer &operator=(const PlainGreetingServer &) = delete;

    int port() const { return m_port; }

    // Replies: a request to log in with another plugin; the old protocol's request for the old
    // password scramble, a lone 0xFE; an error, which ends the login.
    static QByteArray switchTo(const QByteArray &plugin)
    {
        return char(0xfe) + plugin + '\0' + scramble() + '\0';
    }
    static QByteArray oldPasswordRequest() { return QByteArray(1, char(0xfe)); }
    static QByteArray error(quint16 code, const QByteArray &message)
    {
        QByteArray body(3, '\0');
        body[0] = char(0xff);
        qToLittleEndian<quint16>(code, body.data() + 1);
        return body + "#28000" + message;
    }

    // Everything the client sent, once the server has stopped reading.
    QByteArray received()
    {
        // After the first call the thread is no longer joinable, and later calls return the same
        // bytes at once.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    static constexpr auto limit = std::chrono::seconds(10);

    // Also a question of the dialog plugin ("\x04": the password), so that a client that takes
    // the greeting's data as the dialog's first question answers with the password.
    static QByteArray scramble() { return QByteArray("\x04Password: 456789abc"); }

    static QByteArray packet(const QByteArray &body, char sequence)
    {
        QByteArray header(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), header.data());
        header[3] = sequence;
        return header + body;
    }

    QByteArray greeting() const
    {
        // Protocol 4.1, secure connection, plugin authentication, connection attributes: what
        // a current server announces, less CLIENT_SSL (0x800).
        quint32 capabilities = 0x0001 | 0x0004 | 0x0008 | 0x0200 | 0x2000 | 0x8000 | (1u << 16)
            | (1u << 17) | (1u << 19) | (1u << 20) | (1u << 21);
        if (m_shape != Greeting::PluginAuthentication)
            capabilities &= ~(1u << 19);
        if (m_shape == Greeting::OldPassword)
            capabilities &= ~(0x0200u | 0x8000u);
        QByteArray body;
        body += char(10);
        body += QByteArray("5.5.5-10.11.0-MariaDB stand-in") + '\0';
        body += QByteArray("\x07\0\0\0", 4); // connection id
        body += scramble().left(8) + '\0';
        body += char(capabilities & 0xff);
        body += char((capabilities >> 8) & 0xff);
        body += char(45); // utf8mb4_general_ci
        body += QByteArray("\x02\0", 2); // autocommit
        body += char((capabilities >> 16) & 0xff);
        body += char((capabilities >> 24) & 0xff);
        body += char(m_shape == Greeting::PluginAuthentication ? scramble().size() + 1 : 0);
        body += QByteArray(10, '\0');
        if (m_shape != Greeting::OldPassword)
            body += scramble().mid(8) + '\0';
        if (m_shape == Greeting::PluginAuthentication)
            body += m_plugin + '\0';
        return packet(body, 0);
    }

    void serve()
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const int client = acceptBefore(deadline);
        if (client < 0)
            return;
        const QByteArray hello = greeting();
        if (::send(client, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()
            && readPacket(client, deadline) && !m_reply.isEmpty()) {
            const char sequence = char(m_received.at(3) + 1);
            const QByteArray asked = packet(m_reply, sequence);
            if (::send(client, asked.constData(), size_t(asked.size()), MSG_NOSIGNAL)
                == asked.size())
                readPacket(client, deadline);
        }
        ::close(client);
    }

    int acceptBefore(std::chrono::steady_clock::time_point deadline)
    {
        pollfd waiting {m_listener, POLLIN, 0};
        // 1 means a client is waiting, 0 that time ran out and -1 an error.
        if (::poll(&waiting, 1, remaining(deadline)) != 1)
            return -1;
        return ::accept(m_listener, nullptr, nullptr);
    }

    // Reads until one more whole packet has arrived; false when the client ended first.
    bool readPacket(int client, std::chrono::steady_clock::time_point deadline)
    {
        const qsizetype start = m_read;
        while (!wholePacketAt(start)) {
            pollfd waiting {client, POLLIN, 0};
            if (::poll(&waiting, 1, remaining(deadline)) != 1)
                return false;
            char buffer[4096];
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            m_received.append(buffer, count);
        }
        m_read = start + 4 + packetLength(start);
        return true;
    }

    qsizetype packetLength(qsizetype at) const
    {
        return qFromLittleEndian<quint32>(m_received.constData() + at) & 0xffffff;
    }

    bool wholePacketAt(qsizetype at) const
    {
        return m_received.size() >= at + 4 && m_received.size() >= at + 4 + packetLength(at);
    }

    // Never negative, because poll takes a negative timeout as no limit.
    static int remaining(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    QByteArray m_plugin;
    Greeting m_shape;
    QByteArray m_reply;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_received;
    qsizetype m_read = 0;
};

} // namespace Velmorant::ClientTest
