/*
 * Hands the command line to BallotBox and exits with its result.
 */
#include "URNEMAIN.h"

int main(int argc, char* argv[]) {
    return BallotBox(argc, argv);
}
