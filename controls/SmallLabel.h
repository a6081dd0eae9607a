#pragma once

#include <QLabel>

namespace Velmorant {

// The upper-case caption above a group of controls.
class SmallLabel : public QLabel {
    Q_OBJECT
public:
    explicit SmallLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The caption as given; the label shows it upper-cased.
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &text);

private:
    QString m_caption;
};

} // namespace Velmorant
