// Drives the definition reader with any bytes and, when the definition is
// valid, one short output through it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mcConfigPostProcessor.h"

// Writes the input as a definition file, loads it without a script engine and, if it is valid,
// outputs one move of each kind from 0 to 5 between Begin and End. The output and the definition
// are deleted at the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char folder[] = "/tmp/tp-ppfuzz-XXXXXX";
    if (!::mkdtemp(folder)) return 0;
    const std::string def = std::string(folder) + "/f.pp";
    if (std::FILE* f = std::fopen(def.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        // The enclosing block destroys the post-processor before the files are removed, so an
        // output still open is abandoned while its folder exists.
        mcConfigPostProcessor post(def, nullptr, [](const mcPPDiagnostic&) {});
        if (!post.IsInvalid()) {
            ToolpathOutputInfo info;
            InitToolpathOutputInfo(info);
            info.FileName = std::string(folder) + "/out.tap";
            if (post.Begin(&info, nullptr, nullptr)) {
                for (int kind = 0; kind < 6; ++kind) {
                    mcToolpathMove m;
                    m.Kind = kind, m.X = kind, m.Y = -kind, m.Z = 1, m.SweepDegrees = 90, m.Radius = 1;
                    post.OutputMove(m, kind == 3);
                }
                post.End();
            }
        }
    }
    std::remove((std::string(folder) + "/out.tap").c_str());
    std::remove(def.c_str());
    ::rmdir(folder);
    return 0;
}
