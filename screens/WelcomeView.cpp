/*
 * Builds the start screen once, in the constructor, as a column of plain Qt widgets: a caption
 * row, the hero block with headline, introduction, button and features, and a closing row of short
 * claims. Small file-local helpers make the labels, symbols and multi-line text, and set font and
 * colour on them, so the constructor mostly arranges their results in layouts. The screen has no
 * refresh path. Its one interaction is the connection button, which writes two values to the
 * shared store and leaves the response to whatever observes them.
 */
#include "screens/WelcomeView.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/SmallLabel.h"
#include "controls/Symbols.h"
#include "session/AppStore.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace {

// Fixed lines of text with extra room between them, which a QLabel cannot give.
class SpacedText : public QWidget {
public:
    // Splitting on the newline gives at least one entry even when there is none in the content, so
    // the line count used for the height is never zero. Lines break only at those newlines;
    // nothing here wraps or elides.
    SpacedText(const QString &content, int lineSpacing, QWidget *parent)
        : QWidget(parent)
        , m_lines(content.split(u'\n'))
        , m_lineSpacing(lineSpacing)
    {
        // The vertical Fixed policy holds the widget at its hinted height, so spare room in the
        // column cannot open a gap below the text.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Painted text is invisible to assistive tools unless it is named.
        setAccessibleName(content);
    }

    // Measured from the current font on each call, because styled() sets the font after
    // construction. Spacing counts only between lines: two lines of height 20 with spacing 7 need
    // 2 * 20 + 1 * 7 = 47 pixels.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        int widest = 0;
        for (const QString &line : m_lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int count = int(m_lines.size());
        return QSize(widest + 2, count * metrics.height() + (count - 1) * m_lineSpacing);
    }
    // Matching the minimum to the hint stops a layout from squeezing the widget narrower than its
    // longest line, which would be cut off.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Steps down by the same line height and spacing that sizeHint() adds up, so the two must
    // change together or the last line is clipped. The pen uses WindowText, the role styled()
    // sets.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int lineHeight = fontMetrics().height();
        int top = 0;
        for (const QString &line : m_lines) {
            painter.drawText(
                QRect(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += lineHeight + m_lineSpacing;
        }
    }

private:
    QStringList m_lines;
    int m_lineSpacing;
};

// The font and colour of a text, set on any widget.
template <typename Widget>
Widget *styled(Widget *widget, int pixels, QFont::Weight weight, const QColor &colour,
    double letterSpacing = 0)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    widget->setFont(font);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, colour);
    widget->setPalette(colours);
    return widget;
}

QLabel *text(const QString &content, int pixels, QFont::Weight weight, const QColor &colour,
    QWidget *parent, double letterSpacing = 0)
{
    auto *label = new QLabel(content, parent);
    // Plain text keeps QLabel from guessing that the content is markup.
    label->setTextFormat(Qt::PlainText);
    return styled(label, pixels, weight, colour, letterSpacing);
}

// QIcon may hand back a pixmap smaller than requested, so the label's size is fixed as well and
// the symbol takes the same space either way.
QLabel *symbol(const QString &name, int pixels, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Symbols::icon(name, colour).pixmap(pixels, pixels));
    label->setFixedSize(pixels, pixels);
    return label;
}

// The accent dot before the tag line.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the six-pixel disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        painter.drawEllipse(rect());
    }
};

} // namespace

WelcomeView::WelcomeView(AppStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("welcomeView"));
    // A child widget does not paint its Window colour by default, so the background set below
    // needs this flag to show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::background());
    setPalette(colours);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(30, 30, 30, 30);
    top->setSpacing(6);
    top->addWidget(text(QStringLiteral("WORKSPACE"), 12, QFont::Medium, Palette::muted(), this, 2));
    top->addStretch(1);
    top->addWidget(
        text(QStringLiteral("MYSQL · MARIADB"), 12, QFont::Medium, Palette::muted(), this, 1.5));
    layout->addLayout(top);

    auto *hero = new QVBoxLayout;
    hero->setContentsMargins(65, 0, 65, 0);
    hero->setSpacing(22);

    auto *tag = new QHBoxLayout;
    tag->setSpacing(8);
    tag->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    tag->addWidget(new SmallLabel(QStringLiteral("Every server. One workspace."), this));
    tag->addStretch(1);
    hero->addLayout(tag);

    // The negative letter spacing tightens the large type; font metrics include it, so the size
    // hint narrows too.
    auto *headline
        = styled(new SpacedText(QStringLiteral("A clearer view of\nyour databases."), 2, this), 51,
            QFont::Medium, SystemColor::label(), -1.8);
    headline->setObjectName(QStringLiteral("headline"));
    hero->addWidget(headline);

#ifdef Q_OS_MACOS
    const QString where = QStringLiteral("native Mac app.");
    const QString credentials = QStringLiteral("Keychain credentials");
#else
    const QString where = QStringLiteral("native desktop app.");
    const QString credentials = QStringLiteral("Keyring credentials");
#endif
    // The line break comes before the platform wording, so that part always ends the second line
    // and the height is the same on each platform.
    auto *intro = styled(new SpacedText(QStringLiteral("Connect to your MySQL servers, shape your "
                                                       "queries,\nand manage your data—all in a ")
                                 + where,
                             7, this),
        17, QFont::Normal, Palette::muted());
    intro->setObjectName(QStringLiteral("introduction"));
    hero->addWidget(intro);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 9, 0, 0);
    actions->setSpacing(15);
    auto *button = new QPushButton(
        Symbols::icon(QStringLiteral("plus"), Qt::white), QStringLiteral("New connection"), this);
    button->setObjectName(QStringLiteral("newConnectionButton"));
    // With both flags off, Return pressed elsewhere in an enclosing dialog does not trigger this
    // button.
    button->setDefault(false);
    button->setAutoDefault(false);
    QFont buttonFont = button->font();
    buttonFont.setPixelSize(15);
    buttonFont.setWeight(QFont::Medium);
    button->setFont(buttonFont);
    // The pressed shade is derived from the accent: darker(120) divides the colour's brightness
    // value by 1.2, so 240 becomes 200.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: %1; border: none; border-radius: 7px; "
        "padding: 9px 15px; } QPushButton:pressed { background: %2; }")
                              .arg(Palette::accent().name(), Palette::accent().darker(120).name()));
    connect(button, &QPushButton::clicked, this, &WelcomeView::newConnection);
    actions->addWidget(button);
    // Only names the menu item's key; this screen binds none.
    const QString key = QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
    auto *hint = text(key, 14, QFont::Normal, Palette::muted(), this);
    hint->setObjectName(QStringLiteral("shortcutHint"));
    // Replaces the font that text() has just set, so it must come after that call; the muted
    // colour stays because it lives in the palette.
    hint->setFont(monospacedFont(14));
    actions->addWidget(hint);
    actions->addStretch(1);
    hero->addLayout(actions);

    auto *features = new QHBoxLayout;
    features->setContentsMargins(0, 43, 0, 0);
    features->setSpacing(36);
    features->addWidget(
        feature(QStringLiteral("square.stack.3d.up"), QStringLiteral("Multiple servers"),
            QStringLiteral("Separate, persistent sessions")),
        0, Qt::AlignVCenter);
    features->addWidget(feature(QStringLiteral("point.3.connected.trianglepath.dotted"),
                            QStringLiteral("Visual query builder"),
                            QStringLiteral("Joins, filters & generated SQL")),
        0, Qt::AlignVCenter);
    features->addWidget(
        feature(QStringLiteral("square.and.pencil"), QStringLiteral("Tables and query results"),
            QStringLiteral("Edit in place")),
        0, Qt::AlignVCenter);
    features->addStretch(1);
    hero->addLayout(features);
    layout->addLayout(hero);

    // This stretch takes the surplus height, keeping the hero block near the top and the last row
    // at the bottom edge.
    layout->addStretch(1);

    auto *trust = new QHBoxLayout;
    trust->setContentsMargins(65, 0, 65, 36);
    trust->setSpacing(6);
    trust->addWidget(symbol(QStringLiteral("lock.shield"), 13, Palette::accent(), this));
    // The separators are entries of the list, so each becomes a label of its own with the row's
    // spacing on both sides.
    for (const QString &part : {credentials, QStringLiteral("·"), QStringLiteral("TLS connections"),
             QStringLiteral("·"), QStringLiteral("No cloud account")})
        trust->addWidget(text(part, 13, QFont::Normal, Palette::muted(), this));
    trust->addStretch(1);
    layout->addLayout(trust);
}

// Returns a column already parented to this view, so the caller only places it in a layout and
// must not delete it. Each column carries the same object name, so a lookup by that name matches
// several widgets.
QWidget *WelcomeView::feature(const QString &symbolName, const QString &title, const QString &body)
{
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("feature"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(symbol(symbolName, 22, Palette::accent(), column));
    layout->addWidget(text(title, 14, QFont::Medium, SystemColor::label(), column));
    layout->addWidget(text(body, 12, QFont::Normal, Palette::muted(), column));
    return column;
}

// The profile is cleared before the show flag is set, so code reacting to the flag does not find
// one left from an earlier edit.
void WelcomeView::newConnection()
{
    m_store->setEditingProfile(std::nullopt);
    m_store->setShowConnection(true);
}

} // namespace Velmorant
