// The screen previewers as functions: each takes the program's argument vector and returns
// its exit code, so that tests run them in-process.
#pragma once

// candview file [type]: draws the candidate screen of each candidate file (a name with "%d"
// stands for the nine names with 1 to 9 in its place) in display type 0 to 3 (default 3);
// on each screen "P" or "I" prints it, "F" saves it as a PCX picture, any other key goes on.
// Exit code 1 for a wrong command line, else 0.
int candview(int argc, char* argv[]);

// listview [file]: draws the list screen of a list file (default "listes"); "F" saves it as a
// PCX picture, any other key ends. Exit code 0.
int listview(int argc, char* argv[]);
