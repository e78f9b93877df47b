#include "desktop/native/hook_mode/run.hpp"

int main(int argc, char** argv) { tamboa::hook_mode::program_main(argc, argv); }
