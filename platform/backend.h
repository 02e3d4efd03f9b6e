// Which implementation of the platform services runs: a real window, display and input (SDL2 in
// a native build, the page's canvas in a web build), or the headless one that tests and tools
// drive (platform/headless.h). The intro built for Windows links the platform over the system's
// own services instead (platform/win32_*.cpp), whose only backend is `windows`.
#pragma once

namespace platform {

enum class Backend { sdl2, headless, web, windows };

// Chooses the backend; call it before any other platform operation. False, and the choice as it
// was, for a backend this build does not have (web in a native build, sdl2 in a web build). The
// default is the build's own: sdl2, or web.
bool use_backend(Backend backend);
// The backend in use.
Backend current_backend();

// Gives back everything the platform still holds (windows, icons, the video and audio
// subsystems); the program calls it last, after its own shut-down.
void shutdown();

}  // namespace platform
