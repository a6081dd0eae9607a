// The SQL editor's tabs, script runs and cancel.
#include "session/ServerSession.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"
#include "core/SQLScript.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <thread>

namespace Velmorant {

namespace {

// What a script changes of its session and a restore must leave as it was. autocommit is not
// among them: turning it back on would commit what a failed script left in a transaction.
const QStringList scriptSettings {QStringLiteral("foreign_key_checks"),
    QStringLiteral("unique_checks"), QStringLiteral("time_zone"), QStringLiteral("sql_mode"),
    QStringLiteral("character_set_client"), QStringLiteral("character_set_connection"),
    QStringLiteral("character_set_results"), QStringLiteral("collation_connection")};

// The statement that puts the session's settings back as they are now.
QString settingsRestore(MySQLConnection &client)
{
    QStringList reads;
    for (const QString &name : scriptSettings)
        reads.append(QStringLiteral("@@SESSION.") + name);
    const QueryResult now = client.query(QStringLiteral("SELECT ") + reads.join(u','));
    if (now.rows.empty() || now.rows.front().size() != scriptSettings.size())
        throw AppError(QStringLiteral("The server did not report the session's settings."));
    // Switches such as foreign_key_checks take a number, not its text.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QStringList assignments;
    for (qsizetype index = 0; index < scriptSettings.size(); ++index) {
        const Cell &value = now.rows.front()[index];
        assignments.append(scriptSettings[index] + QStringLiteral(" = ")
            + (value && number.match(*value).hasMatch() ? *value : SQL::value(value)));
    }
    return QStringLiteral("SET SESSION ") + assignments.join(QStringLiteral(", "));
}

// Whether a statement may change the connection's default database: USE, a DROP of it, or
// either hidden in a comment that the server runs.
bool mayMoveDatabase(const QString &statement)
{
    const QString keyword = SQL::leadingKeyword(statement);
    return keyword == u"USE" || keyword == u"DROP" || statement.contains(u"/*!")
        || statement.contains(u"/*M!", Qt::CaseInsensitive);
}

} // namespace

// What a script run leaves: its results, or the message of the statement that stopped it, and
// the connection's default database afterwards, which its statements may have changed.
struct ServerSession::ScriptRun {
    std::vector<QueryResult> results;
    std::optional<QString> failure;
    // Absent when it could not be read: the session then keeps what it shows.
    std::optional<Cell> database;
};

// Adds a tab holding the given text, makes it active and switches the workspace to the editor.
// Without a title the tab is numbered from the current count, so with two tabs open the new one is
// called "Query 3". An empty string passed as title counts as a title and is kept.
void ServerSession::newTab(const QString &sql, std::optional<QString> title)
{
    QueryTab tab;
    tab.title = title ? *title : QStringLiteral("Query ") + QString::number(m_tabs.size() + 1);
    tab.sql = sql;
    // Read before the tab is moved into the list, because it is needed afterwards to activate the
    // tab.
    const QUuid id = tab.id;
    // The list is changed on a copy and handed over whole through setTabs(). Activation comes
    // after that, when the id can already be found in the list.
    std::vector<QueryTab> tabs = m_tabs;
    tabs.push_back(std::move(tab));
    setTabs(std::move(tabs));
    setActiveTab(id);
    setMode(WorkspaceMode::Query);
}

void ServerSession::closeTab(QUuid id)
{
    if (m_tabs.size() < 2)
        return;
    const auto tab = std::find_if(
        m_tabs.begin(), m_tabs.end(), [&](const QueryTab &each) { return each.id == id; });
    if (tab != m_tabs.end() && tab->dirty) {
        const std::shared_ptr<ServerSession> keep = shared_from_this();
        if (!m_questions->confirmAction(QStringLiteral("Close an unsaved query?"),
                QStringLiteral("Save this query to a SQL file before closing if you "
                               "want to keep it."),
                QStringLiteral("Close without saving")))
            return;
    }
    std::vector<QueryTab> tabs = m_tabs;
    std::erase_if(tabs, [&](const QueryTab &each) { return each.id == id; });
    if (tabs.empty())
        return;
    m_scriptTabs.erase(id);
    setTabs(std::move(tabs));
    if (m_activeTab == id)
        setActiveTab(m_tabs.front().id);
}

void ServerSession::run(std::optional<QString> text)
{
    const QString sql = text ? *text : m_tabs[size_t(tabIndex())].sql;
    QStringList statements;
    try {
        statements = SQL::statements(sql);
    } catch (const AppError &error) {
        setError(error.message());
        return;
    }
    if (statements.isEmpty()) {
        setError(QStringLiteral("Enter a SQL statement first."));
        return;
    }
    const bool needsReview = std::any_of(statements.begin(), statements.end(),
        [](const QString &each) { return SQL::requiresReview(each); });
    if (needsReview && m_profile.readOnly) {
        setError(QStringLiteral(
            "This connection is read-only. SELECT, SHOW, DESCRIBE, and EXPLAIN are allowed."));
        return;
    }
    // Taken before the confirmation: its event loop delivers finished work and lets the user's
    // earlier clicks through, so the active tab or database may change before the answer.
    const QUuid target = m_activeTab;
    const QString database = m_database;
    const QString connection = m_profile.name;
    // What the user asked to run is never dropped without a word: a session busy when the run
    // would start says so. The question comes first: work may end, or start, while it is open.
    if (needsReview) {
        const std::shared_ptr<ServerSession> keep = shared_from_this();
        if (!m_questions->confirmSQL(sql, QStringLiteral("Run SQL that may change data?"),
                QStringLiteral("Review the SQL and the target server before running it. "
                               "DDL statements such as ALTER and DROP can commit "
                               "immediately.")))
            return;
    }
    if (refuseWhileBusy())
        return;
    const QString label = QStringLiteral("Running ") + QString::number(statements.size())
        + QStringLiteral(" statement(s)\u2026");
    // A script opened from a file may change the session's settings for its own statements;
    // whatever its outcome, the session gets its own back.
    const bool guarded = m_scriptTabs.count(target) > 0;
    const bool mayMove
        = guarded || std::any_of(statements.begin(), statements.end(), mayMoveDatabase);
    perform(
        label,
        [statements, guarded, mayMove](MySQLConnection &client) {
            ScriptRun run;
            const std::optional<QString> restore
                = guarded ? std::optional<QString>(settingsRestore(client)) : std::nullopt;
            const auto noteFailure = [&](const QString &message) {
                // A connection that is gone fails the run as such.
                if (client.isLost())
                    throw AppError(message);
                if (!run.failure)
                    run.failure = message;
            };
            run.results.reserve(size_t(statements.size()));
            for (qsizetype index = 0; index < statements.size(); ++index) {
                try {
                    run.results.push_back(client.query(statements[index]));
                } catch (const AppError &error) {
                    noteFailure(QStringLiteral("Statement ") + QString::number(index + 1)
                        + QStringLiteral(" failed: ") + error.message()
                        + QStringLiteral("\nEarlier statements may already have committed."));
                    break;
                }
            }
            // A cancel pressed as the last statement ended may stop one of these instead: each
            // gets a second try.
            for (int attempt = 0; restore && attempt < 2; ++attempt) {
                try {
                    client.query(*restore);
                    break;
                } catch (const AppError &error) {
                    if (attempt == 1)
                        noteFailure(error.message());
                    else if (client.isLost())
                        throw;
                }
            }
            for (int attempt = 0; mayMove && attempt < 2 && !run.database; ++attempt) {
                try {
                    const QueryResult where = client.query(QStringLiteral("SELECT DATABASE()"));
                    if (!where.rows.empty() && !where.rows.front().empty())
                        run.database = where.rows.front().front();
                } catch (const AppError &) {
                    if (client.isLost())
                        throw;
                }
            }
            return run;
        },
        [this, label, target, database, connection, sql](ScriptRun run) {
            if (run.database)
                followConnectionDatabase(run.database->value_or(QString()));
            if (run.failure) {
                // As a failing task: the tab keeps its results and no history entry is made.
                setError(*run.failure);
                setStatus(label + QStringLiteral(" failed"));
                return;
            }
            std::vector<QueryResult> results = std::move(run.results);
            const auto tab = std::find_if(m_tabs.begin(), m_tabs.end(),
                [&](const QueryTab &each) { return each.id == target; });
            // A tab closed while its run went on takes nothing: no results, no history.
            if (tab == m_tabs.end() || results.empty())
                return;
            double elapsed = 0;
            for (const QueryResult &result : results)
                elapsed += result.elapsed;
            const QueryResult &last = results.back();
            const QString summary
                = last.message + QStringLiteral(" \u00b7 ") + secondsText(elapsed);
            const int64_t rows = int64_t(last.rows.size());

            QueryTab updated = *tab;
            updated.result = last;
            updated.resultIndex = int64_t(results.size()) - 1;
            updated.results = std::move(results);
            setTab(tab - m_tabs.begin(), std::move(updated));
            setStatus(summary);

            // Account statements carry passwords: they never reach the history file.
            const QString upper = sql.toUpper();
            if (!upper.contains(u"IDENTIFIED") && !upper.contains(u"PASSWORD") && m_onHistory) {
                QueryLog log;
                log.date = QDateTime::currentDateTimeUtc();
                log.connection = connection;
                log.database = database;
                log.sql = sql;
                log.elapsed = elapsed;
                log.rows = rows;
                m_onHistory(log);
            }
            setMode(WorkspaceMode::Query);
        });
}

void ServerSession::cancel()
{
    if (!cancellable())
        return;
    const std::shared_ptr<RunningTask> state = m_runningTask;
    {
        const std::lock_guard lock(state->mutex);
        if (state->cancelling)
            return;
        state->cancelling = true;
    }
    const auto done = [state] {
        const std::lock_guard lock(state->mutex);
        state->cancelling = false;
    };
    QString password;
    try {
        password = loadPassword();
    } catch (...) {
        done();
        setError(failureText(std::current_exception()));
        return;
    }
    // KILL needs no database, and the profile's may be gone.
    ConnectionProfile profile = m_profile;
    profile.database.clear();
    std::weak_ptr<ServerSession> weak = weak_from_this();
    std::thread([weak, state, done, profile, password, threadId = m_connectionID,
                    target = m_taskNumber] {
        MySQLThreadScope scope;
        try {
            MySQLConnection connection(profile);
            connection.connect(password);
            {
                // The task pressed for may have ended meanwhile; the next one is not stopped.
                const std::lock_guard lock(state->mutex);
                if (state->running == target)
                    connection.query(QStringLiteral("KILL QUERY ") + QString::number(threadId));
            }
            connection.close();
        } catch (...) {
            postToMain([weak, message = failureText(std::current_exception())] {
                if (std::shared_ptr<ServerSession> session = weak.lock())
                    session->setError(QStringLiteral("Could not cancel: ") + message);
            });
        }
        done();
    }).detach();
}

void ServerSession::finishBeforeQuit(std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock lock(m_runningTask->mutex);
        m_runningTask->ended.wait_until(
            lock, deadline, [this] { return m_runningTask->running == 0; });
    }
    // A stopped export removes its file itself; one still writing has it taken away.
    if (!m_partialFile.isEmpty())
        QFile::remove(m_partialFile);
}

} // namespace Velmorant
