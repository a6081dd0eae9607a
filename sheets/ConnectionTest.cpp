#include "sheets/ConnectionTest.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "sheets/ConnectionRules.h"

#include <QObject>
#include <QThread>

#include <exception>
#include <memory>

namespace Velmorant::ConnectionTest {

ConnectionTestOutcome run(const ConnectionProfile &profile, const QString &password)
{
    try {
        MySQLConnection connection(profile);
        connection.connect(password);
        const QString report
            = ConnectionRules::testReport(connection.version(), connection.cipher());
        connection.close();
        return {true, report};
    } catch (const AppError &error) {
        return {false, error.message()};
    } catch (const std::exception &error) {
        // Nothing may leave the thread's function: std::terminate would end the application.
        return {false, QString::fromLocal8Bit(error.what())};
    }
}

void start(ConnectionProfile profile, QString password, QObject *context,
    std::function<void(const ConnectionTestOutcome &)> done)
{
    // Written by the thread before it finishes, read on context's thread after finished arrives.
    auto outcome = std::make_shared<ConnectionTestOutcome>();
    QThread *thread
        = QThread::create([profile = std::move(profile), password = std::move(password), outcome] {
              MySQLThreadScope scope;
              *outcome = run(profile, password);
          });
    // The thread has no parent: a sheet that closes meanwhile must not destroy a running thread.
    QObject::connect(
        thread, &QThread::finished, context, [outcome, done = std::move(done)] { done(*outcome); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace Velmorant::ConnectionTest
