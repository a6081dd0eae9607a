/*
 * Plays the server side of a MySQL handshake on a background thread, so that a test can see what a
 * client sends to a server without TLS. The constructor opens the port and starts the thread,
 * which accepts one client, sends the greeting and collects the reply. received() joins that
 * thread before it reads the bytes, so the two threads need no lock. One deadline covers the
 * accept and the reads together.
 */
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

// A stand-in server on 127.0.0.1 that greets one client like MariaDB but offers no TLS, asks for
// the given authentication plugin, and keeps every byte the client sends. It stops reading at
// the client's end of the connection, after one whole packet, or after ten seconds.
class PlainGreetingServer {
public:
    explicit PlainGreetingServer(QByteArray plugin)
        : m_plugin(std::move(plugin))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // These calls return 0 on success, so a nonzero result is a failure. The port was left at
        // 0 for the kernel to choose, and getsockname reads it back. Listening starts here, before
        // the thread does, so a client can connect as soon as the constructor returns.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length)
            || ::listen(m_listener, 1)
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length))
            qFatal("the stand-in server cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses m_listener from the new thread.
        m_thread = std::thread([this] { serve(); });
    }
    // The thread polls the listener, so it must end before the descriptor is closed. If no client
    // came, this can wait until the deadline.
    ~PlainGreetingServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    // The thread holds this object's address, so the object must stay where it is.
    PlainGreetingServer(const PlainGreetingServer &) = delete;
    PlainGreetingServer &operator=(const PlainGreetingServer &) = delete;

    int port() const { return m_port; }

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

    // Builds the first handshake packet: a 4-byte header, then the body. The 20-byte scramble is
    // sent in two pieces, 8 bytes here and 12 further on, each followed by a zero byte.
    QByteArray greeting() const
    {
        // Protocol 4.1, secure connection, plugin authentication, connection attributes: what
        // a current server announces, less CLIENT_SSL (0x800).
        const quint32 capabilities = 0x0001 | 0x0004 | 0x0008 | 0x0200 | 0x2000 | 0x8000
            | (1u << 16) | (1u << 17) | (1u << 19) | (1u << 20) | (1u << 21);
        const QByteArray scramble("0123456789abcdefghij");
        QByteArray body;
        // The protocol version, 10.
        body += char(10);
        body += QByteArray("5.5.5-10.11.0-MariaDB stand-in") + '\0';
        body += QByteArray("\x07\0\0\0", 4); // connection id
        body += scramble.left(8) + '\0';
        body += char(capabilities & 0xff);
        body += char((capabilities >> 8) & 0xff);
        body += char(45); // utf8mb4_general_ci
        body += QByteArray("\x02\0", 2); // autocommit
        body += char((capabilities >> 16) & 0xff);
        body += char((capabilities >> 24) & 0xff);
        // 20 scramble bytes and the closing zero give 21.
        body += char(scramble.size() + 1);
        body += QByteArray(10, '\0');
        body += scramble.mid(8) + '\0';
        body += m_plugin + '\0';
        QByteArray packet(4, '\0');
        // The length takes three bytes and the sequence number the fourth. A body shorter than 16
        // MB leaves that fourth byte 0.
        qToLittleEndian<quint32>(quint32(body.size()), packet.data()); // sequence number 0
        return packet + body;
    }

    void serve()
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const int client = acceptBefore(deadline);
        if (client < 0)
            return;
        const QByteArray hello = greeting();
        // MSG_NOSIGNAL turns a client that has already hung up into a failed send, where SIGPIPE
        // would end the test process.
        if (::send(client, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size())
            readUntil(client, deadline);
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

    void readUntil(int client, std::chrono::steady_clock::time_point deadline)
    {
        while (!wholePacket()) {
            pollfd waiting {client, POLLIN, 0};
            if (::poll(&waiting, 1, remaining(deadline)) != 1)
                return;
            char buffer[4096];
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            // 0 is the client's end of the connection and a negative count an error. Bytes from
            // earlier rounds are kept.
            if (count <= 0)
                return;
            m_received.append(buffer, count);
        }
    }

    bool wholePacket() const
    {
        // The header must be complete before its length can be read. The mask drops the sequence
        // number: 20 00 00 01 in hexadecimal reads as 0x01000020, gives 0x20, and so asks for 4 +
        // 32 = 36 bytes.
        if (m_received.size() < 4)
            return false;
        const quint32 length = qFromLittleEndian<quint32>(m_received.constData()) & 0xffffff;
        return m_received.size() >= qsizetype(4 + length);
    }

    // Never negative, because poll takes a negative timeout as no limit.
    static int remaining(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    QByteArray m_plugin;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace Velmorant::ClientTest
