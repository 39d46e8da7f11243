/*
 * Hands the process arguments to run_main and returns its exit status.
 */
#include "app/program_entry.h"

int main(int argc, char** argv) { return vantel::app::run_main(argc, argv); }
