#include "desktop/native/app/program_entry.hpp"

int main(int argc, char** argv) { return tamboa::app::desktop_main(argc, argv); }
