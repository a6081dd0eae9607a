#include "app/AppIcon.h"
#include "app/CheckOutput.h"
#include "app/CommandLine.h"
#include "app/IntegrationChecks.h"
#include "app/UnitChecks.h"
#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/ByteText.h"
#include "screens/AppDelegate.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>

using namespace Velmorant;

namespace {

// Runs a command-line mode to its end: exit status 0, or its message and one line feed on
// standard error and exit status 1.
int runMode(const CommandLine::Decision &decision)
{
    QString failure;
    try {
        switch (decision.mode) {
        case CommandLine::Mode::UnitChecks:
            runUnitChecks();
            break;
        case CommandLine::Mode::IntegrationChecks:
            runIntegrationChecks(decision.port, decision.caFile);
            break;
        case CommandLine::Mode::MakeIcon:
            createAppIcon(decision.iconFolder);
            break;
        case CommandLine::Mode::Application:
            break;
        }
        return 0;
    } catch (const AppError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // A path named in the message is written with the bytes it was given as; a server's text in
    // it gets no say over the terminal.
    const QByteArray bytes = ByteText::toBytes(CheckOutput::withVisibleControls(failure)) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Started once, on the main thread, before any other thread can use the library.
    MySQLConnection::initializeLibrary();
    // A write past the file-size limit would end the process, losing its sessions and unsaved
    // tabs; ignored, the write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(ByteText::fromBytes(argv[index]));

    // The modes run before any GUI object exists, so they need no display.
    const CommandLine::Decision decision = CommandLine::decide(arguments);
    if (decision.mode != CommandLine::Mode::Application)
        return runMode(decision);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmorant"));
    // Always light, whatever the desktop's theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    // The window, its task-bar entry and the About panel show the icon the generator draws.
    QIcon icon;
    for (const int size : {16, 32, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(drawAppIcon(size)));
    QApplication::setWindowIcon(icon);
    AppDelegate delegate;
    // Qt has no "finished launching" callback; the first turn of the event loop stands for it.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
