#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace Velmorant::TestSupport {

// Where a test's pictures go. With VELMORANT_GRAB_DIR set, into the folder it names, kept for a
// look by eye; otherwise into a temporary folder of the test's own, removed with it unless the
// test failed: then the folder stays for diagnosis and the log names it.
class Screenshots {
public:
    Screenshots()
        : m_folder(qEnvironmentVariable("VELMORANT_GRAB_DIR"))
    {
        if (m_folder.isEmpty()) {
            m_temporary = std::make_unique<QTemporaryDir>();
            m_folder = m_temporary->path();
        }
    }

    ~Screenshots()
    {
        if (m_temporary && QTest::currentTestFailed()) {
            m_temporary->setAutoRemove(false);
            qInfo("screenshots kept in %s", qPrintable(m_folder));
        }
    }

    Screenshots(const Screenshots &) = delete;
    Screenshots &operator=(const Screenshots &) = delete;

    // A folder was given: for pictures only a look by eye wants, which cost the test a shown
    // window or a wait.
    static bool asked() { return qEnvironmentVariableIsSet("VELMORANT_GRAB_DIR"); }

    // The widget as drawn now, saved as `name`.png; false when it could not be saved.
    [[nodiscard]] bool save(QWidget *widget, const QString &name) const
    {
        return widget->grab().save(QDir(m_folder).filePath(name + QStringLiteral(".png")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;
};

} // namespace Velmorant::TestSupport
