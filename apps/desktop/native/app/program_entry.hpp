#pragma once
// The desktop program's main(), with the real operation behind each step.
namespace tamboa::app {

int desktop_main(int argc, char** argv);

}  // namespace tamboa::app
