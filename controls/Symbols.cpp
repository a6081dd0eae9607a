/*
 * Looks up SVG drawings by name and renders them in a requested colour, either straight onto a
 * painter or through an icon engine that draws afresh for the size asked for. Each lookup goes
 * through one mutex-guarded cache of SVG text, and the first one also registers the icon resource.
 * An empty drawing is the sign of an unknown name: it makes the icon functions return a null icon
 * and paint() return false, and a caller can then turn to fallbackText().
 */
#include "controls/Symbols.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in this static library: name the resource so the linker keeps it.
static void initialiseIconResource()
{
    // The macro declares a function of its own, so it has to be expanded outside any namespace;
    // hence this helper at global scope.
    Q_INIT_RESOURCE(icons);
}

namespace Velmorant::Symbols {

namespace {

// The drawing of a bundled symbol as SVG text, or empty for an unknown or unreadable one.
QByteArray drawing(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    // Initialised once, on the first call from whichever thread, so the resource is registered
    // before the first file below is opened.
    static const bool initialised = (initialiseIconResource(), true);
    Q_UNUSED(initialised);
    QMutexLocker lock(&mutex);
    auto found = cache.find(name);
    if (found == cache.end()) {
        QByteArray svg;
        QFile file(QStringLiteral(":/velmorant/icons/") + name + QStringLiteral(".svg"));
        // A slash would let a name reach another resource folder, so such a name counts as
        // unknown. Failures are cached as empty text too, so a repeated unknown name costs no
        // second file lookup.
        if (!name.contains(u'/') && file.open(QIODevice::ReadOnly)) {
            svg = file.readAll();
            if (!QSvgRenderer(svg).isValid())
                svg.clear();
        }
        found = cache.insert(name, svg);
    }
    // The returned copy is made while the lock is still held, so a later insertion that rehashes
    // the table cannot affect it.
    return *found;
}

// Holds just the name and colours and draws on demand, so no pixmap is kept and a drawing stays
// sharp at each size.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, std::optional<QColor> colour,
        std::optional<QColor> disabledColour = std::nullopt)
        : m_name(std::move(name))
        , m_colour(std::move(colour))
        , m_disabledColour(std::move(disabledColour))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        Symbols::paint(m_name, *painter, rect, colourFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined until filled, and the drawing leaves its
        // background unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override
    {
        return new SymbolEngine(m_name, m_colour, m_disabledColour);
    }
    QString key() const override { return QStringLiteral("VelmorantSymbol"); }
    QString iconName() override { return m_name; }

private:
    // An explicit disabled colour wins, then the icon's own colour, then the application palette.
    // The palette is read at each call, so a changed theme shows at the next paint.
    QColor colourFor(QIcon::Mode mode) const
    {
        if (m_disabledColour && mode == QIcon::Disabled)
            return *m_disabledColour;
        QColor colour = m_colour.value_or(QGuiApplication::palette().color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        // Only an own colour is faded, for example from alpha 0.5 to 0.2; the palette's disabled
        // group already supplies its own shade.
        if (m_colour && mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        return colour;
    }

    QString m_name;
    std::optional<QColor> m_colour;
    std::optional<QColor> m_disabledColour;
};

} // namespace

QStringList bundledNames()
{
    static const QStringList names = [] {
        // Called for its side effect alone: it registers the resource, without which the folder
        // listing below could come back empty.
        drawing(QString());
        QStringList found;
        const QStringList files
            = QDir(QStringLiteral(":/velmorant/icons"))
                  .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
        // Cuts just the four characters of ".svg", so "chevron.left.svg" keeps its inner full stop
        // and gives "chevron.left".
        for (const QString &file : files)
            found.append(file.chopped(4));
        return found;
    }();
    return names;
}

bool isBundled(const QString &name)
{
    return !drawing(name).isEmpty();
}

QIcon icon(const QString &name, std::optional<QColor> colour)
{
    if (!isBundled(name))
        return {};
    return QIcon(new SymbolEngine(name, std::move(colour)));
}

QIcon icon(const QString &name, const QColor &colour, const QColor &disabledColour)
{
    if (!isBundled(name))
        return {};
    return QIcon(new SymbolEngine(name, colour, disabledColour));
}

bool paint(const QString &name, QPainter &painter, const QRectF &bounds, const QColor &colour)
{
    // A copy that shares its data with the cache; replace() below detaches it, so the cached text
    // keeps its currentColor for the next colour.
    QByteArray svg = drawing(name);
    if (svg.isEmpty())
        return false;
    // The drawings paint in currentColor; the opacity comes from the painter, as SVG colours
    // carry none.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // The shorter side decides: bounds of 40 by 20 at the origin give a square of side 20 at x 10,
    // y 0.
    const double side = std::min(bounds.width(), bounds.height());
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied with the opacity already set, so a half-transparent colour on a painter at 0.5
    // draws at 0.25; restore() then puts the caller's value back.
    painter.setOpacity(painter.opacity() * colour.alphaF());
    renderer.render(&painter, square);
    painter.restore();
    return true;
}

QString fallbackText(const QString &name)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("xmark"), QStringLiteral("×")},
        {QStringLiteral("minus.circle"), QStringLiteral("⊖")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("✓")},
        {QStringLiteral("chevron.down"), QStringLiteral("▾")},
        {QStringLiteral("chevron.left"), QStringLiteral("‹")},
        {QStringLiteral("chevron.right"), QStringLiteral("›")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("</>")},
        {QStringLiteral("ellipsis"), QStringLiteral("…")},
        {QStringLiteral("play.fill"), QStringLiteral("▶")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("↻")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("⇅")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("↗")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("⇪")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("⤓")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("≡")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("⌕")},
        {QStringLiteral("trash"), QStringLiteral("Del")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("Copy")},
        {QStringLiteral("key.horizontal"), QStringLiteral("Key")},
    };
    // A name outside the table yields an empty string and falls through to its initial: "folder"
    // gives "F".
    const QString glyph = glyphs.value(name);
    if (!glyph.isEmpty())
        return glyph;
    // Otherwise the initial of the name, which fits the small buttons; the tooltip says the rest.
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

} // namespace Velmorant::Symbols
