#include "core/AppError.h"
#include "core/FileWrite.h"
#include "tests/harness/FailureOf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

using namespace Velmorant;

namespace {

// The permission bits of the name itself, a link's own included.
unsigned posixMode(const QString &path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode) & 07777u;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes, unsigned mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush()
        && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Whole-file writes: the name is replaced in one step by a file of the right mode, or left as it
// was; what a link under the name points to is never written.
class FileWriteTest : public QObject {
    Q_OBJECT
private slots:
    void replacesTheName_data();
    void replacesTheName();
    void failureLeavesTheName_data();
    void failureLeavesTheName();
};

void FileWriteTest::replacesTheName_data()
{
    // "replace" writes the data itself; "move" moves a temporary that another writer filled.
    QTest::addColumn<QString>("how");
    // What the name holds before: "nothing", "a file" of mode 0640, or "a link" to a file of
    // mode 0644 that someone else keeps.
    QTest::addColumn<QString>("before");
    // Permissions the caller asks for; 0 for none.
    QTest::addColumn<unsigned>("asked");
    QTest::addColumn<unsigned>("mode");
    for (const char *how : {"replace", "move"}) {
        QTest::addRow("%s: a new file is the owner's only", how) << how << "nothing" << 0u << 0600u;
        QTest::addRow("%s: a replaced file keeps its mode", how) << how << "a file" << 0u << 0640u;
        QTest::addRow("%s: a link is replaced, not followed", how)
            << how << "a link" << 0u << 0600u;
    }
    QTest::addRow("replace: asked permissions win") << "replace"
                                                    << "a file" << 0600u << 0600u;
}

void FileWriteTest::replacesTheName()
{
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(unsigned, asked);
    QFETCH(unsigned, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    const QByteArray otherBytes = "someone else's file\n";
    QVERIFY(writeBytes(other, otherBytes, 0644));
    const QString target = folder + QStringLiteral("/chosen.sql");
    if (before == u"a file")
        QVERIFY(writeBytes(target, "an older copy, longer than the new one\n", 0640));
    else if (before == u"a link")
        QVERIFY(QFile::link(other, target));

    const QByteArray data = "SELECT 1;\n";
    const mode_t previousMask = ::umask(022);
    QString failure;
    if (how == u"replace") {
        failure = failureOf([&] {
            FileWrite::replace(
                target, data, asked ? std::optional(std::filesystem::perms(asked)) : std::nullopt);
        });
    } else {
        // Beside the name, so that the rename stays on one file system, and hidden.
        const QString temporary = FileWrite::temporaryBeside(target);
        QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(QFileInfo(temporary).fileName().startsWith(u'.'));
        QVERIFY(writeBytes(temporary, data, 0666));
        failure = failureOf([&] { FileWrite::moveIntoPlace(temporary, target); });
    }
    ::umask(previousMask);
    QCOMPARE(failure, u"<no failure>"_qs);

    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(fileBytes(target), data);
    QCOMPARE(posixMode(target), mode);
    QCOMPARE(fileBytes(other), otherBytes);
    QCOMPARE(posixMode(other), 0644u);
    QCOMPARE(namesIn(folder), QStringList {u"chosen.sql"_qs});
}

void FileWriteTest::failureLeavesTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no such folder") << "gone/chosen.sql"
                                    << "No such file or directory";
    QTest::addRow("a folder under the name") << "folder"
                                             << "Is a directory";
}

void FileWriteTest::failureLeavesTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));
    const QStringList before = namesIn(dir.path());
    const QString failure
        = failureOf([&] { FileWrite::replace(dir.filePath(name), "SELECT 1;\n"); });
    QCOMPARE(failure, reason);
    // No hidden temporary stays behind.
    QCOMPARE(namesIn(dir.path()), before);
    QVERIFY(namesIn(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

QTEST_GUILESS_MAIN(FileWriteTest)
#include "tst_filewrite.moc"
