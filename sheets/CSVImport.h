#pragma once

#include "core/CSV.h"
#include "core/ColumnInfo.h"
#include "sheets/ManagementForms.h"
#include "sheets/ManagementView.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Velmorant {

// Appending the rows of a CSV file to the selected table: reading and checking the file, the
// statements of the import and its transaction. Plain functions, so that tests call them directly.
namespace CSVImport {

inline constexpr qint64 maxFileBytes = 10'000'000;
inline constexpr qsizetype batchRows = 200;
inline constexpr qsizetype previewRows = 6;

// The file's text: at most maxFileBytes, valid UTF-8, one leading byte-order mark dropped.
// Throws AppError with the read failure's description or the limit and encoding messages.
QString readFile(const QString &path);
QString decode(const QByteArray &bytes);

// Parses the text and checks the header against the table's columns; throws AppError.
QList<CSVRow> parse(const QString &text, const std::vector<ColumnInfo> &columns);
void checkHeader(const QList<CSVRow> &rows, const std::vector<ColumnInfo> &columns);

// What the import needs before it asks: a header and a data row, every row as wide as the
// header. Throws AppError.
void checkRows(const QList<CSVRow> &rows);

QList<QStringList> texts(const QList<CSVRow> &rows);
// The rows to import: the parsed ones while the state still holds their texts, else the state's
// texts as unquoted fields.
QList<CSVRow> rowsForImport(const QList<QStringList> &stateRows, const QList<CSVRow> &parsed);

QString summary(const QList<QStringList> &rows);
QStringList previewLines(const QList<QStringList> &rows);
QString confirmTitle(qsizetype dataRows);
QString confirmDetail(const QString &profileName, const QString &database, const QString &table);

// Only a bare \N is the NULL marker: a quoted "\N" is the text the file wrote.
std::optional<QString> value(const CSVField &field, bool csvNull);
QString columnList(const CSVRow &header);
// Per header field: whether its column holds bytes (BINARY, VARBINARY, the BLOBs, BIT and the
// spatial types), which the grid and the CSV export show as "0x" and hexadecimal digits.
QList<bool> binaryColumns(const CSVRow &header, const std::vector<ColumnInfo> &columns);
// One data row's "(" + values + ")" of an INSERT. In a binary column a value in the "0x" form
// is written as the bytes it shows, so that an exported page imports back unchanged; any other
// text stays text.
QString rowTuple(const CSVRow &row, bool csvNull, const QList<bool> &binary = {});

// Runs the whole import through `run` (one statement, throws on failure) in one transaction:
// INSERTs of at most batchRows rows and maxStatementBytes bytes of UTF-8 each (values with
// quotes go in hexadecimal, twice their size). A failing INSERT or COMMIT is rolled back and its
// failure thrown, as is a row too large for any statement; a failing rollback is ignored.
// Returns the number of data rows.
using StatementRunner = std::function<void(const QString &sql)>;
qsizetype importRows(const StatementRunner &run, const QString &qualifiedTable,
    const CSVRow &header, const QList<CSVRow> &dataRows, bool csvNull, qint64 maxStatementBytes,
    const QList<bool> &binary = {});

// The import that the sheet's primary button starts; throws AppError.
void importCSV(ManagementView &view);

} // namespace CSVImport

// The CSV kind's form: file choice, help, the NULL switch, summary and preview, the warning.
class CSVImportForm : public ManagementForm {
    Q_OBJECT
public:
    CSVImportForm(ManagementView &view, QWidget *parent);

    // The rows of the last accepted file, with their quoting.
    const QList<CSVRow> &parsedRows() const { return m_parsed; }
    // The button's action; every failure goes to the sheet's error.
    void choose();
    void refresh() override;

private:
    ManagementView &m_view;
    QList<CSVRow> m_parsed;
    QList<QStringList> m_shownRows;
    bool m_rowsShown = false;
    QPushButton *m_choose;
    QLabel *m_name;
    QCheckBox *m_null;
    QLabel *m_summary;
    QWidget *m_preview;
    QVBoxLayout *m_previewLayout;
    QList<QLabel *> m_previewLabels;
};

} // namespace Velmorant
