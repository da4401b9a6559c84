// Program entry: the modules' start-up values are in place before main runs
// (constant-initialised defaults); then the application is initialised (its
// User-Agent, tile and service hosts given by the environment), the
// main window is created (its layout, the map's Loaded step and FormCreate),
// shown, and the message loop runs until the window closes.
#include "Unit1.h"
#include "VostrelVersion.h"
#include "qvHttp.h"
#include "uqvNativeTileServer.h"
#include "uqvServiceRequest.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationVersion(QLatin1String(VostrelVersion));
    // Before the window: its map starts downloading as it is created.
    setHttpUserAgent(VostrelUserAgent());
    ApplyTileHostEnvironment();
    ApplyServiceHostEnvironment();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
