// The counting station's ballot-media tools as functions: each takes the program's argument
// vector and returns its exit code, so that tests run them in-process.
#pragma once

// tableopen <source directory> <output directory> <MAC key> <data key>
// Checks the MAC file be.3 over the enciphered TABLE.URN of the source directory and writes
// the deciphered TABLE.URN into the output directory. Exit code 0; a failure leaves LOG.ERR
// in the output directory, or, when LOG.ERR cannot be written (or there is no output
// directory argument), goes to standard error with exit code 1.
int tableopen(int argc, char* argv[]);

// dirmac <mode> <file-set number> <access code> <data directory> <output directory>
//        <key directory>
// Writes (mode w or W) or verifies the MAC file be.<n> of a directory with the MAC key
// unwrapped from the key directory's Floppy.be. Exit code 0; a failure leaves LOG.ERR in the
// output directory, or, when LOG.ERR cannot be written (or there is no output directory
// argument), goes to standard error with exit code 1.
int dirmac(int argc, char* argv[]);

// filemac <file> <mode> <MAC key>
// Writes (mode w or W) or verifies the MAC file of one file (its extension replaced by .be).
// Exit code 1 on success, 0 on failure, which also leaves the error file (extension .err), or
// a line on standard error when that file cannot be written.
int filemac(int argc, char* argv[]);
