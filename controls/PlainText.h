#pragma once

#include <QString>

namespace Velmorant {

// Actions, buttons and tabs read a single "&" as a mnemonic marker: it would vanish, underline the
// next letter and bind an Alt shortcut. Doubled, the text shows exactly as written.
inline QString verbatim(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace Velmorant
