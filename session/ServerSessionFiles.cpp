#include "session/ServerSession.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/CSV.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringDecoder>

namespace Velmorant {

namespace {

constexpr qsizetype scriptByteLimit = 20'000'000;

// A name offered in a save panel that comes from the server: a path separator in it must not
// pick another folder.
QString safeFileName(const QString &name)
{
    QString safe = name;
    return safe.replace(u'/', u'_');
}

// The name without its last extension; a name that only starts with a dot keeps it.
QString withoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

void ServerSession::exportCSV()
{
    // The panel runs an event loop in which queued results may land: keep what is shown now.
    const QueryResult result = currentResult();
    if (result.fields.empty())
        return;
    const QString name = m_selectedTable.isEmpty() ? QStringLiteral("query-results")
                                                   : safeFileName(m_selectedTable);
    // The panel's event loop may let the store drop the session meanwhile.
    const std::shared_ptr<ServerSession> keep = shared_from_this();
    const std::optional<QString> chosen = m_questions->askSave({name + QStringLiteral(".csv"),
        {QStringLiteral("Comma-separated values (*.csv)")}, QStringLiteral("csv")});
    if (!chosen)
        return;
    try {
        FileWrite::replace(*chosen, SQL::csv(result).toUtf8());
    } catch (const AppError &failure) {
        setError(failure.message());
        return;
    }
    setStatus(QStringLiteral("Exported ") + QString::number(result.rows.size())
        + QStringLiteral(" displayed rows"));
}

void ServerSession::backup()
{
    if (m_database.isEmpty()) {
        setError(QStringLiteral("Select a database first."));
        return;
    }
    // A busy session would only refuse the export after the panel; ask for no file it will not
    // write.
    if (m_busy)
        return;
    if (!m_connected) {
        setError(QStringLiteral("Connect to this server first."));
        return;
    }
    const QString database = m_database;
    // The panel's event loop may let the store drop the session meanwhile.
    const std::shared_ptr<ServerSession> keep = shared_from_this();
    const std::optional<QString> chosen
        = m_questions->askSave({safeFileName(database) + QStringLiteral("-export.sql"), {}, {}});
    if (!chosen)
        return;
    // Work may have started while the panel was open: say so rather than drop the export.
    if (m_busy) {
        refuseWhileBusy();
        return;
    }

    const QFileInfo destinationInfo(*chosen);
    const QString destination = destinationInfo.absoluteFilePath();
    const QString fileName = destinationInfo.fileName();
    const QString temporary = FileWrite::temporaryBeside(destination);

    perform(
        QStringLiteral("Exporting schema and data…"),
        [this, database, temporary, destination](MySQLConnection &connection) {
            try {
                connection.backup(database, temporary, [this](const QString &name) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, name] {
                            setStatus(QStringLiteral("Exporting ") + name + QStringLiteral("…"));
                        },
                        Qt::QueuedConnection);
                });
                FileWrite::moveIntoPlace(temporary, destination);
            } catch (...) {
                QFile::remove(temporary);
                throw;
            }
            return true;
        },
        [this, fileName](bool) {
            m_partialFile.clear();
            setStatus(QStringLiteral("Schema and data exported to ") + fileName);
        });
    // Known while the export runs, so that the end of the program can take it away.
    m_partialFile = m_busy ? temporary : QString();
}

void ServerSession::importSQL()
{
    // The panel's event loop may let the store drop the session meanwhile.
    const std::shared_ptr<ServerSession> keep = shared_from_this();
    const std::optional<QString> chosen = m_questions->askOpen({});
    if (!chosen)
        return;
    QFile file(*chosen);
    try {
        FileRead::openRegular(file);
    } catch (const AppError &failure) {
        setError(failure.message());
        return;
    }
    // A leading byte-order mark is no part of the text. The size is checked before anything is
    // read, and a file that grows meanwhile is read one byte past the limit only.
    constexpr qint64 fileByteLimit = scriptByteLimit + 3;
    const QString tooLarge
        = QStringLiteral("Use a command-line import for scripts larger than 20 MB.");
    if (file.size() > fileByteLimit) {
        setError(tooLarge);
        return;
    }
    const QByteArray bytes = file.read(fileByteLimit + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(file.errorString());
        return;
    }
    if (bytes.size() > fileByteLimit) {
        setError(tooLarge);
        return;
    }
    const QString fileName = QFileInfo(*chosen).fileName();
    // Stateless: a file that ends inside a letter is an error, not a letter silently dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        setError(
            QStringLiteral("The file “%1” couldn’t be opened using text encoding Unicode (UTF-8).")
                .arg(fileName));
        return;
    }
    if (text.toUtf8().size() > scriptByteLimit) {
        setError(tooLarge);
        return;
    }
    newTab(text, fileName);
    m_scriptTabs.insert(m_activeTab);
    setStatus(QStringLiteral("Script loaded for review. Run to import."));
}

void ServerSession::saveQuery()
{
    // The tab is chosen now: the panel's event loop must not change which text is saved.
    const QueryTab tab = m_tabs.at(size_t(tabIndex()));
    // The panel's event loop may let the store drop the session meanwhile.
    const std::shared_ptr<ServerSession> keep = shared_from_this();
    const std::optional<QString> chosen
        = m_questions->askSave({safeFileName(tab.title) + QStringLiteral(".sql"), {}, {}});
    if (!chosen)
        return;
    try {
        FileWrite::replace(*chosen, tab.sql.toUtf8());
    } catch (const AppError &failure) {
        setError(failure.message());
        return;
    }
    for (size_t index = 0; index < m_tabs.size(); ++index) {
        if (m_tabs[index].id != tab.id)
            continue;
        QueryTab saved = m_tabs[index];
        saved.title = withoutExtension(QFileInfo(*chosen).fileName());
        // Text typed after the snapshot is not in the file.
        if (saved.sql == tab.sql)
            saved.dirty = false;
        setTab(qsizetype(index), std::move(saved));
        break;
    }
    setStatus(QStringLiteral("Query saved"));
}

void ServerSession::executeReviewed(const QString &sql, const QString &title)
{
    newTab(sql, title);
}

} // namespace Velmorant
