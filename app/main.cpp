#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmorant"));
    window.resize(1100, 720);
    window.show();
    return application.exec();
}
