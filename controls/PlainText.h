#pragma once

#include <QString>
#include <QTextDocument>

namespace Velmorant {

// Actions, buttons and tabs read a single "&" as a mnemonic marker: it would vanish, underline the
// next letter and bind an Alt shortcut. Doubled, the text shows exactly as written.
inline QString verbatim(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Tooltips have no plain-text mode and render a text that looks like markup; such a text is
// escaped, so that a name like "<b>x</b>" shows as typed.
inline QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

} // namespace Velmorant
