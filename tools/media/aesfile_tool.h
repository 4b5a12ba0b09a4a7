// aesfile: enciphers or deciphers one file with AES-128-CBC.
//
//   aesfile MODE FILE KEY [IV]
//
// MODE 'C', 'E', 'c' or 'e' enciphers FILE to FILE's name with ".bin"; 'D' or 'd' deciphers
// it to FILE's name with ".zip"; anything else does nothing. KEY and IV are 32 hexadecimal
// digits; without IV, enciphering takes the IV from the first 16 bytes of FILE and enciphers
// the rest, deciphering uses a zero IV. The exit code is 0: a run that failed leaves log.err,
// holding "Problem with aesfile" and the failure, in FILE's directory. When log.err cannot be
// written there (the directory is missing or not writable), the failure goes to standard
// error and the exit code is 1.
#pragma once

int aesfile_main(int argc, char** argv);
