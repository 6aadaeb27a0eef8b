// The converter's simplified PostScript through AdaptSimplifiedPostScript, and
// the path file it makes through ParsePathFile, as an import runs them. The
// bytes sit in memory files. Dictionary: psSimplifiedFuzz.dict.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "psConverter.h"
#include "psImport.h"
#include "vdContourGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    const int fd = ::memfd_create("pathfile", 0);
    std::FILE* out = fd >= 0 ? ::fdopen(::dup(fd), "wb") : nullptr;
    if (in && out && AdaptSimplifiedPostScript(in, out, kPathFileLimit) && std::fflush(out) == 0) {
        PS_Import import;
        import.ReadPathFile("/dev/fd/" + std::to_string(fd));
        std::unique_ptr<vdContourGroup> group = import.TakeContours(true);
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    if (fd >= 0) ::close(fd);
    return 0;
}
