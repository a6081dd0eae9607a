/*
 * Checks the app icon set twice over: in process through createAppIcon and drawAppIcon, and from
 * outside by running the executable with --make-icon. The in-process tests read the PNG files back
 * through readIcon and compare sizes, pixels and error messages against the iconFiles table. Tests
 * that only read share one set that iconFolder makes on first use, while those that write or
 * provoke a failure work in a temporary directory of their own. The command-line tests go through
 * the helpers of AppProcess.h and judge exit status, exit code, standard error and the files left
 * on disk.
 */
#include "app/AppIcon.h"
#include "core/AppError.h"

#include "AppProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace Velmorant;

namespace {

struct IconFile {
    const char *name;
    int size;
};

// The size is the edge in pixels, so a name with "@2x" has twice the number it spells:
// icon_128x128@2x is 256 pixels wide. The command-line tests compare against a literal 10, which
// has to change together with the length of this table.
constexpr IconFile iconFiles[] = {
    {"icon_16x16", 16},
    {"icon_16x16@2x", 32},
    {"icon_32x32", 32},
    {"icon_32x32@2x", 64},
    {"icon_128x128", 128},
    {"icon_128x128@2x", 256},
    {"icon_256x256", 256},
    {"icon_256x256@2x", 512},
    {"icon_512x512", 512},
    {"icon_512x512@2x", 1024},
};

// A missing or undecodable file gives a null image, which stays null through the conversion, so
// callers can test isNull() or compare the size. The common pixel format matters because QImage
// treats images of different formats as unequal even when they look the same.
QImage readIcon(const QString &folder, const char *name)
{
    QImage image(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")), "png");
    // The reader takes "@2x" in a file name as a device pixel ratio; only the pixels matter here.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Design space has its origin at the lower left, y growing upward, 1024 units on each side.
QRgb designPixel(const QImage &image, double x, double y)
{
    // Rows of a QImage count downward, hence the flip of y. In the 1024-pixel image the scale is 1
    // and (250, 475) reads column 250, row 549; at 512 pixels it would read column 125, row 274. A
    // y of 0 would give a row just past the last one, so y must stay above 0 and x below 1024.
    const double scale = image.width() / 1024.0;
    return image.pixel(int(x * scale), int((1024 - y) * scale));
}

} // namespace

class AppIconTest : public QObject {
    Q_OBJECT
private slots:
    void writesTheTenFilesIntoNewFolders();
    void secondRunReplacesTheFiles();
    void doubleDensityNamesShareTheirImage();
    void cornersAreTransparent();
    void drawsTheDescribedShapes();
    void eachSizeIsDrawnAfresh();
    void folderThatCannotBeCreatedFails();
    void fileThatCannotBeWrittenFailsNamingIt();
    void commandLineWritesTheSetSilently();
    void commandLineReportsAFailedFile();
    void commandLineUsesFolderBytesAsGiven();
    void commandLineFollowsTheFolderAsTheSystemResolvesIt_data();
    void commandLineFollowsTheFolderAsTheSystemResolvesIt();
    void fileSizeLimitFailsTheWriteWithItsReason();

private:
    // Lives as long as the test object, so the shared set stays on disk across test functions.
    QTemporaryDir m_scratch;
    QString iconFolder();
    QString m_folder;
};

// The set written once into out/a/b of a fresh directory, shared by the read-only checks.
QString AppIconTest::iconFolder()
{
    // An empty m_folder means that the set has not been made yet. Tests that call this must not
    // change the files, since later ones read the same set.
    if (m_folder.isEmpty()) {
        m_folder = m_scratch.filePath(QStringLiteral("shared/out/a/b"));
        createAppIcon(m_folder);
    }
    return m_folder;
}

void AppIconTest::writesTheTenFilesIntoNewFolders()
{
    QTemporaryDir directory;
    const QString folder = directory.filePath(QStringLiteral("out/a/b"));
    // Proves that three levels of folders are missing, so createAppIcon has to make the parents
    // too.
    QVERIFY(!QFileInfo::exists(directory.filePath(QStringLiteral("out"))));
    createAppIcon(folder);

    QStringList expected;
    for (const IconFile &file : iconFiles)
        expected << QString::fromLatin1(file.name) + QStringLiteral(".png");
    QStringList written = QDir(folder).entryList(QDir::Files);
    // The table is in order of size, not of name, so both lists are sorted before they are
    // compared.
    expected.sort();
    written.sort();
    QCOMPARE(written, expected);

    for (const IconFile &file : iconFiles) {
        const QImage image = readIcon(folder, file.name);
        QVERIFY2(!image.isNull(), file.name);
        QCOMPARE(image.size(), QSize(file.size, file.size));
    }
}

void AppIconTest::secondRunReplacesTheFiles()
{
    QTemporaryDir directory;
    createAppIcon(directory.path());
    for (const IconFile &file : iconFiles) {
        // The file object goes out of scope at the end of each turn, which flushes and closes it
        // before the second createAppIcon runs.
        QFile png(QDir(directory.path()).filePath(QString::fromLatin1(file.name) + ".png"));
        QVERIFY(png.open(QIODevice::WriteOnly | QIODevice::Truncate));
        png.write("not an image");
    }
    createAppIcon(directory.path());
    // Files left as the text written above would read as null images of size 0 x 0, so matching
    // sizes show that they were replaced.
    for (const IconFile &file : iconFiles)
        QCOMPARE(readIcon(directory.path(), file.name).size(), QSize(file.size, file.size));
}

void AppIconTest::doubleDensityNamesShareTheirImage()
{
    const QString folder = iconFolder();
    const QImage small = readIcon(folder, "icon_16x16@2x");
    QCOMPARE(small.size(), QSize(32, 32));
    // Names that come to the same pixel size must hold equal pixels. The 64 and 1024 pixel images
    // have no second name to be compared with.
    QCOMPARE(small, readIcon(folder, "icon_32x32"));
    QCOMPARE(readIcon(folder, "icon_128x128@2x"), readIcon(folder, "icon_256x256"));
    QCOMPARE(readIcon(folder, "icon_256x256@2x"), readIcon(folder, "icon_512x512"));
    QCOMPARE(readIcon(folder, "icon_512x512@2x").size(), QSize(1024, 1024));
}

void AppIconTest::cornersAreTransparent()
{
    const QString folder = iconFolder();
    for (const IconFile &file : iconFiles) {
        const QImage image = readIcon(folder, file.name);
        const int last = image.width() - 1;
        for (const QPoint corner :
            {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QVERIFY2(qAlpha(image.pixel(corner)) == 0, file.name);
    }
}

void AppIconTest::drawsTheDescribedShapes()
{
    const QImage image = readIcon(iconFolder(), "icon_512x512@2x");
    // Lies inside the shape but well away from the strokes, and serves below as the untinted
    // reference for the glow.
    const QRgb navy = designPixel(image, 60, 512);
    QCOMPARE(qAlpha(navy), 255);
    QVERIFY(qAbs(qRed(navy) - 14) <= 1);
    QVERIFY(qAbs(qGreen(navy) - 23) <= 1);
    QVERIFY(qAbs(qBlue(navy) - 36) <= 1);

    // Both sides and the lowest and highest points of each ring are teal.
    for (const QPointF point : {QPointF(250, 475), QPointF(774, 420), QPointF(512, 271.25),
             QPointF(512, 428.75), QPointF(512, 396.25), QPointF(512, 553.75), QPointF(512, 521.25),
             QPointF(512, 678.75)}) {
        // The six points at x 512 are the lowest and highest of three rings: 271.25 and 428.75,
        // 396.25 and 553.75, 521.25 and 678.75. Each pair is 157.5 apart and sits 125 above the
        // one before, so moving a ring means moving its pair.
        const QRgb stroke = designPixel(image, point.x(), point.y());
        QVERIFY(qAbs(qRed(stroke) - 87) <= 2);
        QVERIFY(qAbs(qGreen(stroke) - 212) <= 2);
        QVERIFY(qAbs(qBlue(stroke) - 194) <= 2);
    }

    // The glow tints the navy just outside a stroke, and fades with distance.
    const QRgb nearGlow = designPixel(image, 250 - 30, 475);
    const QRgb farGlow = designPixel(image, 250 - 90, 475);
    QVERIFY2(qGreen(nearGlow) > qGreen(navy) + 8, qPrintable(QString::number(qGreen(nearGlow))));
    QVERIFY(qGreen(nearGlow) > qGreen(farGlow));
    // Red rises from 14 in the navy to 87 in the teal; staying below 87 shows that the sample is
    // glow and not the stroke itself.
    QVERIFY(qRed(nearGlow) < 87);

    // Stem and bar below the cylinder: white at 75 % over navy, the dots teal.
    const QRgb stem = designPixel(image, 512, 225);
    // The expected values come from 0.75 * 255 plus a quarter of the navy: red 191.25 + 3.5 is
    // about 195, green 191.25 + 5.75 is 197 and blue 191.25 + 9 is about 200.
    QVERIFY(qAbs(qRed(stem) - 195) <= 4);
    QVERIFY(qAbs(qBlue(stem) - 200) <= 4);
    const QRgb bar = designPixel(image, 450, 198);
    QVERIFY(qAbs(qGreen(bar) - 197) <= 4);
    for (const double x : {390.0, 512.0, 634.0}) {
        const QRgb dot = designPixel(image, x, 198);
        QVERIFY(qAbs(qGreen(dot) - 212) <= 2);
        QVERIFY(qAbs(qRed(dot) - 87) <= 2);
    }

    // Nothing is drawn between the cylinder's foot and the stem's top apart from the glow.
    const QRgb gap = designPixel(image, 400, 255);
    // The navy has red 14, the teal 87 and the stem about 195, so the bound of 40 leaves room for
    // glow but for neither kind of stroke.
    QVERIFY(qRed(gap) < 40);
}

void AppIconTest::eachSizeIsDrawnAfresh()
{
    // A downscaled 1024 image would blur the 16-pixel one into something else; the drawn one
    // keeps the transparent corners and the navy inside at its own resolution.
    const QImage small = drawAppIcon(16);
    QCOMPARE(small.size(), QSize(16, 16));
    QCOMPARE(qAlpha(small.pixel(0, 0)), 0);
    // One pixel in from the left edge at half height is already fully opaque.
    QCOMPARE(qAlpha(small.pixel(1, 8)), 255);
    // The scaled image is brought to the format of the small one first; a difference in format
    // alone would make the two unequal and the check would pass without comparing pixels.
    QVERIFY(small
        != drawAppIcon(1024)
               .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(small.format()));
}

void AppIconTest::folderThatCannotBeCreatedFails()
{
    QTemporaryDir directory;
    const QString blocker = directory.filePath(QStringLiteral("file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The file stands in the way once as the folder itself and once as its parent; in both cases
    // the message must name the folder that was asked for.
    for (const QString &folder : {blocker, blocker + QStringLiteral("/inner")}) {
        try {
            createAppIcon(folder);
            QFAIL("a file in the way was accepted as the folder");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(folder), qPrintable(error.message()));
        }
    }
}

void AppIconTest::fileThatCannotBeWrittenFailsNamingIt()
{
    QTemporaryDir directory;
    // A folder where a PNG should go cannot be replaced by a file.
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("icon_128x128.png")));
    // Reaching QFAIL means that no exception came, and it returns from the test at once.
    try {
        createAppIcon(directory.path());
        QFAIL("a file that could not be written was reported as success");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("icon_128x128.png")),
            qPrintable(error.message()));
    }
    // The sizes before it were written; nothing after it was.
    QVERIFY(
        QFileInfo::exists(QDir(directory.path()).filePath(QStringLiteral("icon_32x32@2x.png"))));
    // Together with the check above, this pins the order of writing and that the first failure
    // stops the run.
    QVERIFY(
        !QFileInfo::exists(QDir(directory.path()).filePath(QStringLiteral("icon_256x256.png"))));
}

void AppIconTest::commandLineWritesTheSetSilently()
{
    QTemporaryDir directory;
    const QString folder = directory.filePath(QStringLiteral("set/icons"));
    const AppRun run = runApp({QStringLiteral("--make-icon"), folder});
    // finishApp leaves CrashExit and -1 in place when the program does not start or runs out of
    // time, so those cases fail here rather than pass as empty output.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 10);
}

void AppIconTest::commandLineReportsAFailedFile()
{
    QTemporaryDir directory;
    // The blocked file is the last in the table. The report must be exactly one line on standard
    // error, naming that file, with standard output left empty.
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("icon_512x512@2x.png")));
    const AppRun run = runApp({QStringLiteral("--make-icon"), directory.path()});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardOutput, QByteArray());
    QVERIFY(run.standardError.endsWith('\n'));
    QCOMPARE(run.standardError.count('\n'), 1);
    QVERIFY2(run.standardError.contains("icon_512x512@2x.png"), run.standardError.constData());
}

void AppIconTest::commandLineUsesFolderBytesAsGiven()
{
    QTemporaryDir directory;
    // Paths are handled as std::filesystem bytes from here on, because a QString could not carry
    // the odd byte through.
    const std::filesystem::path base(QFile::encodeName(directory.path()).toStdString());
    // 0xFF is never UTF-8: decoded as text it would become U+FFFD, another folder.
    const std::string odd = "set-\xFF";
    // The temporary folder reads the names it removes as text and would leave this one behind.
    const auto removeOdd = qScopeGuard([&] {
        // The guard is declared after the directory, so it runs before the directory removes
        // itself; the error code overload keeps a failed removal from throwing during clean-up.
        std::error_code ignored;
        std::filesystem::remove_all(base / odd, ignored);
    });
    const QByteArray folder = QByteArray::fromStdString((base / odd / "icons").string());
    const AppRun run = runAppWithBytes({"--make-icon", folder});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    std::vector<std::string> made;
    for (const auto &entry : std::filesystem::directory_iterator(base))
        made.push_back(entry.path().filename().string());
    // Exactly one entry with the very same bytes: a folder made under a decoded name would show up
    // here.
    QCOMPARE(made, std::vector<std::string> {odd});
    const auto written = std::distance(std::filesystem::directory_iterator(base / odd / "icons"),
        std::filesystem::directory_iterator());
    QCOMPARE(written, 10);

    // A failure names the folder with the same bytes.
    const std::filesystem::path blocked = base / odd / "icons" / "icon_512x512@2x.png";
    // The first run left a PNG under this name, which has to go before a folder can take its place
    // and make the second run fail.
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    const AppRun failed = runAppWithBytes({"--make-icon", folder});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.standardError.contains(QByteArray::fromStdString(blocked.string())),
        failed.standardError.toHex().constData());
}

void AppIconTest::commandLineFollowsTheFolderAsTheSystemResolvesIt_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::addRow("relative to the working folder") << false;
    QTest::addRow("absolute") << true;
}

void AppIconTest::commandLineFollowsTheFolderAsTheSystemResolvesIt()
{
    // Both rows must end in the same place, so the path reaches the program with its ".." intact;
    // filePath joins the parts without resolving them.
    QFETCH(bool, absolute);
    QTemporaryDir directory;
    const QDir base(directory.path());
    QVERIFY(base.mkpath(QStringLiteral("real/sub")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("real/sub")), base.filePath(u"link"_qs)));
    // The ".." after the link leads to the link's target's parent, not back to base.
    const QString relative = QStringLiteral("link/../icons");
    // runApp has no way to set a working directory, so the process is set up here and only the
    // waiting is left to finishApp.
    QProcess process;
    process.setWorkingDirectory(base.path());
    process.start(QStringLiteral(VELMORANT_EXECUTABLE),
        {QStringLiteral("--make-icon"), absolute ? base.filePath(relative) : relative});
    const AppRun run = finishApp(process, 60000, {});
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(base.filePath(QStringLiteral("real/icons"))).entryList(QDir::Files).size(), 10);
    // Shortening "link/.." as text would put the set in base/icons; following the link puts it in
    // real/icons.
    QVERIFY(!base.exists(QStringLiteral("icons")));
}

void AppIconTest::fileSizeLimitFailsTheWriteWithItsReason()
{
    QTemporaryDir directory;
    const QString folder = directory.filePath(QStringLiteral("icons"));
    QProcess process;
    // The modifier runs in the child before the program is loaded, and both the signal setting and
    // the limit carry over into it, while the test process keeps its own.
    process.setChildProcessModifier([] {
        // As a shell under "ulimit -f" starts it: the signal at its default, which ends a
        // process that writes past the limit.
        std::signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limit, in bytes: a file may grow to 4096 bytes and a write beyond that
        // fails.
        const rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), {QStringLiteral("--make-icon"), folder});
    const AppRun run = finishApp(process, 60000, {});
    // A normal exit shows that the signal did not end the program and that it lived to report the
    // failed write.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("Could not write the icon file \"" + folder.toUtf8())
            && run.standardError.endsWith("\": File too large\n"),
        run.standardError.constData());
    // The files written before the limit are whole, and nothing half-written stays.
    const QStringList left
        = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // At least one icon fits under the limit, so the loop below has something to check. Hidden
    // entries are listed too, so that a leftover temporary file would be seen.
    QVERIFY(!left.isEmpty());
    for (const QString &name : left) {
        QVERIFY2(name.endsWith(u".png"), qPrintable(name));
        QVERIFY2(!QImage(QDir(folder).filePath(name), "png").isNull(), qPrintable(name));
    }
}

// No application object is made: the drawing runs without one here, and finishApp waits for the
// child with blocking calls that need no event loop.
QTEST_APPLESS_MAIN(AppIconTest)
#include "tst_app_icon.moc"
