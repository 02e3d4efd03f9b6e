// The intro program: the shell on the SDL2 backend.
#include "app/app.h"
#include "app/options.h"
#include "platform/backend.h"

int main(int argc, char** argv) {
    CommandLine command = parse_command_line(argc, argv);
    if (!command.run) return command.exit_code;
    g_options = command.options;
    platform::use_backend(platform::Backend::sdl2);
    int exit_code = win_main(platform::program_module());
    platform::shutdown();
    return exit_code;
}
