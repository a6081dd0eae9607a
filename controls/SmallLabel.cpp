/*
 * Styles a label as a small, muted, letter-spaced caption and shows its text upper-cased while
 * keeping the text as given.
 */
#include "controls/SmallLabel.h"

#include "controls/Palette.h"

namespace Velmorant {

SmallLabel::SmallLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // Plain text keeps a caption such as "<b>" from being read as markup.
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Palette::muted());
    colours.setColor(QPalette::Text, Palette::muted());
    setPalette(colours);
    setCaption(text);
}

void SmallLabel::setCaption(const QString &text)
{
    // A new label's text is null, so the constructor's call gets past this test even when the
    // caption is empty.
    if (text == m_caption && !QLabel::text().isNull())
        return;
    m_caption = text;
    // Full upper-casing: a sharp s becomes two capital S letters.
    QLabel::setText(text.toUpper());
}

} // namespace Velmorant
