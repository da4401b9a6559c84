// Program entry: the modules' start-up values are in place before main runs
// (constant-initialised defaults); then the application is initialised, the
// main window is created (its layout, the map's Loaded step and FormCreate),
// shown, and the message loop runs until the window closes.
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vostrel"));
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
