// The monospaced texts keep a fixed pitch under every locale. Fontconfig reads the locale once,
// when it starts, so each locale is measured in a process of its own: this test started again
// with the locale in its environment and "--measure" as its argument.
#include "controls/MonospacedFont.h"
#include "controls/NativeGrid.h"
#include "controls/SQLEditor.h"
#include "controls/SQLView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QProcess>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstring>

using namespace Velmorant;

namespace {

// Prints, for each monospaced text, its name and the advances of eight narrow letters, eight
// wide ones and eight spaces.
int measure(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QCoreApplication has set the locale from the environment; a missing one leaves "C".
    const char *locale = std::setlocale(LC_CTYPE, nullptr);
    std::printf("locale %s\n", locale ? locale : "none");
    NativeGrid grid;
    QueryResult result;
    result.fields = {Field {.name = QStringLiteral("a")}};
    result.rows = {{QStringLiteral("x")}};
    grid.setResult(result);
    const QVariant cellFont = grid.model()->data(grid.model()->index(0, 0), Qt::FontRole);
    const std::pair<const char *, QFont> fonts[] = {
        {"helper", monospacedFont(15)},
        {"editor", SQLEditor().textView()->font()},
        {"sqlView", SQLView(14).font()},
        {"gridCells", cellFont.value<QFont>()},
    };
    for (const auto &[name, font] : fonts) {
        const QFontMetricsF metrics(font);
        // Numbers in the C form whatever the locale.
        QString line = QString::fromLatin1(name);
        for (const char *sample : {"iiiiiiii", "WWWWWWWW", "        "})
            line
                += u' ' + QString::number(metrics.horizontalAdvance(QLatin1String(sample)), 'f', 2);
        std::printf("%s\n", qPrintable(line));
    }
    return 0;
}

} // namespace

class MonospacedFontTest : public QObject {
    Q_OBJECT
private slots:
    void fixedPitchUnderEveryLocale_data();
    void fixedPitchUnderEveryLocale();
};

void MonospacedFontTest::fixedPitchUnderEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addRow("C") << "C.UTF-8";
    QTest::addRow("German") << "de_DE.UTF-8";
    // Fontconfig answers "monospace" with a proportional font that covers the script.
    QTest::addRow("Hebrew") << "he_IL.UTF-8";
    QTest::addRow("Japanese") << "ja_JP.UTF-8";
}

void MonospacedFontTest::fixedPitchUnderEveryLocale()
{
    QFETCH(QString, locale);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "FC_LANG"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    // The locale must exist, or the test measures the C locale's answer.
    QVERIFY2(lines[0].compare(QStringLiteral("locale ") + locale, Qt::CaseInsensitive) == 0
            || lines[0].compare(
                   QStringLiteral("locale ") + QString(locale).replace("UTF-8", "utf8"),
                   Qt::CaseInsensitive)
                == 0,
        qPrintable(lines[0] + QStringLiteral(": generate the locale (scripts/common.sh)")));
    for (const QString &line : lines.mid(1)) {
        const QStringList parts = line.split(u' ');
        QCOMPARE(parts.size(), 4);
        const double narrow = parts[1].toDouble(), wide = parts[2].toDouble(),
                     blank = parts[3].toDouble();
        QVERIFY2(
            wide > 0 && qAbs(narrow - wide) < 0.5 && qAbs(blank - wide) < 0.5, qPrintable(line));
    }
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argc, argv);
    QApplication app(argc, argv);
    MonospacedFontTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monospacedfont.moc"
