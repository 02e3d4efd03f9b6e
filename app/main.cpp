// The intro program: the shell on the SDL2 backend.
#include "app/app.h"
#include "platform/backend.h"

int main() {
    platform::use_backend(platform::Backend::sdl2);
    int exit_code = win_main(platform::program_module());
    platform::shutdown();
    return exit_code;
}
