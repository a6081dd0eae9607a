#include "controls/Symbols.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QXmlStreamReader>

#include <cmath>
#include <numbers>

// The icons live in this static library: name the resource so the linker keeps it.
static void initialiseIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace Velmorant::Symbols {

namespace {

// The icons use a small subset of SVG (path, rect, circle, ellipse, line, polyline, polygon and
// groups; solid fills and strokes in currentColor), read here so that no SVG module is needed.
struct Shape {
    QPainterPath path;
    bool filled = false;
    bool stroked = false;
    double strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    QList<qreal> dashes;
};

struct Drawing {
    QRectF viewBox;
    std::vector<Shape> shapes;
};

struct Style {
    bool filled = true;
    bool stroked = false;
    double strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    QList<qreal> dashes;
};

QList<double> numbers(QStringView text)
{
    QList<double> values;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u','))
            ++i;
        if (i >= n)
            break;
        qsizetype start = i;
        if (text[i] == u'-' || text[i] == u'+')
            ++i;
        bool dot = false;
        while (i < n && (text[i].isDigit() || (text[i] == u'.' && !dot))) {
            dot = dot || text[i] == u'.';
            ++i;
        }
        if (i < n && (text[i] == u'e' || text[i] == u'E')) {
            ++i;
            if (i < n && (text[i] == u'-' || text[i] == u'+'))
                ++i;
            while (i < n && text[i].isDigit())
                ++i;
        }
        if (i == start) {
            ++i;
            continue;
        }
        values.append(text.mid(start, i - start).toDouble());
    }
    return values;
}

// Endpoint arc to centre form, then QPainterPath::arcTo (which takes degrees, y up).
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double rotation, bool large,
    bool sweep, QPointF to)
{
    if (rx == 0 || ry == 0 || from == to) {
        path.lineTo(to);
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotation * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = std::sqrt(std::max(0.0, numerator / denominator));
    if (large == sweep)
        factor = -factor;
    const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    // Rotated ellipses do not occur in the bundled icons; draw them unrotated.
    const QRectF box(cx - rx, cy - ry, 2 * rx, 2 * ry);
    path.arcTo(box, -theta * 180 / std::numbers::pi, -delta * 180 / std::numbers::pi);
}

QPainterPath parsePath(QStringView d)
{
    QPainterPath path;
    QPointF current, start, lastControl;
    QChar previous;
    qsizetype i = 0;
    while (i < d.size()) {
        const QChar command = d[i];
        if (!command.isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < d.size() && !(d[end].isLetter() && d[end] != u'e' && d[end] != u'E'))
            ++end;
        const QList<double> v = numbers(d.mid(i + 1, end - i - 1));
        const bool relative = command.isLower();
        const char op = char(command.toUpper().unicode());
        auto point = [&](double x, double y) {
            return relative ? current + QPointF(x, y) : QPointF(x, y);
        };
        qsizetype k = 0;
        auto has = [&](qsizetype count) { return k + count <= v.size(); };
        switch (op) {
        case 'M':
            if (has(2)) {
                current = point(v[0], v[1]);
                path.moveTo(current);
                start = current;
                k = 2;
            }
            for (; has(2); k += 2) {
                current = point(v[k], v[k + 1]);
                path.lineTo(current);
            }
            break;
        case 'L':
            for (; has(2); k += 2) {
                current = point(v[k], v[k + 1]);
                path.lineTo(current);
            }
            break;
        case 'H':
            for (; has(1); ++k) {
                current.setX(relative ? current.x() + v[k] : v[k]);
                path.lineTo(current);
            }
            break;
        case 'V':
            for (; has(1); ++k) {
                current.setY(relative ? current.y() + v[k] : v[k]);
                path.lineTo(current);
            }
            break;
        case 'C':
            for (; has(6); k += 6) {
                const QPointF c1 = point(v[k], v[k + 1]), c2 = point(v[k + 2], v[k + 3]);
                const QPointF to = point(v[k + 4], v[k + 5]);
                path.cubicTo(c1, c2, to);
                lastControl = c2;
                current = to;
            }
            break;
        case 'S':
            for (; has(4); k += 4) {
                const bool smooth = previous.toUpper() == u'C' || previous.toUpper() == u'S';
                const QPointF c1 = smooth ? 2 * current - lastControl : current;
                const QPointF c2 = point(v[k], v[k + 1]), to = point(v[k + 2], v[k + 3]);
                path.cubicTo(c1, c2, to);
                lastControl = c2;
                current = to;
                previous = u'S';
            }
            break;
        case 'Q':
            for (; has(4); k += 4) {
                const QPointF c = point(v[k], v[k + 1]), to = point(v[k + 2], v[k + 3]);
                path.quadTo(c, to);
                current = to;
            }
            break;
        case 'A':
            for (; has(7); k += 7) {
                const QPointF to = point(v[k + 5], v[k + 6]);
                arcTo(path, current, v[k], v[k + 1], v[k + 2], v[k + 3] != 0, v[k + 4] != 0, to);
                current = to;
            }
            break;
        case 'Z':
            path.closeSubpath();
            current = start;
            break;
        default:
            break;
        }
        previous = command;
        i = end;
    }
    return path;
}

double attribute(const QXmlStreamAttributes &attributes, QLatin1String name, double fallback = 0)
{
    return attributes.hasAttribute(name) ? attributes.value(name).toDouble() : fallback;
}

void applyStyle(Style &style, const QXmlStreamAttributes &attributes)
{
    if (attributes.hasAttribute(QLatin1String("fill")))
        style.filled = attributes.value(QLatin1String("fill")) != u"none";
    if (attributes.hasAttribute(QLatin1String("stroke")))
        style.stroked = attributes.value(QLatin1String("stroke")) != u"none";
    if (attributes.hasAttribute(QLatin1String("stroke-width")))
        style.strokeWidth = attributes.value(QLatin1String("stroke-width")).toDouble();
    if (attributes.hasAttribute(QLatin1String("stroke-linecap"))) {
        const auto cap = attributes.value(QLatin1String("stroke-linecap"));
        style.cap = cap == u"round" ? Qt::RoundCap : cap == u"square" ? Qt::SquareCap : Qt::FlatCap;
    }
    if (attributes.hasAttribute(QLatin1String("stroke-linejoin"))) {
        const auto join = attributes.value(QLatin1String("stroke-linejoin"));
        style.join = join == u"round" ? Qt::RoundJoin
            : join == u"bevel"        ? Qt::BevelJoin
                                      : Qt::MiterJoin;
    }
    if (attributes.hasAttribute(QLatin1String("stroke-dasharray"))) {
        style.dashes.clear();
        for (double length : numbers(attributes.value(QLatin1String("stroke-dasharray"))))
            style.dashes.append(length);
    }
}

QPainterPath points(const QXmlStreamAttributes &attributes, bool closed)
{
    const QList<double> v = numbers(attributes.value(QLatin1String("points")));
    QPainterPath path;
    for (qsizetype k = 0; k + 1 < v.size(); k += 2) {
        if (k == 0)
            path.moveTo(v[0], v[1]);
        else
            path.lineTo(v[k], v[k + 1]);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

std::optional<Drawing> parse(const QByteArray &svg)
{
    Drawing drawing;
    drawing.viewBox = QRectF(0, 0, 24, 24);
    QXmlStreamReader reader(svg);
    std::vector<Style> styles {Style {}};
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (styles.size() > 1)
                styles.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = reader.attributes();
        Style style = styles.back();
        applyStyle(style, attributes);
        styles.push_back(style);
        const auto name = reader.name();
        QPainterPath path;
        if (name == u"svg") {
            const QList<double> box = numbers(attributes.value(QLatin1String("viewBox")));
            if (box.size() == 4 && box[2] > 0 && box[3] > 0)
                drawing.viewBox = QRectF(box[0], box[1], box[2], box[3]);
            continue;
        } else if (name == u"path") {
            path = parsePath(attributes.value(QLatin1String("d")));
        } else if (name == u"rect") {
            const double rx = attribute(
                attributes, QLatin1String("rx"), attribute(attributes, QLatin1String("ry")));
            path.addRoundedRect(attribute(attributes, QLatin1String("x")),
                attribute(attributes, QLatin1String("y")),
                attribute(attributes, QLatin1String("width")),
                attribute(attributes, QLatin1String("height")), rx,
                attribute(attributes, QLatin1String("ry"), rx));
        } else if (name == u"circle") {
            const double r = attribute(attributes, QLatin1String("r"));
            path.addEllipse(QPointF(attribute(attributes, QLatin1String("cx")),
                                attribute(attributes, QLatin1String("cy"))),
                r, r);
        } else if (name == u"ellipse") {
            path.addEllipse(QPointF(attribute(attributes, QLatin1String("cx")),
                                attribute(attributes, QLatin1String("cy"))),
                attribute(attributes, QLatin1String("rx")),
                attribute(attributes, QLatin1String("ry")));
        } else if (name == u"line") {
            path.moveTo(attribute(attributes, QLatin1String("x1")),
                attribute(attributes, QLatin1String("y1")));
            path.lineTo(attribute(attributes, QLatin1String("x2")),
                attribute(attributes, QLatin1String("y2")));
        } else if (name == u"polyline" || name == u"polygon") {
            path = points(attributes, name == u"polygon");
        } else {
            continue;
        }
        Shape shape;
        shape.path = path;
        shape.filled = style.filled;
        shape.stroked = style.stroked;
        shape.strokeWidth = style.strokeWidth;
        shape.cap = style.cap;
        shape.join = style.join;
        shape.dashes = style.dashes;
        drawing.shapes.push_back(std::move(shape));
    }
    if (reader.hasError() || drawing.shapes.empty())
        return std::nullopt;
    return drawing;
}

const Drawing *drawing(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, std::optional<Drawing>> cache;
    static const bool initialised = (initialiseIconResource(), true);
    Q_UNUSED(initialised);
    QMutexLocker lock(&mutex);
    auto found = cache.find(name);
    if (found == cache.end()) {
        std::optional<Drawing> made;
        QFile file(QStringLiteral(":/velmorant/icons/") + name + QStringLiteral(".svg"));
        if (!name.contains(u'/') && file.open(QIODevice::ReadOnly))
            made = parse(file.readAll());
        found = cache.insert(name, std::move(made));
    }
    return found->has_value() ? &found->value() : nullptr;
}

class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, std::optional<QColor> colour)
        : m_name(std::move(name))
        , m_colour(std::move(colour))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        Symbols::paint(m_name, *painter, rect, colourFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolEngine(m_name, m_colour); }
    QString key() const override { return QStringLiteral("VelmorantSymbol"); }
    QString iconName() override { return m_name; }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        QColor colour = m_colour.value_or(QGuiApplication::palette().color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        if (m_colour && mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        return colour;
    }

    QString m_name;
    std::optional<QColor> m_colour;
};

} // namespace

QStringList bundledNames()
{
    static const QStringList names = [] {
        drawing(QString());
        QStringList found;
        const QStringList files
            = QDir(QStringLiteral(":/velmorant/icons"))
                  .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
        for (const QString &file : files)
            found.append(file.chopped(4));
        return found;
    }();
    return names;
}

bool isBundled(const QString &name)
{
    return drawing(name) != nullptr;
}

QIcon icon(const QString &name, std::optional<QColor> colour)
{
    if (!isBundled(name))
        return {};
    return QIcon(new SymbolEngine(name, std::move(colour)));
}

bool paint(const QString &name, QPainter &painter, const QRectF &bounds, const QColor &colour)
{
    const Drawing *found = drawing(name);
    if (!found)
        return false;
    const double side = std::min(bounds.width(), bounds.height());
    const double scale = side / std::max(found->viewBox.width(), found->viewBox.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-found->viewBox.center());
    for (const Shape &shape : found->shapes) {
        if (shape.filled)
            painter.fillPath(shape.path, colour);
        if (shape.stroked) {
            QPen pen(colour, shape.strokeWidth, Qt::SolidLine, shape.cap, shape.join);
            if (!shape.dashes.isEmpty()) {
                QList<qreal> pattern;
                for (qreal length : shape.dashes)
                    pattern.append(length / shape.strokeWidth);
                if (pattern.size() % 2)
                    pattern += pattern;
                pen.setDashPattern(pattern);
            }
            painter.strokePath(shape.path, pen);
        }
    }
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
    const QString glyph = glyphs.value(name);
    if (!glyph.isEmpty())
        return glyph;
    // Otherwise the initial of the name, which fits the small buttons; the tooltip says the rest.
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

} // namespace Velmorant::Symbols
