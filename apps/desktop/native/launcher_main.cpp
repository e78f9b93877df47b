/*
 * Starts the launcher with the process arguments and returns its exit code.
 */
#include "desktop/native/entry/launcher.hpp"

int main(int argc, char** argv) { return tamboa::main::launcher_main(argc, argv); }
