/*
 * Runs aesfile_main on the command line and returns its exit code.
 */
#include "aesfile_tool.h"

int main(int argc, char** argv) {
    return aesfile_main(argc, argv);
}
