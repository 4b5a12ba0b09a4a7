/*
 * Runs setupcheck and exits with its result: 0, 1 or 2.
 */
#include "stationtools.h"

int main(int argc, char* argv[]) {
    return setupcheck(argc, argv);
}
