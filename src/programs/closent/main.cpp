// closent: the application closer that the shutdown sequence starts (with
// the caller's name, "AwService", as its argument) before the computer goes
// down. It closes the applications of the user's X11 desktop, has their
// unsaved documents saved into the user's document folder, and writes
// "CLOSEAPP.ini" beside itself. Exit status 0 when the run finished (also
// when there was no display to close anything on), 2 when another run was
// under way.
#include <clocale>

#include "ovapi/watch.h"
#include "ovclose/ovcloser.h"

int main(int argc, char** argv) {
    // Titles in the locale's compound text are converted through it.
    std::setlocale(LC_ALL, "");
    InitWatch("closent", kWatchProgress);
    Watch("started by %s\n", argc > 1 ? argv[1] : "-");
    COvCloser closer;
    return closer.Run() == 1 ? 0 : 2;
}
