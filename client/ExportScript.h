#pragma once

#include <QByteArray>
#include <QString>

namespace Velmorant {

class MySQLConnection;

// Writes one database as a replayable SQL script; the body of MySQLConnection::backup.
class ExportScript {
public:
    // Lower-case hexadecimal digits of the bytes, two per byte.
    static QByteArray hex(const char *bytes, unsigned long length);
    // The text of a comment line: line breaks would end the comment and turn the rest into SQL.
    static QString commentText(const QString &text);
};

} // namespace Velmorant
