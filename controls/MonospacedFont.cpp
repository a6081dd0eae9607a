#include "controls/MonospacedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>

namespace Velmorant {

namespace {

// A family's own word on its pitch is not enough: a fallback font may claim one and space its
// letters otherwise. Narrow and wide letters and the space must advance alike.
bool measuresFixed(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiiiiiii"));
    const qreal wide = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW"));
    const qreal blank = metrics.horizontalAdvance(QStringLiteral("        "));
    return wide > 0 && std::abs(narrow - wide) < 0.5 && std::abs(blank - wide) < 0.5;
}

QFontDatabase::WritingSystem localeWritingSystem()
{
    switch (QLocale::system().script()) {
    case QLocale::HebrewScript:
        return QFontDatabase::Hebrew;
    case QLocale::ArabicScript:
        return QFontDatabase::Arabic;
    case QLocale::CyrillicScript:
        return QFontDatabase::Cyrillic;
    case QLocale::GreekScript:
        return QFontDatabase::Greek;
    case QLocale::JapaneseScript:
        return QFontDatabase::Japanese;
    case QLocale::KoreanScript:
        return QFontDatabase::Korean;
    case QLocale::SimplifiedHanScript:
        return QFontDatabase::SimplifiedChinese;
    case QLocale::TraditionalHanScript:
        return QFontDatabase::TraditionalChinese;
    default:
        return QFontDatabase::Latin;
    }
}

QString fixedPitchFamily()
{
    QFont asked = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    asked.setPixelSize(15);
    if (measuresFixed(asked))
        return QFontInfo(asked).family();
    // Installed fixed-pitch families, those that write the locale's script first. Aliases such as
    // "Monospace" resolve to the font that was just refused, so a family must be itself.
    const QFontDatabase::WritingSystem script = localeWritingSystem();
    QString best;
    bool bestWritesScript = false;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family) || QFontDatabase::isPrivateFamily(family))
            continue;
        QFont font(family);
        font.setPixelSize(15);
        if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0
            || !measuresFixed(font))
            continue;
        const bool writesScript = QFontDatabase::writingSystems(family).contains(script);
        if (best.isEmpty() || (writesScript && !bestWritesScript)) {
            best = family;
            bestWritesScript = writesScript;
        }
    }
    return best.isEmpty() ? QFontInfo(asked).family() : best;
}

} // namespace

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    static const QString family = fixedPitchFamily();
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace Velmorant
