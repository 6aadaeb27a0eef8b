// tapercut-thumbnailer: the thumbnails of the program's files, for the desktops'
// file managers, which run it as gdk-pixbuf-thumbnailer is run:
//
//     tapercut-thumbnailer -s SIZE INPUT OUTPUT [--opaque]
//
// INPUT is a path or a "file:" URI. On success OUTPUT is written whole (a
// temporary file renamed into place) and the exit status is 0; otherwise one
// line goes to the standard error, nothing is written and the status is 1 (2
// for a wrong command line). The program opens no window and no connection and
// writes nothing but OUTPUT.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imRgba.h"
#include "stAtomicFile.h"
#include "thThumbnail.h"

namespace {

int Usage(const char* why) {
    std::fprintf(stderr, "tapercut-thumbnailer: %s\nusage: tapercut-thumbnailer -s SIZE INPUT OUTPUT [--opaque]\n",
                 why);
    return 2;
}

int Failed(const std::string& why) {
    std::fprintf(stderr, "tapercut-thumbnailer: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 0;
    bool opaque = false, sizeGiven = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-s" || arg == "--size") {
            if (++i >= argc) return Usage("-s needs a size");
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(argv[i], &end, 10);
            if (errno || end == argv[i] || *end || value <= 0 || value > thMaxThumbnailSize)
                return Usage("the size must be a whole number between 1 and 4096");
            size = int(value);
            sizeGiven = true;
        } else if (arg == "--opaque") {
            opaque = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option");
        } else {
            files.emplace_back(arg);
        }
    }
    if (!sizeGiven) return Usage("no size given");
    if (files.size() != 2) return Usage("name one input and one output file");

    std::string error;
    const std::string input = thPathFromArgument(files[0], error);
    if (input.empty()) return Failed(error);
    const std::string output = thPathFromArgument(files[1], error);
    if (output.empty()) return Failed(error);

    // The decoder stays within a small share of what a thumbnailer may take.
    imLimitDecoder(std::uint64_t{192} << 20);
    std::vector<std::uint8_t> png;
    if (!thMakeThumbnailOfFile(input, size, opaque, png, error)) return Failed(input + ": " + error);
    if (!stWriteFileAtomically(output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error))
        return Failed(output + ": " + error);
    return 0;
}
