#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One column's line of SHOW CREATE TABLE, read for what an edit of the column must write again.
// SHOW FULL COLUMNS cannot tell DEFAULT '' from no default on every type, shows MariaDB's
// TEXT and BLOB literals with their quotes and its expressions like literals, and leaves out
// column CHECKs and INVISIBLE; the line has all of them as the server would read them back.
namespace Velmorant {

struct ColumnDefinition {
    enum class Default { None, Null, Literal, CurrentTimestamp, Expression };

    Default defaultKind = Default::None;
    // A literal's value (a text unquoted, a number as written), or the expression as written.
    QString defaultText;
    // MariaDB's JSON: a utf8mb4_bin LONGTEXT with CHECK (json_valid(column)), which writing the
    // type JSON again gives back.
    bool json = false;
    // Everything after the type other than character set, collation, NULL or NOT NULL, DEFAULT,
    // AUTO_INCREMENT, ON UPDATE CURRENT_TIMESTAMP and COMMENT, each clause as written.
    QStringList otherAttributes;

    static ColumnDefinition parse(const QString &line);

    // A literal whose text may not be the server's: the line writes '?' for a character the
    // metadata character set lacks, and a binary default's bytes, which need not be UTF-8.
    bool literalMayBeInexact() const;

    friend bool operator==(const ColumnDefinition &, const ColumnDefinition &) = default;
};

// The column lines of a CREATE TABLE statement (without the separator), by column name; lines
// of keys and constraints are left out.
QMap<QString, QString> columnLines(const QString &createTable);

// True for the geometry types, whose spatial reference no column line shows; `type` as a column
// list or a form writes it, in any letter case.
bool isSpatialType(const QString &type);

// True for BINARY, VARBINARY, the BLOBs, BIT and the geometry types, whose values are bytes;
// `type` as for isSpatialType.
bool isByteType(const QString &type);

} // namespace Velmorant
