/* load-string: writes string resource ID of this program, as LoadString gives it, on standard
   output byte for byte. The tests link a compiled resource script into it to see what the
   resource compiler made of the script's strings. Exit status 1 when there is no such string. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    static char text[65536];
    if (argc != 2) {
        fputs("Usage: load-string ID\n", stderr);
        return 2;
    }
    int length = LoadStringA(GetModuleHandleA(NULL), (UINT)atoi(argv[1]), text, (int)sizeof text);
    if (length <= 0) {
        fprintf(stderr, "load-string: no string %s\n", argv[1]);
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(text, 1, (size_t)length, stdout);
    return 0;
}
