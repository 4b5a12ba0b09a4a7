/*
 * Hands the command line to VoteMachine and returns its exit code.
 */
#include "VOTEMACH.h"

int main(int argc, char* argv[]) {
    return VoteMachine(argc, argv);
}
