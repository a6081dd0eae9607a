#pragma once

#include "core/ColumnInfo.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Velmorant {

class MySQLConnection;

// Writes one database as a SQL script that replays statement by statement: tables with their
// rows, then views, all read inside one consistent snapshot. The body of MySQLConnection::backup.
class ExportScript {
public:
    ExportScript(MySQLConnection &connection, QString database, QString path,
        std::function<void(const QString &)> progress);

    void write();

    // A name as it may stand in a "-- " comment line: a line break would end the comment and
    // hand the rest of the name to the server as SQL on replay.
    static QString commentText(const QString &text);

private:
    // A view as read inside the snapshot: its CREATE statement, and its columns' names with
    // the types that stand in for theirs.
    struct View {
        QString name;
        QString definition;
        QStringList columns;
        QStringList types;
    };

    void put(const QByteArray &bytes);
    void writeTable(const QString &table);
    void writeRows(const QString &table, const std::vector<ColumnInfo> &columns);
    std::optional<View> readView(const QString &name);
    void writeViews(const std::vector<View> &views, const QStringList &names);
    void finish();
    void restoreSessionSettings();

    MySQLConnection &m_connection;
    QString m_database;
    QString m_path;
    std::function<void(const QString &)> m_progress;
    QFile m_file;
    // Script text not yet written to m_file.
    QByteArray m_pending;
    QString m_previousTimeZone;
    QString m_previousSQLMode;
};

} // namespace Velmorant
