// The program entry: the command line, the batch, and the exit status.
#pragma once

namespace vantel::app {

inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_ENGINE_ERROR_STATUS = 1;

// Runs the program with the process's arguments and returns its exit status: 0 when every file
// was written; 1 after writing "Error: ", the error's long form and a line feed to standard error;
// 101 after reporting a fatal error. Help and usage errors end the process inside the command-line
// parser with status 0 or 2.
int run_main(int argc, char** argv);

}  // namespace vantel::app
