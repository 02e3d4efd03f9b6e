// The intro program: the shell on the build's own backend, SDL2's or, on Windows, the system's.
#include "app/app.h"
#include "app/options.h"
#include "platform/backend.h"

int main(int argc, char** argv) {
    CommandLine command = parse_command_line(argc, argv);
    if (!command.run) return command.exit_code;
    g_options = command.options;
#ifdef _WIN32
    platform::use_backend(platform::Backend::windows);
#else
    platform::use_backend(platform::Backend::sdl2);
#endif
    int exit_code = win_main(platform::program_module());
    platform::shutdown();
    return exit_code;
}
