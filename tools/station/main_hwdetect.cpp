/*
 * Runs hwdetect and exits with its result, 0 to 255.
 */
#include "stationtools.h"

int main(int argc, char* argv[]) {
    return hwdetect(argc, argv);
}
