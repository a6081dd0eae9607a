// The SQL editor's tabs, script runs and cancel.
#include "session/ServerSession.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"
#include "core/SQLScript.h"
#include "session/Confirmations.h"

#include <algorithm>
#include <thread>

namespace Velmorant {

void ServerSession::newTab(const QString &sql, std::optional<QString> title)
{
    QueryTab tab;
    tab.title = title ? *title : QStringLiteral("Query ") + QString::number(m_tabs.size() + 1);
    tab.sql = sql;
    const QUuid id = tab.id;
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
        if (!confirmAction(QStringLiteral("Close an unsaved query?"),
                QStringLiteral("Save this query to a SQL file before closing if you "
                               "want to keep it."),
                QStringLiteral("Close without saving")))
            return;
    }
    std::vector<QueryTab> tabs = m_tabs;
    std::erase_if(tabs, [&](const QueryTab &each) { return each.id == id; });
    if (tabs.empty())
        return;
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
    if (needsReview) {
        const std::shared_ptr<ServerSession> keep = shared_from_this();
        if (!confirmSQL(sql, QStringLiteral("Run SQL that may change data?"),
                QStringLiteral("Review the SQL and the target server before running it. "
                               "DDL statements such as ALTER and DROP can commit "
                               "immediately.")))
            return;
    }
    const QString label = QStringLiteral("Running ") + QString::number(statements.size())
        + QStringLiteral(" statement(s)\u2026");
    perform(
        label,
        [statements](MySQLConnection &client) {
            std::vector<QueryResult> results;
            results.reserve(size_t(statements.size()));
            for (qsizetype index = 0; index < statements.size(); ++index) {
                try {
                    results.push_back(client.query(statements[index]));
                } catch (const AppError &error) {
                    throw AppError(QStringLiteral("Statement ") + QString::number(index + 1)
                        + QStringLiteral(" failed: ") + error.message()
                        + QStringLiteral("\nEarlier statements may already have "
                                         "committed."));
                }
            }
            return results;
        },
        [this, target, database, connection, sql](std::vector<QueryResult> results) {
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
    QString password;
    try {
        password = loadPassword(id());
    } catch (...) {
        setError(failureText(std::current_exception()));
        return;
    }
    // KILL needs no database, and the profile's may be gone.
    ConnectionProfile profile = m_profile;
    profile.database.clear();
    std::weak_ptr<ServerSession> weak = weak_from_this();
    std::thread([weak, profile, password, threadId = m_connectionID] {
        MySQLThreadScope scope;
        try {
            MySQLConnection connection(profile);
            connection.connect(password);
            connection.query(QStringLiteral("KILL QUERY ") + QString::number(threadId));
            connection.close();
        } catch (...) {
            postToMain([weak, message = failureText(std::current_exception())] {
                if (std::shared_ptr<ServerSession> session = weak.lock())
                    session->setError(QStringLiteral("Could not cancel: ") + message);
            });
        }
    }).detach();
}

} // namespace Velmorant
