/*
 * Passes the command line to listview and exits with its code.
 */
#include "previewtools.h"

int main(int argc, char* argv[]) {
    return listview(argc, argv);
}
