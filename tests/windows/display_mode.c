/* display-mode: prints the display's current mode, as Windows reports it to any program
   (EnumDisplaySettings with ENUM_CURRENT_SETTINGS), as WIDTHxHEIGHTxBITS. The intro's tests ask it
   before the intro starts: the intro must see the mode as any other program does. Exit status 1
   when Windows cannot tell. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    DEVMODEA mode = {0};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode)) {
        fprintf(stderr, "display-mode: the current mode is unknown (error %lu)\n", GetLastError());
        return 1;
    }
    printf("%lux%lux%lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    return 0;
}
