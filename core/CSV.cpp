#include "core/CSV.h"

#include "core/AppError.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace Velmorant {

CSVRow::CSVRow(std::initializer_list<CSVField> fields)
{
    m_ends.reserve(qsizetype(fields.size()));
    for (const CSVField &field : fields)
        append(field);
}

CSVRow::CSVRow(const char16_t *texts, qsizetype length, const std::vector<qsizetype> &ends)
    : m_texts(reinterpret_cast<const QChar *>(texts), length)
    , m_ends(ends.cbegin(), ends.cend())
{
}

QStringView CSVRow::text(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_ends.at(index - 1) >> 1;
    return QStringView(m_texts).sliced(start, (m_ends.at(index) >> 1) - start);
}

void CSVRow::append(const CSVField &field)
{
    m_texts.append(field.text);
    m_ends.append((m_texts.size() << 1) | qsizetype(field.quoted));
}

namespace SQL {

namespace {

// Each piece is copied up to and including its double quote, then a second one is added: a"b is
// written as "a""b".
void appendQuoted(QString &out, const QString &text)
{
    out.append(u'"');
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'"'); at >= 0; at = text.indexOf(u'"', from)) {
        out.append(QStringView(text).sliced(from, at + 1 - from));
        out.append(u'"');
        from = at + 1;
    }
    out.append(QStringView(text).sliced(from));
    out.append(u'"');
}

} // namespace

QString csv(const QueryResult &result)
{
    static const QString lineEnd = QStringLiteral("\r\n");
    QString out;
    const QStringList names = result.columnNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.append(u',');
        appendQuoted(out, names[i]);
    }
    out.append(lineEnd);
    for (const Row &row : result.rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out.append(u',');
            if (row[i])
                appendQuoted(out, *row[i]);
            else
                out.append(QStringLiteral("\\N"));
        }
        out.append(lineEnd);
    }
    return out;
}

namespace {

// Reads CSV text into `rows`, which is told of each field with the row's texts so far and the
// field's place in them (rows.field(texts, start, end, quoted)) and of each row's end with all
// of its texts (rows.end(texts, length)).
template <typename Rows> void read(const QString &input, Rows &rows)
{
    const char16_t *const text = reinterpret_cast<const char16_t *>(input.constData());
    const qsizetype size = input.size();
    // The texts of the row being read; the buffer keeps its capacity from row to row.
    std::vector<char16_t> texts(256);
    qsizetype used = 0;
    qsizetype fieldStart = 0;
    bool quoted = false;
    bool rowStarted = false;
    const auto reserve = [&](qsizetype more) {
        if (used + more > qsizetype(texts.size()))
            texts.resize(std::max(texts.size() * 2, size_t(used + more)));
    };
    const auto endField = [&] {
        rows.field(texts.data(), fieldStart, used, quoted);
        fieldStart = used;
        quoted = false;
        rowStarted = true;
    };
    const auto endRow = [&] {
        rows.end(texts.data(), used);
        used = 0;
        fieldStart = 0;
        rowStarted = false;
    };

    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text[i];
        if (c == u'"' && used == fieldStart) {
            // A quoted run: copy up to each double quote; a doubled one stands for itself.
            quoted = true;
            ++i;
            for (;;) {
                const qsizetype close = input.indexOf(u'"', i);
                if (close < 0)
                    throw AppError(QStringLiteral("The CSV has an unterminated quoted field."));
                const bool doubled = close + 1 < size && text[close + 1] == u'"';
                reserve(close - i + 1);
                std::copy(text + i, text + close + qsizetype(doubled), texts.data() + used);
                used += close - i + qsizetype(doubled);
                i = close + 1 + qsizetype(doubled);
                if (!doubled)
                    break;
            }
        } else if (c == u',') {
            endField();
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            endField();
            endRow();
            i += (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? 2 : 1;
        } else {
            // Plain characters up to the next separator or line end, double quotes included;
            // fields are mostly short, so each character is copied as it is looked at.
            do {
                if (used == qsizetype(texts.size()))
                    reserve(1);
                texts[size_t(used++)] = text[i++];
            } while (i < size && text[i] != u',' && text[i] != u'\n' && text[i] != u'\r');
        }
    }
    // A quoted empty field is a value too: a last row of only "" must not vanish.
    if (used > fieldStart || quoted || rowStarted) {
        endField();
        endRow();
    }
}

} // namespace

QList<CSVRow> parseCSVFields(const QString &input)
{
    struct Rows {
        QList<CSVRow> rows;
        std::vector<qsizetype> ends;

        void field(const char16_t *, qsizetype, qsizetype end, bool quoted)
        {
            ends.push_back((end << 1) | qsizetype(quoted));
        }
        void end(const char16_t *texts, qsizetype length)
        {
            rows.append(CSVRow(texts, length, ends));
            ends.clear();
        }
    } rows;
    read(input, rows);
    return std::move(rows.rows);
}

QList<QStringList> parseCSV(const QString &input)
{
    struct Rows {
        QList<QStringList> rows;
        QStringList row;

        void field(const char16_t *texts, qsizetype start, qsizetype end, bool)
        {
            row.append(QString(reinterpret_cast<const QChar *>(texts) + start, end - start));
        }
        void end(const char16_t *, qsizetype)
        {
            const qsizetype width = row.size();
            rows.append(std::move(row));
            row = QStringList();
            row.reserve(width);
        }
    } rows;
    read(input, rows);
    return std::move(rows.rows);
}

} // namespace SQL

} // namespace Velmorant
