// The end-to-end run's tile host as a program of its own, so the application
// can be started against it on a machine without a network (`bash run.sh app`
// does when no host variable is set):
//
//   vostrel_tilehost
//
// It serves the sample vector and raster tiles of e2e_tiles.h on 127.0.0.1 (a
// port the system chooses), prints its address ("http://127.0.0.1:<port>") as
// the first line of its standard output, and serves until its standard input
// closes or it gets SIGINT or SIGTERM.
#include "e2e_tiles.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t gTileHostStop = 0;
void TileHostStop(int) { gTileHostStop = 1; }
} // namespace

int main()
{
    E2eTileHost host;
    const QString url = host.BaseUrl();
    if (url.isEmpty()) {
        std::fprintf(stderr, "vostrel_tilehost: no port on 127.0.0.1 could be bound\n");
        return 1;
    }
    struct sigaction stop = {};
    stop.sa_handler = TileHostStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    std::printf("%s\n", qPrintable(url));
    std::fflush(stdout);
    // A read returns at the end of the input (its writer went) or when a
    // signal interrupts it; anything read is ignored.
    char buffer[256];
    while (!gTileHostStop && read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    return 0;
}
