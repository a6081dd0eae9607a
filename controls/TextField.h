#pragma once

#include <QLineEdit>
#include <QString>

#include <limits>

namespace Velmorant {

// A line edit that keeps all that is typed or pasted into it: QLineEdit's default limit of
// 32,767 characters would cut a long value without a word.
class TextField : public QLineEdit {
public:
    explicit TextField(QWidget *parent = nullptr)
        : TextField(QString(), parent)
    {
    }

    TextField(const QString &text, QWidget *parent)
        : QLineEdit(parent)
    {
        setMaxLength(std::numeric_limits<int>::max());
        setText(text);
    }
};

} // namespace Velmorant
