// Path-file bytes through ParsePathFile and TakeContours, in both units. The
// bytes sit in a memory file, read through its /dev/fd path. Dictionary:
// psPathFileFuzz.dict.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "psImport.h"
#include "vdContourGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("pathfile", 0);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        for (bool inMM : {true, false}) {
            PS_Import import;
            import.ReadPathFile("/dev/fd/" + std::to_string(fd));
            std::unique_ptr<vdContourGroup> group = import.TakeContours(inMM);
        }
    }
    ::close(fd);
    return 0;
}
