// Program entry: starts the application, creates the main window and runs
// the message loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.setWindowTitle(QStringLiteral("Vostrel"));
    window.show();
    return app.exec();
}
