/*
 * Passes the command line to run and returns its result as the exit code.
 */
#include "main/main.hpp"

int main(int argc, char** argv) { return kyb_wom::main::run(argc, argv); }
