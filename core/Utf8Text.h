#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>

namespace Velmorant {

// Text kept as its UTF-8 bytes, for big texts that are kept long and read whole only now and
// then, such as the statements of the query history: a script takes about its size in a file
// instead of twice that as UTF-16. Copies share the bytes.
class Utf8Text {
public:
    Utf8Text() = default;
    // Implicit, so that a statement is stored as it is given. Unpaired surrogates, which UTF-8
    // cannot carry, become U+FFFD as in every UTF-8 text the system writes.
    Utf8Text(const QString &text)
        : m_bytes(text.toUtf8())
    {
    }
    // bytes must be valid UTF-8.
    static Utf8Text fromUtf8(QByteArray bytes);

    QString toString() const { return QString::fromUtf8(m_bytes); }
    // The first `length` UTF-16 code units of the text, or all of it when shorter; only the
    // bytes they need are decoded.
    QString left(qsizetype length) const;
    const QByteArray &utf8() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Copies share their bytes, and equal ones are known without reading them.
    friend bool operator==(const Utf8Text &a, const Utf8Text &b)
    {
        return a.m_bytes.size() == b.m_bytes.size()
            && (a.m_bytes.constData() == b.m_bytes.constData() || a.m_bytes == b.m_bytes);
    }
    friend bool operator==(const Utf8Text &a, const QString &b)
    {
        return QAnyStringView::equal(QUtf8StringView(a.m_bytes), b);
    }

private:
    QByteArray m_bytes;
};

} // namespace Velmorant
