/*
 * Checks the shared look and behaviour of the small controls from the outside: colours read back,
 * pixels counted in rendered images, and callbacks run by simulated clicks, keys and wheel turns.
 * A function ending in _data fills a table, and Qt Test runs the function of the same name once
 * per row, where QFETCH reads the columns. Tests build the widgets they need on the stack or under
 * a parent there, so they share nothing but constant lists and one pixel counter. Where a test
 * depends on painting or focus, it first shows the window and waits until it is exposed or active.
 */
#include "controls/ComboBox.h"
#include "controls/IconButton.h"
#include "controls/Palette.h"
#include "controls/Picker.h"
#include "controls/ProminentButton.h"
#include "controls/SmallLabel.h"
#include "controls/Symbols.h"
#include "tests/controls/DrawnText.h"
#include "tests/controls/UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace Velmorant;

namespace {

// Every system symbol that the screens name.
const QStringList screenSymbols = {
    "arrow.clockwise",
    "arrow.triangle.branch",
    "arrow.up.arrow.down",
    "arrow.up.right.square",
    "checkmark.circle",
    "chevron.down",
    "chevron.left",
    "chevron.left.forwardslash.chevron.right",
    "chevron.right",
    "cylinder.split.1x2",
    "doc.on.doc",
    "doc.text",
    "ellipsis",
    "externaldrive.connected.to.line.below.fill",
    "eye",
    "eye.slash",
    "folder",
    "key.horizontal",
    "line.3.horizontal.decrease",
    "list.bullet.rectangle",
    "lock",
    "lock.shield",
    "magnifyingglass",
    "minus.circle",
    "network",
    "play.fill",
    "plus",
    "point.3.connected.trianglepath.dotted",
    "server.rack",
    "slider.horizontal.3",
    "square.and.arrow.down",
    "square.and.arrow.up",
    "square.and.pencil",
    "square.stack.3d.up",
    "tablecells",
    "terminal",
    "trash",
    "xmark",
};

// The order matters: comboBoxPickWritesTheOption picks index 2 and expects VARCHAR(255), and the
// arrow keys in pickersNeverTakeTheWheel step between 0 and 1. No second entry may begin with
// "va", or the completion test could be offered another text.
const QStringList types = {"INT", "BIGINT", "VARCHAR(255)", "TEXT", "DATETIME"};

// Counts every pixel that is not fully transparent, so faint antialiased edges weigh as much as
// solid strokes. A 13 by 13 image gives 0 to 169.
int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

} // namespace

// Palette, caption, symbol button and combo box.
class SharedLookTest : public QObject {
    Q_OBJECT
private slots:
    void paletteHoldsItsColours_data();
    void paletteHoldsItsColours();
    void paletteValuesAreShared();
    void silverHeaderRunsTopToBottom();
    void captionIsUpperCasedAndSpaced();
    void iconButtonShowsNoTitle();
    void iconButtonRunsItsAction();
    void prominentButtonGreysOutWhenDisabled_data();
    void prominentButtonGreysOutWhenDisabled();
    void everyScreenSymbolIsBundled_data();
    void everyScreenSymbolIsBundled();
    void symbolIsDrawnInTheGivenColour();
    void unknownSymbolFallsBackToText();
    void comboBoxKeepsItsListWhenTyping();
    void comboBoxPickWritesTheOption();
    void comboBoxCompletesWithTheSuggestionsText();
    void pickersNeverTakeTheWheel_data();
    void pickersNeverTakeTheWheel();
    void pickerShortensAnEntryItCannotShowWhole_data();
    void pickerShortensAnEntryItCannotShowWhole();
    void comboBoxFollowsTheBinding();
};

void SharedLookTest::paletteHoldsItsColours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("expected");
    // Takes doubles so that the rows can use plain literals, then narrows them to the floats that
    // fromRgbF takes. Alpha is opaque unless given, as it is for the line colour.
    auto rgb = [](double r, double g, double b, double a = 1) {
        return QColor::fromRgbF(float(r), float(g), float(b), float(a));
    };
    QTest::addRow("background") << Palette::background() << rgb(0.975, 0.98, 0.985);
    QTest::addRow("panel") << Palette::panel() << rgb(1, 1, 1);
    QTest::addRow("sidebar") << Palette::sidebar() << rgb(0.935, 0.945, 0.958);
    QTest::addRow("line") << Palette::line() << rgb(0, 0, 0, 0.09);
    QTest::addRow("accent") << Palette::accent() << rgb(0.025, 0.43, 0.39);
    QTest::addRow("muted") << Palette::muted() << rgb(0.38, 0.43, 0.49);
}

// The tolerance is about half a step of an 8-bit channel: rounding to 8 bits shifts a value by at
// most 0.5/255, about 0.00196, which passes, while a whole step of 0.0039 fails.
void SharedLookTest::paletteHoldsItsColours()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, expected);
    QVERIFY(qAbs(colour.redF() - expected.redF()) < 0.002);
    QVERIFY(qAbs(colour.greenF() - expected.greenF()) < 0.002);
    QVERIFY(qAbs(colour.blueF() - expected.blueF()) < 0.002);
    QVERIFY(qAbs(colour.alphaF() - expected.alphaF()) < 0.002);
}

// Comparing addresses shows that two calls return a reference to one object instead of building a
// new one each time. The muted colour is compared by value.
void SharedLookTest::paletteValuesAreShared()
{
    QCOMPARE(&Palette::accent(), &Palette::accent());
    QCOMPARE(&Palette::silverHeader(), &Palette::silverHeader());
    QCOMPARE(Palette::muted(), Palette::muted());
}

void SharedLookTest::silverHeaderRunsTopToBottom()
{
    const QLinearGradient &gradient = Palette::silverHeader();
    QCOMPARE(gradient.start(), QPointF(0, 0));
    QCOMPARE(gradient.finalStop(), QPointF(0, 1));
    QCOMPARE(gradient.stops().size(), 2);
    // The end points lie one unit apart, so the fade spreads over these 100 rows only if the
    // gradient scales to the filled shape. The top row must then be near the first stop, red 107
    // of 255, and the bottom row near the last, blue 104, with two levels of slack for rounding
    // and for sampling at pixel centres.
    QImage image(10, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QVERIFY(qAbs(qRed(image.pixel(5, 0)) - int(0.42 * 255)) <= 2);
    QVERIFY(qAbs(qBlue(image.pixel(5, 99)) - int(0.41 * 255)) <= 2);
}

void SharedLookTest::captionIsUpperCasedAndSpaced()
{
    // Full Unicode upper-casing turns ß into SS, so the shown text is one letter longer than the
    // caption. The original cannot be rebuilt from it, which is why caption() must return the text
    // as given.
    SmallLabel label(QStringLiteral("Straße connections"));
    QCOMPARE(label.text(), QStringLiteral("STRASSE CONNECTIONS"));
    QCOMPARE(label.caption(), QStringLiteral("Straße connections"));
    QCOMPARE(label.font().pixelSize(), 12);
    QCOMPARE(label.font().weight(), QFont::DemiBold);
    // With percentage spacing the same 1.6 would be read as a share of the letter's width, not as
    // pixels.
    QCOMPARE(label.font().letterSpacingType(), QFont::AbsoluteSpacing);
    // Kept in 1/64 of a pixel.
    QVERIFY(qAbs(label.font().letterSpacing() - 1.6) <= 1.0 / 64);
    QCOMPARE(label.palette().color(QPalette::WindowText), Palette::muted());
    // Plain text keeps a caption that happens to contain markup characters from being rendered as
    // rich text.
    QCOMPARE(label.textFormat(), Qt::PlainText);
}

// With a bundled symbol the title leaves the face of the button and serves as tool tip and
// accessible name instead, so the button can still be identified by hovering or with a screen
// reader.
void SharedLookTest::iconButtonShowsNoTitle()
{
    IconButton button(QStringLiteral("plus"), QStringLiteral("New connection"), [] {});
    QCOMPARE(button.size(), QSize(25, 25));
    QVERIFY(button.text().isEmpty());
    QVERIFY(!button.icon().isNull());
    QVERIFY(!button.showsFallback());
    QCOMPARE(button.toolTip(), QStringLiteral("New connection"));
    QCOMPARE(button.accessibleName(), QStringLiteral("New connection"));
    QVERIFY(button.autoRaise());
}

void SharedLookTest::iconButtonRunsItsAction()
{
    int runs = 0;
    IconButton button(
        QStringLiteral("trash"), QStringLiteral("Delete selected row"), [&] { ++runs; });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // A disabled widget ignores mouse clicks, so the count has to stay at the 1 left by the first
    // click.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 1);
}

void SharedLookTest::prominentButtonGreysOutWhenDisabled_data()
{
    QTest::addColumn<QString>("symbol");
    // An empty symbol selects the makeProminent call without a symbol argument.
    QTest::addRow("title only") << QString();
    QTest::addRow("symbol and title") << QStringLiteral("play.fill");
}

void SharedLookTest::prominentButtonGreysOutWhenDisabled()
{
    QFETCH(QString, symbol);
    QWidget bar;
    // The white parent fills its own background, which gives the disabled button a known surface
    // to stand out from.
    bar.setAutoFillBackground(true);
    QPalette colours = bar.palette();
    colours.setColor(QPalette::Window, Qt::white);
    bar.setPalette(colours);
    bar.resize(200, 60);
    auto *button = new QPushButton(QStringLiteral("Run"), &bar);
    if (symbol.isEmpty())
        makeProminent(button, 5, QStringLiteral("4px 12px"));
    else
        makeProminent(button, 5, QStringLiteral("4px 12px"), symbol);
    button->setGeometry(20, 15, 120, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // The fill beside the rounded corner, and the lightest and darkest ink inside the corners.
    struct Look {
        QColor fill;
        // The two bounds start crossed, at 0 and 255, so the first pixel examined replaces both.
        int lightest = 0;
        int darkest = 255;
    };
    // Reads the button as painted at this moment, so it is called once per state. At a pixel ratio
    // of 1 the button is 120 by 30: the fill is taken at (3, 15), and the ink from x 6 to 113 and
    // y 6 to 23, which keeps the white outside the rounded corners from counting as light ink.
    const auto look = [&] {
        // Grabbing the parent, not the button, includes the background behind it, so a translucent
        // fill is measured blended, as on screen.
        const QImage image = bar.grab(button->geometry()).toImage();
        Look seen;
        seen.fill = image.pixelColor(3, image.height() / 2);
        for (int y = 6; y < image.height() - 6; ++y) {
            for (int x = 6; x < image.width() - 6; ++x) {
                const int lightness = image.pixelColor(x, y).lightness();
                seen.lightest = std::max(seen.lightest, lightness);
                seen.darkest = std::min(seen.darkest, lightness);
            }
        }
        return seen;
    };

    const Look enabled = look();
    QCOMPARE(enabled.fill.rgb(), Palette::accent().rgb());
    // Light ink on the accent colour: some pixel of the title or symbol must be almost white.
    QVERIFY(enabled.lightest > 240);

    button->setEnabled(false);
    const Look disabled = look();
    // Grey, with ink darker than the fill: no pale accent under white text.
    QVERIFY2(disabled.fill.hslSaturationF() < 0.05, qPrintable(disabled.fill.name()));
    // The bar behind has lightness 255, so a fill below 250 still shows where the button is.
    QVERIFY(disabled.fill.lightness() < 250);
    // With a fill of lightness 230, for example, no pixel may exceed 232 and at least one must be
    // below 210.
    QVERIFY2(disabled.lightest <= disabled.fill.lightness() + 2
            && disabled.darkest < disabled.fill.lightness() - 20,
        qPrintable(QStringLiteral("%1 %2").arg(disabled.lightest).arg(disabled.darkest)));
}

void SharedLookTest::everyScreenSymbolIsBundled_data()
{
    QTest::addColumn<QString>("symbol");
    // addRow takes a printf format, so the symbol is passed through %s instead of serving as the
    // format itself.
    for (const QString &symbol : screenSymbols)
        QTest::addRow("%s", qPrintable(symbol)) << symbol;
}

void SharedLookTest::everyScreenSymbolIsBundled()
{
    QFETCH(QString, symbol);
    QVERIFY(Symbols::isBundled(symbol));
    QVERIFY(Symbols::bundledNames().contains(symbol));
    const QIcon icon = Symbols::icon(symbol, QColor(Qt::black));
    QVERIFY(!icon.isNull());
    // Drawn, inside its square, at the sizes the screens use.
    for (int side : {13, 17, 25}) {
        const QImage image = icon.pixmap(side, side).toImage();
        // QIcon may return a pixmap smaller than requested, so the exact size is checked before
        // counting.
        QCOMPARE(image.size(), QSize(side, side));
        const int inked = inkedPixels(image);
        // More than one side's worth of pixels rules out a blank or nearly blank image, and fewer
        // than the whole square rules out a solid block. At side 13 that means 14 to 168.
        QVERIFY2(inked > side, qPrintable(QStringLiteral("%1 px inked").arg(inked)));
        QVERIFY(inked < side * side);
    }
}

void SharedLookTest::symbolIsDrawnInTheGivenColour()
{
    // The target rectangle spans x -12 to 60 and y 12 to 36. Its largest centred square has side
    // 24 and covers 12 to 36 on both axes, which gives the limits checked at the end.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Wider than high: the symbol keeps its square, centred.
    QVERIFY(Symbols::paint(
        QStringLiteral("plus"), painter, QRectF(-12, 12, 72, 24), QColor(200, 0, 0, 128)));
    painter.end();
    int strongest = 0;
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Transparent pixels carry no colour and must not widen the inked area.
            if (pixel.alpha() == 0)
                continue;
            inked |= QRect(x, y, 1, 1);
            strongest = std::max(strongest, pixel.alpha());
            QCOMPARE(pixel.green(), 0);
            QCOMPARE(pixel.blue(), 0);
        }
    }
    // The opacity must stay that of the given colour. Two strokes painted over each other at alpha
    // 128 would reach about 192 where they cross.
    QVERIFY2(qAbs(strongest - 128) <= 2, qPrintable(QString::number(strongest)));
    // The centre is where the strokes of the plus meet. Premultiplied storage rounds: red 200 at
    // alpha 128 is kept as 100 and read back as about 199, hence the slack.
    QVERIFY(qAbs(image.pixelColor(24, 24).red() - 200) <= 2);
    QVERIFY(inked.top() >= 12 && inked.bottom() < 36);
    QVERIFY(inked.left() >= 12 && inked.right() < 36);
}

void SharedLookTest::unknownSymbolFallsBackToText()
{
    QVERIFY(!Symbols::isBundled(QStringLiteral("no.such.symbol")));
    QVERIFY(Symbols::icon(QStringLiteral("no.such.symbol")).isNull());
    // No icon is bundled for this name, so the button falls back to a letter. The G comes from the
    // symbol's name, as the title would have given an S.
    IconButton button(QStringLiteral("gearshape"), QStringLiteral("Settings"), [] {});
    QVERIFY(button.showsFallback());
    QCOMPARE(button.text(), QStringLiteral("G"));
    QCOMPARE(button.toolTip(), QStringLiteral("Settings"));
    // Some symbols have a fitting character of their own in place of a first letter.
    QCOMPARE(Symbols::fallbackText(QStringLiteral("plus")), QStringLiteral("+"));
    // Symbols are looked up as names, not as paths: a path leading to a bundled icon does not
    // count as one.
    QVERIFY(!Symbols::isBundled(QStringLiteral("../icons/plus")));
}

void SharedLookTest::comboBoxKeepsItsListWhenTyping()
{
    ComboBox box(QStringLiteral("INT"), types);
    QStringList written;
    box.setOnTextChanged([&](const QString &text) { written.append(text); });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // By default an editable QComboBox adds the typed text to its list on Return. With this policy
    // the count and the entries stay as they were.
    QCOMPARE(box.insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(box.text(), QStringLiteral("INT"));
    // With the old text selected, the first key replaces INT instead of adding to it.
    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("DECIMAL(10,2)"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    QCOMPARE(box.count(), int(types.size()));
    for (int i = 0; i < box.count(); ++i)
        QCOMPARE(box.itemText(i), types.at(i));
    QCOMPARE(box.text(), QStringLiteral("DECIMAL(10,2)"));
    QCOMPARE(written.last(), QStringLiteral("DECIMAL(10,2)"));
    // Every keystroke was written through.
    QVERIFY(written.contains(QStringLiteral("DEC")));
}

void SharedLookTest::comboBoxPickWritesTheOption()
{
    ComboBox box(QStringLiteral("custom"), types);
    QStringList written;
    box.setOnTextChanged([&](const QString &text) { written.append(text); });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(UserInput::pickEntry(&box, 2));
    QCOMPARE(written.last(), QStringLiteral("VARCHAR(255)"));
    QCOMPARE(box.text(), QStringLiteral("VARCHAR(255)"));
    // Editing goes on from the picked text: one Backspace at its end drops the bracket, is written
    // through, and leaves the list entry untouched.
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QCOMPARE(written.last(), QStringLiteral("VARCHAR(255"));
    QCOMPARE(box.count(), int(types.size()));
}

void SharedLookTest::comboBoxCompletesWithTheSuggestionsText()
{
    QWidget window;
    auto *box = new ComboBox(QString(), types, &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    QStringList written;
    box->setOnTextChanged([&](const QString &text) { written.append(text); });
    window.show();
    // Keyboard focus is given only inside an active window, and both the completion and the focus
    // change below depend on it.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->lineEdit()->setFocus();
    QLineEdit *field = box->lineEdit();
    // The suggestion shows as it is written, its completed part selected after the cursor.
    QTest::keyClicks(field, QStringLiteral("va"));
    QCOMPARE(box->text(), QStringLiteral("VARCHAR(255)"));
    QCOMPARE(written.last(), QStringLiteral("VARCHAR(255)"));
    // The typed "va" has taken the suggestion's capitals, and the cursor stands after those two
    // letters, ahead of the ten selected ones.
    QCOMPARE(field->cursorPosition(), 2);
    QCOMPARE(field->selectedText(), QStringLiteral("RCHAR(255)"));
    // Typing on replaces the completed part; a text that matches no suggestion stays as typed.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QStringLiteral("rchar(40)"));
    QCOMPARE(box->text(), QStringLiteral("VARCHAR(40)"));
    QCOMPARE(written.last(), QStringLiteral("VARCHAR(40)"));

    // Ending the edit, by Return or by leaving the field, does not swap in a suggestion that
    // differs from the text only by letter case.
    box->setText(QStringLiteral("varchar(255)"));
    // Counted after setText, so any write caused by Return or by losing focus would show as a
    // difference.
    const qsizetype writes = written.size();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("varchar(255)"));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(box->text(), QStringLiteral("varchar(255)"));
    QCOMPARE(written.size(), writes);
    QCOMPARE(box->count(), int(types.size()));
}

void SharedLookTest::pickersNeverTakeTheWheel_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addRow("pop-up") << false;
    QTest::addRow("type box") << true;
}

void SharedLookTest::pickersNeverTakeTheWheel()
{
    QFETCH(bool, editable);
    // A form taller than its window: a field, the picker, then empty room.
    QScrollArea window;
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *before = new QLineEdit(form);
    layout->addWidget(before);
    // Both kinds are handled through the Picker base, so the wheel rule is tested once for the
    // plain pop-up and once for the editable box.
    Picker *picker
        = editable ? new ComboBox(QStringLiteral("custom"), types, form) : new Picker(form);
    if (!editable)
        picker->addItems(types);
    layout->addWidget(picker);
    // The extra 2000 pixels in a window 200 high give the form something to scroll.
    layout->addSpacing(2000);
    window.setWidget(form);
    window.setWidgetResizable(true);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is parked on another field so that a picker grabbing it on a wheel turn would be
    // noticed.
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    const QString shown = picker->currentText();
    QScrollBar *scroll = window.verticalScrollBar();

    // Not focused: the entry stays, the form scrolls, and the picker has not taken the focus.
    UserInput::turnWheel(&window, UserInput::centreOf(picker), -1);
    QCOMPARE(picker->currentText(), shown);
    QVERIFY(scroll->value() > 0);
    QVERIFY(before->hasFocus());

    // Focused with Tab, as after a pick: still the form scrolls and the entry stays.
    scroll->setValue(0);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(picker->hasFocus());
    UserInput::turnWheel(&window, UserInput::centreOf(picker), -1);
    QCOMPARE(picker->currentText(), shown);
    QVERIFY(scroll->value() > 0);

    // The arrow keys step the focused picker.
    if (!editable) {
        // Starts from index 0, since QComboBox selects the first item added to an empty list.
        // Ignoring the wheel must not cost the picker its keyboard control.
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(picker->currentIndex(), 1);
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(picker->currentIndex(), 0);
    }
}

void SharedLookTest::pickerShortensAnEntryItCannotShowWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("entry");
    // What stays of the entry, at its start or at its end.
    QTest::addColumn<QString>("kept");
    // The kept text must begin or end what is drawn, so one column covers both ways of shortening:
    // "Descending" keeps its start, "Statement 2000" its number.
    QTest::addRow("room enough: whole")
        << 200 << QStringLiteral("Descending") << QStringLiteral("Descending");
    QTest::addRow("too narrow: the end gives way")
        << 70 << QStringLiteral("Descending") << QStringLiteral("De");
    QTest::addRow("numbered: the number stays")
        << 100 << QStringLiteral("Statement 2000") << QStringLiteral(" 2000");
    // The digits here open the entry instead of closing it, so the end is cut as in ordinary text.
    QTest::addRow("a number inside gives way as any word")
        << 80 << QStringLiteral("1,000 rows per page") << QStringLiteral("1,0");
}

void SharedLookTest::pickerShortensAnEntryItCannotShowWhole()
{
    QFETCH(int, width);
    QFETCH(QString, entry);
    QFETCH(QString, kept);
    Picker picker;
    // A fixed pixel size keeps text widths independent of the platform's default font size.
    QFont font = picker.font();
    font.setPixelSize(15);
    picker.setFont(font);
    picker.addItem(entry);
    picker.setFixedWidth(width);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    QStyleOptionComboBox option;
    option.initFrom(&picker);
    // Asks the style for the area left for text once the frame and arrow are taken off, since the
    // limit is that area and not the widget's width.
    const QRect field = picker.style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker);
    // The text may be painted in several pieces, which are joined in painting order before
    // comparing.
    QString drawn;
    for (const DrawnTextTest::Piece &piece : DrawnTextTest::paintedTexts(picker)) {
        drawn += piece.text;
        // Never cut at the field's edge.
        QVERIFY2(piece.area.right() <= field.right() + 1, qPrintable(piece.text));
    }
    QVERIFY2(drawn.startsWith(kept) || drawn.endsWith(kept), qPrintable(drawn));
    // Two pixels of room are required beyond the text: an entry 80 wide is expected whole from a
    // field width of 82. Otherwise an ellipsis must appear and the result may not be longer than
    // the entry, so at least one character gave way to it.
    if (picker.fontMetrics().horizontalAdvance(entry) + 2 <= field.width())
        QCOMPARE(drawn, entry);
    else
        QVERIFY2(drawn.contains(u'\u2026') && drawn.size() < entry.size() + 1, qPrintable(drawn));
}

void SharedLookTest::comboBoxFollowsTheBinding()
{
    ComboBox box(QStringLiteral("INT"), types);
    int writes = 0;
    box.setOnTextChanged([&](const QString &) { ++writes; });
    box.lineEdit()->setCursorPosition(1);
    box.setText(QStringLiteral("INT"));
    // Setting the text already shown leaves the cursor alone. Otherwise a value echoed back while
    // the user types would throw the cursor out of place.
    QCOMPARE(box.lineEdit()->cursorPosition(), 1);
    box.setText(QStringLiteral("TEXT"));
    QCOMPARE(box.text(), QStringLiteral("TEXT"));
    // The callback reports the user's edits, not text set by the program, so a bound value cannot
    // feed back into itself.
    QCOMPARE(writes, 0);
    QCOMPARE(box.font().pixelSize(), 15);
    QVERIFY(box.isEditable());
}

// Creates the QApplication and runs the slots. The moc output is included after it because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(SharedLookTest)
#include "tst_sharedlook.moc"
