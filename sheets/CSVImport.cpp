/*
 * Appends the rows of a UTF-8 CSV file to the selected table with INSERT statements inside one
 * transaction. A chosen file is read, decoded, parsed and checked against the table's columns, and
 * only then replaces the texts in the sheet's state and the form's parsed rows, which also
 * remember which fields were quoted. The import brings the two together again, checks the row
 * widths, asks the user and hands the session a task that builds and runs the batches. The form
 * shows what the state holds and compares before it writes, so that showing a value does not count
 * as an edit.
 */
#include "sheets/CSVImport.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "core/AppError.h"
#include "core/FileRead.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "sheets/ConnectionRules.h"
#include "sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

using namespace SheetWidgets;

namespace CSVImport {

namespace {

const QString nullMarker = QStringLiteral("\\N");

} // namespace

QString readFile(const QString &path)
{
    QFile file(path);
    FileRead::openRegular(file);
    // One byte past the limit tells an oversized file without reading all of it.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // A failed read returns short or empty bytes instead of throwing, so the error has to be asked
    // for before the bytes are taken as the file's content.
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    return decode(bytes);
}

QString decode(const QByteArray &bytes)
{
    if (bytes.size() > maxFileBytes)
        throw AppError(QStringLiteral("Use SQL import for files larger than 10 MB."));
    // Stateless: a sequence cut off at the end is an error, not input held for a next call.
    // The byte-order mark is kept here and dropped once below, so a second one stays.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The call only prepares the conversion; assigning it to a QString runs it. hasError()
    // therefore has to come after this line, as no byte has been looked at before it.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("The CSV must use UTF-8 encoding."));
    // Left in, the mark would become part of the first header name: a column id would be looked up
    // as U+FEFF followed by id and refused as unknown.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QList<CSVRow> parse(const QString &text, const std::vector<ColumnInfo> &columns)
{
    QList<CSVRow> rows = SQL::parseCSVFields(text);
    checkHeader(rows, columns);
    return rows;
}

// Names must match exactly, letter case included. Columns may be left out or stand in another
// order than in the table, because the INSERT names the ones of the header. Unknown names are
// reported before repeated ones.
void checkHeader(const QList<CSVRow> &rows, const std::vector<ColumnInfo> &columns)
{
    if (rows.isEmpty() || rows.first().isEmpty())
        throw AppError(QStringLiteral("The CSV is empty."));
    QSet<QString> allowed;
    for (const ColumnInfo &column : columns) {
        if (!column.generated())
            allowed.insert(column.name);
    }
    const CSVRow &header = rows.first();
    for (const CSVField &field : header) {
        if (!allowed.contains(field.text))
            throw AppError(
                QStringLiteral("Unknown or generated column in CSV header: ") + field.text);
    }
    QSet<QString> seen;
    for (const CSVField &field : header) {
        if (seen.contains(field.text))
            throw AppError(QStringLiteral("CSV headers must be unique."));
        seen.insert(field.text);
    }
}

void checkRows(const QList<CSVRow> &rows)
{
    if (rows.size() < 2)
        throw AppError(
            QStringLiteral("Choose a CSV containing a header and at least one data row."));
    const qsizetype width = rows.first().size();
    // Messages count the header as row 1, so rows[1], the first data row, is reported as row 2.
    // The widths must agree because a tuple needs one value for each column that the INSERT names.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].size() != width)
            throw AppError(QStringLiteral("CSV row %1 has %2 values; expected %3.")
                               .arg(i + 1)
                               .arg(rows[i].size())
                               .arg(width));
    }
}

QList<QStringList> texts(const QList<CSVRow> &rows)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const CSVRow &row : rows) {
        QStringList line;
        line.reserve(row.size());
        for (const CSVField &field : row)
            line.append(field.text);
        result.append(std::move(line));
    }
    return result;
}

// The state's texts have lost the quoting that decides whether \N means NULL, so the parsed rows
// are preferred while every text agrees. A single difference turns all rows into unquoted fields,
// and with csvNull on, each \N among them then becomes NULL. Both loops stop at the first
// difference, before an index could pass the shorter list.
QList<CSVRow> rowsForImport(const QList<QStringList> &stateRows, const QList<CSVRow> &parsed)
{
    bool same = stateRows.size() == parsed.size();
    for (qsizetype i = 0; same && i < parsed.size(); ++i) {
        same = stateRows[i].size() == parsed[i].size();
        for (qsizetype j = 0; same && j < parsed[i].size(); ++j)
            same = stateRows[i][j] == parsed[i].text(j);
    }
    if (same)
        return parsed;
    QList<CSVRow> rows;
    rows.reserve(stateRows.size());
    for (const QStringList &line : stateRows) {
        CSVRow row;
        row.reserve(line.size());
        for (const QString &text : line)
            row.append(CSVField {text, false});
        rows.append(std::move(row));
    }
    return rows;
}

QString summary(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return QString();
    // The header is not counted: four rows of three fields, header included, read as 3 rows and 3
    // columns.
    return QStringLiteral("%1 rows · %2 columns").arg(rows.size() - 1).arg(rows.first().size());
}

QStringList previewLines(const QList<QStringList> &rows)
{
    QStringList lines;
    for (qsizetype i = 0; i < rows.size() && i < previewRows; ++i)
        lines.append(rows[i].join(QStringLiteral("   |   ")));
    return lines;
}

QString confirmTitle(qsizetype dataRows)
{
    return QStringLiteral("Import %1 rows?").arg(dataRows);
}

QString confirmDetail(const QString &profileName, const QString &database, const QString &table)
{
    return QStringLiteral("Rows will be appended to ") + profileName + QStringLiteral(" / ")
        + database + QStringLiteral(" / ") + table + u'.';
}

std::optional<QString> value(const CSVField &field, bool csvNull)
{
    if (csvNull && !field.quoted && field.text == nullMarker)
        return std::nullopt;
    return field.text;
}

QString columnList(const CSVRow &header)
{
    QStringList names;
    names.reserve(header.size());
    for (const CSVField &field : header)
        names.append(SQL::identifier(field.text));
    return names.join(u',');
}

// The flags stand in header order, so that rowTuple can look them up by a field's position. A name
// that matches no column gives false, and its values are written as text.
QList<bool> binaryColumns(const CSVRow &header, const std::vector<ColumnInfo> &columns)
{
    QList<bool> binary;
    binary.reserve(header.size());
    for (const CSVField &field : header) {
        // The server finds a column by its name in any letter case, as the INSERT names it.
        const auto column
            = std::find_if(columns.begin(), columns.end(), [&field](const ColumnInfo &info) {
                  return info.name.compare(field.text, Qt::CaseInsensitive) == 0;
              });
        binary.append(column != columns.end() && column->holdsBytes());
    }
    return binary;
}

QString rowTuple(const CSVRow &row, bool csvNull, const QList<bool> &binary)
{
    QString tuple(u'(');
    for (qsizetype j = 0; j < row.size(); ++j) {
        if (j > 0)
            tuple.append(u',');
        const std::optional<QString> text = value(row[j], csvNull);
        // In a binary column 0x4142 becomes X'4142'; in a text column it stays six characters of
        // text. NULL, a position past the end of the flags and a text not in the 0x form all go to
        // SQL::value instead. The digits are a view, so text has to live until they are appended.
        const std::optional<QStringView> bytes
            = text && j < binary.size() && binary[j] ? SQL::shownBinaryDigits(*text) : std::nullopt;
        if (bytes) {
            tuple.append(QStringLiteral("X'"));
            tuple.append(*bytes);
            tuple.append(u'\'');
        } else {
            tuple.append(SQL::value(text));
        }
    }
    tuple.append(u')');
    return tuple;
}

// With 450 small rows the INSERTs carry 200, 200 and 50. They share one transaction, so a failure
// in the third also rolls back the first two where the engine supports it. Without data rows an
// empty transaction is committed and 0 returned.
qsizetype importRows(const StatementRunner &run, const QString &qualifiedTable,
    const CSVRow &header, const QList<CSVRow> &dataRows, bool csvNull, qint64 maxStatementBytes,
    const QList<bool> &binary)
{
    // Nothing to roll back when the transaction did not start.
    run(QStringLiteral("START TRANSACTION"));
    // The first failure is the one reported; a failing rollback adds nothing to it.
    const auto rollback = [&run] {
        try {
            run(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    };
    const QString head = QStringLiteral("INSERT INTO ") + qualifiedTable + QStringLiteral(" (")
        + columnList(header) + QStringLiteral(") VALUES ");
    // The limit counts UTF-8 bytes while QString counts UTF-16 units, so sizes are measured on
    // converted text: é is one unit but two bytes.
    const qint64 headBytes = head.toUtf8().size();
    // One batch at a time: the statements of a whole file would double its memory. A batch ends
    // at batchRows rows or before the row that would take it past the server's limit.
    QString statement;
    qint64 statementBytes = 0;
    qsizetype batch = 0;
    try {
        for (qsizetype i = 0; i < dataRows.size(); ++i) {
            const QString tuple = rowTuple(dataRows[i], csvNull, binary);
            const qint64 tupleBytes = tuple.toUtf8().size();
            // The 1 is the comma between tuples. With a head of 50 bytes, tuples of 30 and a limit
            // of 150, three rows take 50 + 30 + 31 + 31 = 142 bytes. A fourth would make 173, so
            // the three are sent and the fourth opens the next statement. While batch is 0 there
            // is nothing waiting to be sent.
            if (batch > 0
                && (batch == batchRows || statementBytes + 1 + tupleBytes > maxStatementBytes)) {
                run(statement);
                batch = 0;
            }
            // Also reached by the row that has just closed a full batch, which is now measured
            // with the head alone. The message adds 2 to the index because dataRows[0] is the
            // CSV's second row.
            if (batch == 0) {
                // Sent as it is, the server would refuse it and close the connection.
                if (headBytes + tupleBytes > maxStatementBytes)
                    throw AppError(QStringLiteral("CSV row %1 is too large for one statement: "
                                                  "the server accepts %2 bytes at most.")
                                       .arg(i + 2)
                                       .arg(maxStatementBytes));
                statement = head + tuple;
                statementBytes = headBytes + tupleBytes;
            } else {
                statement.append(u',');
                statement.append(tuple);
                statementBytes += 1 + tupleBytes;
            }
            ++batch;
        }
        // The loop sends a batch only when a further row arrives, so the last one is still waiting
        // here.
        if (batch > 0)
            run(statement);
    } catch (...) {
        // A failure of the ROLLBACK is caught and finished inside the lambda, so the throw below
        // passes on the failure that led here.
        rollback();
        throw;
    }
    try {
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
    return dataRows.size();
}

void importCSV(ManagementView &view)
{
    const auto *form = view.findChild<CSVImportForm *>();
    // Without a form there are no parsed rows to compare, and the state's texts are imported as
    // unquoted fields.
    const QList<CSVRow> rows
        = rowsForImport(view.state().csvRows, form ? form->parsedRows() : QList<CSVRow>());
    checkRows(rows);

    // Everything the task needs is taken before the dialog: queued completions of the session
    // may change its selection while the dialog runs its own event loop.
    ServerSession *session = view.session();
    const QString database = session->database();
    const QString table = session->selectedTable();
    const CSVRow header = rows.first();
    const QList<CSVRow> dataRows = rows.sliced(1);
    const bool csvNull = view.state().csvNull;
    const QString qualifiedTable = SQL::qualified(database, table);
    const QList<bool> binary = binaryColumns(header, session->columns());

    // The sheet may be destroyed while the question is open. The pointer then reads null and
    // nothing is imported, even if the answer was yes.
    QPointer<ManagementView> sheet(&view);
    if (!session->questions().confirmAction(confirmTitle(dataRows.size()),
            confirmDetail(session->profile().name, database, table), QStringLiteral("Import rows")))
        return;
    if (!sheet)
        return;
    // The task holds its own copies and does not touch the view, so it does not depend on the
    // sheet staying open. The completion checks for the sheet again, but browses either way.
    session->importCSV(
        [header, dataRows, qualifiedTable, csvNull, binary](
            const StatementRunner &run, qint64 limit) {
            return importRows(run, qualifiedTable, header, dataRows, csvNull, limit, binary);
        },
        [sheet, session](qsizetype) {
            if (sheet)
                sheet->dismiss();
            session->browse();
        });
}

} // namespace CSVImport

namespace {

// A preview line is at most two lines high; more text than that only costs layout time.
constexpr qsizetype previewCharacters = 2000;

QString helpText()
{
    return QStringLiteral("The first row must contain exact column names. Omitted columns use "
                          "their defaults. Imports append new rows; duplicate primary keys stop "
                          "the import.");
}

} // namespace

// The class has to declare m_preview before m_previewLayout: members are initialised in the order
// of declaration, and the layout is built on the widget.
CSVImportForm::CSVImportForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_choose(new QPushButton(QStringLiteral("Choose CSV file…"), this))
    , m_name(new QLabel(this))
    , m_null(new QCheckBox(QStringLiteral("Treat \\N as SQL NULL"), this))
    , m_summary(new QLabel(this))
    , m_preview(new QWidget(this))
    , m_previewLayout(new QVBoxLayout(m_preview))
{
    setObjectName(QStringLiteral("csvImportForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignTop);

    auto *fileRow = new QHBoxLayout;
    m_choose->setObjectName(QStringLiteral("chooseCSV"));
    m_choose->setAutoDefault(false);
    fileRow->addWidget(m_choose);
    m_name->setObjectName(QStringLiteral("csvName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(sized(font(), 13));
    setTextColour(m_name, Palette::muted());
    fileRow->addWidget(m_name, 1);
    layout->addLayout(fileRow);

    auto *help = new QLabel(this);
    help->setObjectName(QStringLiteral("csvHelp"));
    help->setFont(sized(font(), 14));
    help->setWordWrap(true);
    setTextColour(help, Palette::muted());
    // Four points more than the font's own line height.
    help->setText(QStringLiteral("<p style=\"line-height: %1px; margin: 0\">%2</p>")
                      .arg(QFontMetrics(help->font()).lineSpacing() + 4)
                      .arg(helpText().toHtmlEscaped()));
    help->setAccessibleName(helpText());
    layout->addWidget(help);

    m_null->setObjectName(QStringLiteral("csvNull"));
    m_null->setFont(sized(font(), 13));
    layout->addWidget(m_null);

    m_summary->setObjectName(QStringLiteral("csvSummary"));
    m_summary->setFont(sized(font(), 14, QFont::Medium));
    layout->addWidget(m_summary);
    m_preview->setObjectName(QStringLiteral("csvPreview"));
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLayout->setSpacing(4);
    layout->addWidget(m_preview);

    QLabel *warning = note(QStringLiteral("InnoDB imports use a transaction. Nontransactional "
                                          "engines cannot roll back an interrupted import."),
        12, ConnectionRules::warningColour(), this);
    warning->setObjectName(QStringLiteral("csvWarning"));
    layout->addWidget(warning);

    connect(m_choose, &QPushButton::clicked, this, &CSVImportForm::choose);
    connect(m_null, &QCheckBox::toggled, this, [this](bool on) {
        // refresh() copies the state into the box, which emits toggled as well. The comparison
        // stops there, so that only a change made by the user is reported as an edit.
        if (m_view.state().csvNull == on)
            return;
        m_view.state().csvNull = on;
        m_view.stateEdited();
    });
}

void CSVImportForm::choose()
{
    const std::optional<QString> path = m_view.session()->questions().askOpen({});
    if (!path)
        return;
    try {
        const QString text = CSVImport::readFile(*path);
        // The columns are read after the panel was answered, so the header is checked against the
        // selection as it is by then.
        QList<CSVRow> rows = CSVImport::parse(text, m_view.session()->columns());
        ManagementState &state = m_view.state();
        // The texts are taken before the move below empties rows. State and m_parsed have to
        // change together, or rowsForImport finds a difference and drops the quoting.
        state.csvRows = CSVImport::texts(rows);
        state.csvName = QFileInfo(*path).fileName();
        state.error.clear();
        m_parsed = std::move(rows);
        m_view.stateEdited();
    } catch (const AppError &error) {
        // A refused file leaves the one chosen before it in place.
        m_view.setError(error.message());
    }
}

void CSVImportForm::refresh()
{
    const ManagementState &state = m_view.state();
    setShownText(m_name, state.csvName);
    if (m_null->isChecked() != state.csvNull)
        m_null->setChecked(state.csvNull);

    // The session refreshes the sheet often while it works; the rows change only with a file.
    if (m_rowsShown && m_shownRows == state.csvRows)
        return;
    // m_shownRows starts out equal to an empty state. Without this flag the first refresh would
    // return early and never hide the empty summary and preview.
    m_rowsShown = true;
    m_shownRows = state.csvRows;
    const bool loaded = !state.csvRows.isEmpty();
    const QStringList lines = CSVImport::previewLines(state.csvRows);
    setShownText(m_summary, CSVImport::summary(state.csvRows));
    // When the label is right, isHidden() is the opposite of loaded, so equality means a change is
    // due. isVisible() would not do, as it is also false while a parent is hidden.
    if (m_summary->isHidden() == loaded)
        m_summary->setVisible(loaded);
    if (m_preview->isHidden() == loaded)
        m_preview->setVisible(loaded);

    // Labels are reused from one file to the next. Going from six lines to two deletes the last
    // four, and deleting a label also takes it out of the layout.
    while (m_previewLabels.size() > lines.size())
        delete m_previewLabels.takeLast();
    while (m_previewLabels.size() < lines.size()) {
        auto *label = new QLabel(m_preview);
        label->setObjectName(QStringLiteral("csvPreviewRow%1").arg(m_previewLabels.size()));
        label->setTextFormat(Qt::PlainText);
        label->setFont(monospacedFont(12));
        label->setWordWrap(true);
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing());
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_previewLayout->addWidget(label);
        // A layout shows a new child only on a later event-loop turn; the sheet measures the
        // form right after this refresh, and a row not shown yet would count as nothing.
        label->show();
        m_previewLabels.append(label);
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        setShownText(m_previewLabels[i], lines[i].left(previewCharacters));
}

} // namespace Velmorant
