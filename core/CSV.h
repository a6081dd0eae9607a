#pragma once

#include "core/QueryResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace Velmorant {

// One field as read from CSV text. A field is quoted when it opened with a double quote, which
// is what tells the text \N apart from the NULL marker \N.
struct CSVField {
    QString text;
    bool quoted = false;

    friend bool operator==(const CSVField &, const CSVField &) = default;
};

class CSVRow;

namespace SQL {
QList<CSVRow> parseCSVFields(const QString &text);
}

// One row of fields. The texts of all its fields share one string: a row of many short fields
// costs two allocations instead of one per field, which is what bounded the reader's speed.
class CSVRow {
public:
    // Walks the fields as CSVField values.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CSVField;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = CSVField;

        const_iterator() = default;
        const_iterator(const CSVRow *row, qsizetype index)
            : m_row(row)
            , m_index(index)
        {
        }
        CSVField operator*() const { return m_row->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        const CSVRow *m_row = nullptr;
        qsizetype m_index = 0;
    };

    CSVRow() = default;
    CSVRow(std::initializer_list<CSVField> fields);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    QStringView text(qsizetype index) const;
    bool quoted(qsizetype index) const { return m_ends.at(index) & 1; }
    CSVField at(qsizetype index) const { return {text(index).toString(), quoted(index)}; }
    CSVField operator[](qsizetype index) const { return at(index); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void reserve(qsizetype fields) { m_ends.reserve(fields); }
    void append(const CSVField &field);

    friend bool operator==(const CSVRow &, const CSVRow &) = default;

private:
    friend QList<CSVRow> SQL::parseCSVFields(const QString &text);
    // A copy at the exact sizes of the reader's row buffers.
    CSVRow(const char16_t *texts, qsizetype length, const std::vector<qsizetype> &ends);

    QString m_texts;
    // Per field: where its text ends in m_texts, shifted left by one, its quoting in the lowest
    // bit.
    QList<qsizetype> m_ends;
};

} // namespace Velmorant

Q_DECLARE_TYPEINFO(Velmorant::CSVRow, Q_RELOCATABLE_TYPE);

namespace Velmorant {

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
