// Which implementation of the platform services runs: a real SDL2 window, display and audio
// device, or the headless one that tests and tools drive (platform/headless.h).
#pragma once

namespace platform {

enum class Backend { sdl2, headless };

// Chooses the backend; call it before any other platform operation. The default is sdl2.
void use_backend(Backend backend);
// The backend in use.
Backend current_backend();

// Gives back everything the platform still holds (windows, icons, the video and audio
// subsystems); the program calls it last, after its own shut-down.
void shutdown();

}  // namespace platform
