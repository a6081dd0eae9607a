#pragma once

#include "core/ConnectionProfile.h"
#include "core/JsonRecords.h"
#include "tests/session/SessionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <deque>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Shared helpers of the main-window tests: saved profiles written where the store reads them,
// a recorder that answers the confirmation questions, and a server that accepts connections and
// never answers, so that a session stays busy connecting for as long as a test needs.
namespace Velmorant::RootFixture {

inline ConnectionProfile profile(const QString &name, const QString &host, int port = 3306)
{
    ConnectionProfile made;
    made.name = name;
    made.host = host;
    made.port = port;
    made.user = QStringLiteral("root");
    return made;
}

inline void writeProfiles(const QString &folder, const std::vector<ConnectionProfile> &profiles)
{
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/connections.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = JsonRecords::encodeProfiles(profiles);
    QCOMPARE(file.write(bytes), bytes.size());
}

// While it lives, answers the confirmAction questions of `questions` in order from a list (an
// empty list declines) and records the titles.
class Confirmations {
public:
    explicit Confirmations(SessionTest::ScriptedQuestions &questions, std::deque<bool> answers = {})
        : m_questions(questions)
        , m_answers(std::move(answers))
    {
        m_questions.action
            = [this](const QString &title, const QString &detail, const QString &button) {
                  titles.append(title);
                  details.append(detail);
                  buttons.append(button);
                  if (m_answers.empty())
                      return false;
                  const bool answer = m_answers.front();
                  m_answers.pop_front();
                  return answer;
              };
    }
    ~Confirmations() { m_questions.action = nullptr; }

    QStringList titles;
    QStringList details;
    QStringList buttons;

private:
    SessionTest::ScriptedQuestions &m_questions;
    std::deque<bool> m_answers;
};

// A loopback port whose connections the kernel completes but nobody ever greets, so that a
// client waits for the server's first packet. Closing it resets the waiting connections.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on the loopback address");
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }

    int port() const { return m_port; }
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace Velmorant::RootFixture
