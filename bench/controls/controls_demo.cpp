/*
 * Puts the controls into one window with made-up data, saves a picture of it and exits; given
 * "--symbols" and a path, it draws the symbol sheet instead and opens no window. Style, palette
 * and font are set on the application before the first widget is made, so that all of them start
 * out with the same look. The picture is taken by a timer inside the event loop, which then ends
 * the loop with an exit code that tells whether saving worked.
 */
#include "controls/ComboBox.h"
#include "controls/IconButton.h"
#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "controls/SQLEditor.h"
#include "controls/SmallLabel.h"
#include "controls/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace Velmorant;

namespace {

// Every field claims the same database and table, and its original name equals its shown name, as
// for a column selected without an alias. A test column that should differ is changed afterwards,
// as mixedResult() does.
Field field(const QString &name, bool primary = false, bool binary = false)
{
    Field made;
    made.name = name;
    made.primary = primary;
    made.binary = binary;
    made.database = QStringLiteral("shop");
    made.table = QStringLiteral("people");
    made.originalName = name;
    return made;
}

// Rows match the fields by position, so a new field needs a value in each row. The values cover
// the cases a cell has to tell apart: NULL and empty text, a negative number, binary data with no
// bytes ("0x"), a line break, commas with quotes, and text outside ASCII.
QueryResult mixedResult()
{
    QueryResult result;
    result.fields = {field(QStringLiteral("id"), true), field(QStringLiteral("name")),
        field(QStringLiteral("nickname")), field(QStringLiteral("balance")),
        field(QStringLiteral("avatar"), false, true), field(QStringLiteral("notes"))};
    // Index 3 is "balance". With no table name it looks like a computed column, which belongs to
    // no table.
    result.fields[3].table.clear();
    result.rows = {
        {"1", "Ada Lovelace", "", "1024.50", "0x89504E470D0A1A0A", "first line\nsecond line"},
        {"2", "Grace Hopper", std::nullopt, "-3", std::nullopt, ""},
        {"3", "", "Linus", "0", "0x", std::nullopt},
        {"4", "Ken Thompson", "ken", "42", "0xFFD8FFE0", "likes, commas and \"quotes\""},
        {"5", std::nullopt, "", "7.25", "0x00", "Ünïcødé ✓"},
    };
    return result;
}

// Sample text for the highlighter: both kinds of line comment, a block comment across two lines,
// single and double quoted strings, and doubled quotes inside a string and inside a backtick name.
const char *script = "-- Orders of the last week, with their customers\n"
                     "SELECT o.id, c.name, o.total, 'it''s paid' AS note\n"
                     "FROM orders AS o\n"
                     "LEFT JOIN customers c ON c.id = o.customer_id\n"
                     "WHERE o.created > NOW() - INTERVAL 7 DAY # recent only\n"
                     "  AND c.email LIKE \"%@example.com\"\n"
                     "/* a block comment\n"
                     "   spanning two lines */\n"
                     "ORDER BY o.total DESC LIMIT 50;\n"
                     "\n"
                     "UPDATE `odd``table` SET flag = NULL WHERE id IN (1, 2, 3);\n";

} // namespace

// Every bundled symbol, large, with its name: a sheet to look the drawings over.
bool saveSymbolSheet(const QString &path)
{
    const QStringList names = Symbols::bundledNames();
    constexpr int cell = 150, side = 48, perRow = 6;
    // The row count is rounded up so that a last, partly filled row still fits: 13 names give (13
    // + 5) / 6 = 3 rows, 270 pixels high.
    QImage sheet(
        cell * perRow, int((names.size() + perRow - 1) / perRow) * 90, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = QApplication::font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (int k = 0; k < names.size(); ++k) {
        // Cells fill from left to right, then down: k = 8 lands in column 2 of row 1, at x 300 and
        // y 90.
        const QRect box((k % perRow) * cell, (k / perRow) * 90, cell, 90);
        Symbols::paint(names[k], painter,
            QRectF(box.center().x() - side / 2, box.top() + 8, side, side), SystemColor::label());
        painter.setPen(SystemColor::secondaryLabel());
        // The drawing covers 8 to 56 pixels below the cell's top, so a caption starting at 60
        // stays clear of it.
        painter.drawText(box.adjusted(2, 60, -2, 0), Qt::AlignHCenter | Qt::TextWordWrap, names[k]);
    }
    painter.end();
    // Qt picks the image format from the path's suffix; an unknown suffix or a path that can't be
    // written gives false.
    return sheet.save(path);
}

// A small window with the results grid and the SQL editor, saved as a picture of itself.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Comes after the QApplication because the sheet uses its font.
    if (argc > 2 && QByteArray(argv[1]) == "--symbols") {
        const bool saved = saveSymbolSheet(QString::fromLocal8Bit(argv[2]));
        std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
        return saved ? 0 : 1;
    }
    // Fusion is drawn by Qt itself and follows the palette, so the picture depends less on the
    // desktop it is made on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::Window, Palette::background());
    light.setColor(QPalette::WindowText, SystemColor::label());
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, SystemColor::label());
    light.setColor(QPalette::Button, Palette::panel());
    light.setColor(QPalette::ButtonText, SystemColor::label());
    QApplication::setPalette(light);
    QFont font = QApplication::font();
    font.setPixelSize(15);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmorant controls"));
    window.resize(1100, 760);
    // The layout belongs to the window, and widgets added to it or to the nested layouts become
    // the window's children. The window deletes them, so the plain pointers below need no delete.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 12, 16, 16);

    auto *top = new QHBoxLayout;
    top->addWidget(new SmallLabel(QStringLiteral("Query editor")));
    top->addStretch();
    // The empty lambdas make the buttons do nothing when clicked; here only their look counts.
    top->addWidget(new IconButton(QStringLiteral("play.fill"), QStringLiteral("Run"), [] {}));
    top->addWidget(new IconButton(QStringLiteral("folder"), QStringLiteral("Open"), [] {}));
    top->addWidget(
        new IconButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"), [] {}));
    top->addWidget(new IconButton(QStringLiteral("plus"), QStringLiteral("New tab"), [] {}));
    top->addWidget(new IconButton(QStringLiteral("xmark"), QStringLiteral("Close tab"), [] {}));
    layout->addLayout(top);

    auto *editor = new SQLEditor(QString::fromUtf8(script));
    editor->setMinimumHeight(300);
    // The editor and the grid both have stretch 1, so they share the spare height while the two
    // button rows keep their own.
    layout->addWidget(editor, 1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(new SmallLabel(QStringLiteral("Results")));
    middle->addStretch();
    middle->addWidget(new ComboBox(QStringLiteral("VARCHAR(255)"),
        {QStringLiteral("INT"), QStringLiteral("VARCHAR(255)"), QStringLiteral("TEXT")}));
    for (const char *symbol : {"tablecells", "server.rack", "lock.shield", "trash",
             "arrow.clockwise", "doc.on.doc", "magnifyingglass"})
        middle->addWidget(
            new IconButton(QString::fromLatin1(symbol), QString::fromLatin1(symbol), [] {}));
    layout->addLayout(middle);

    auto *grid = new NativeGrid;
    grid->setResult(mixedResult());
    grid->setEditable(true);
    grid->setSelectedRow(3);
    layout->addWidget(grid, 1);

    window.show();
    const QString path
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("controls.png");
    // The delay lets the event loop lay out and paint the window first. Capturing by reference
    // works because main() stays inside exec(), with path and app alive, until this has run.
    QTimer::singleShot(400, &window, [&] {
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
