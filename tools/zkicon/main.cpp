// zkicon: writes the program's icon as a PNG of the size asked for (used by
// the build for the desktop's icon theme).
//
//   zkicon SIZE OUT.png
#include "host/Png.h"
#include "tracker/frame/AppIcon.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fputs("usage: zkicon SIZE OUT.png (SIZE 16-1024)\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> rgb = zk::drawAppIcon(size);
    if (!host::writePng(argv[2], size, size, rgb.data())) {
        std::fprintf(stderr, "zkicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
