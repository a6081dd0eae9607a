#include "core/AppError.h"
#include "core/FileRead.h"
#include "tests/harness/WaitingPipe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmorant;

// Opening a chosen file to read it: regular files, and links to them, open; anything that could
// hold the caller waiting is refused before it is opened.
class FileReadTest : public QObject {
    Q_OBJECT
private slots:
    void opens_data();
    void opens();
};

void FileReadTest::opens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    const QString refused = QStringLiteral("“chosen” is not a regular file.");
    QTest::addRow("regular file") << "file" << QString();
    QTest::addRow("link to a regular file") << "link to file" << QString();
    QTest::addRow("named pipe with a writer waiting") << "pipe" << refused;
    QTest::addRow("link to a named pipe") << "link to pipe" << refused;
    QTest::addRow("folder") << "folder" << refused;
    QTest::addRow("missing") << "missing" << QStringLiteral("No such file or directory");
}

void FileReadTest::opens()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    // What a link points to lies beside it; everything else is made under the chosen name.
    const bool link = kind.startsWith(u"link");
    const QString made = link ? dir.filePath(QStringLiteral("target")) : chosen;
    const QByteArray content("SELECT 1;\n");
    std::optional<TestSupport::WaitingPipe> pipe;
    if (kind.endsWith(u"file")) {
        QFile file(made);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    } else if (kind.endsWith(u"pipe")) {
        pipe.emplace(made, content);
        QVERIFY(pipe->made());
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(made));
    }
    if (link)
        QVERIFY(QFile::link(made, chosen));

    QFile file(chosen);
    try {
        FileRead::openRegular(file);
        QVERIFY(file.isOpen());
        QVERIFY2(failure.isEmpty(), "opened");
        QCOMPARE(file.readAll(), content);
    } catch (const AppError &error) {
        QCOMPARE(error.message(), failure);
        QVERIFY(!file.isOpen());
    }
}

QTEST_GUILESS_MAIN(FileReadTest)
#include "tst_fileread.moc"
