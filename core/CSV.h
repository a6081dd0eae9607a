#pragma once

#include "core/QueryResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Velmorant {

// One field as read from CSV text. A field is quoted when it opened with a double quote, which
// is what tells the text \N apart from the NULL marker \N.
struct CSVField {
    QString text;
    bool quoted = false;

    friend bool operator==(const CSVField &, const CSVField &) = default;
};

using CSVRow = QList<CSVField>;

namespace SQL {

// The system's one CSV form: a header line of the column names, then one line per row; every
// field in double quotes (inner double quotes doubled), SQL NULL as a bare \N; every line ends
// in CR LF.
QString csv(const QueryResult &result);

// Reads CSV text into rows of fields with their quoting. Rows end at LF, CR or CR LF outside
// quotes; a line end after the last row adds no row, and a last row of one quoted empty field
// stays. Throws AppError when the text ends inside a quoted field.
QList<CSVRow> parseCSVFields(const QString &text);

// The texts of parseCSVFields(), without the quoting: \N comes back as those two characters.
QList<QStringList> parseCSV(const QString &text);

} // namespace SQL

} // namespace Velmorant
