/*
 * Runs dirmac on the command line and returns its exit code.
 */
#include "mediatools.h"

int main(int argc, char* argv[]) {
    return dirmac(argc, argv);
}
