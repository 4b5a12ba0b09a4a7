/*
 * Passes the command line to candview and exits with its code.
 */
#include "previewtools.h"

int main(int argc, char* argv[]) {
    return candview(argc, argv);
}
