#include "core/CSV.h"

#include "core/AppError.h"

#include <QStringView>

namespace Velmorant::SQL {

namespace {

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

// Most fields are one piece: copying it whole allocates once, at its exact size.
void appendTo(QString &field, QStringView piece)
{
    if (field.isEmpty())
        field = piece.toString();
    else
        field.append(piece);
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

QList<CSVRow> parseCSVFields(const QString &input)
{
    const QStringView text(input);
    const qsizetype size = text.size();
    QList<CSVRow> rows;
    CSVRow row;
    CSVField field;

    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        if (c == u'"' && field.text.isEmpty()) {
            // A quoted run: copy up to each double quote; a doubled one stands for itself.
            field.quoted = true;
            ++i;
            for (;;) {
                const qsizetype close = text.indexOf(u'"', i);
                if (close < 0)
                    throw AppError(QStringLiteral("The CSV has an unterminated quoted field."));
                appendTo(field.text, text.sliced(i, close - i));
                if (close + 1 < size && text[close + 1] == u'"') {
                    field.text.append(u'"');
                    i = close + 2;
                } else {
                    i = close + 1;
                    break;
                }
            }
        } else if (c == u',') {
            row.append(std::move(field));
            field = CSVField();
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            row.append(std::move(field));
            field = CSVField();
            const qsizetype width = row.size();
            rows.append(std::move(row));
            row = CSVRow();
            row.reserve(width);
            i += (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? 2 : 1;
        } else {
            // Plain characters up to the next separator or line end, double quotes included.
            qsizetype end = i + 1;
            while (end < size) {
                const QChar d = text[end];
                if (d == u',' || d == u'\n' || d == u'\r')
                    break;
                ++end;
            }
            appendTo(field.text, text.sliced(i, end - i));
            i = end;
        }
    }
    // A quoted empty field is a value too: a last row of only "" must not vanish.
    if (!field.text.isEmpty() || field.quoted || !row.isEmpty()) {
        row.append(std::move(field));
        rows.append(std::move(row));
    }
    return rows;
}

QList<QStringList> parseCSV(const QString &text)
{
    QList<CSVRow> fields = parseCSVFields(text);
    QList<QStringList> rows;
    rows.reserve(fields.size());
    for (CSVRow &row : fields) {
        QStringList texts;
        texts.reserve(row.size());
        for (CSVField &field : row)
            texts.append(std::move(field.text));
        rows.append(std::move(texts));
    }
    return rows;
}

} // namespace Velmorant::SQL
