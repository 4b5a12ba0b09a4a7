// The station tools as functions: each takes the program's argument vector and returns its
// exit code, so that tests run them in-process.
#pragma once

// hwdetect: finds the PC type (ROM signatures, then the TESSARIO readers on COM2 and COM1 and
// the keyboard), writes c:\PcType.dat and exits with the type (0 to 8), or 255 when the file
// could not be written whole. No arguments, no output.
int hwdetect(int argc, char* argv[]);

// setupcheck: compares the home directory c:\orvan with the set-up diskette in A:. Exit code
// 0: the installation matches, or C: is short of space and the marker c:orvan.spa was written;
// 2: c:\orvan was moved to the lowest free name c:\orvan.1 to c:\orvan.99, or there was none;
// 1: neither could be done (the marker cannot be created, or no numbered name could be taken).
int setupcheck(int argc, char* argv[]);

// pentest: fills the text screen with light cells and blackens every cell the light pen
// touches, until a key is pressed. No arguments; exit code 0.
int pentest(int argc, char* argv[]);
