// libFuzzer target for the user-editable text readers: the line tokenizer and the
// machine definitions. Whatever the bytes, reading must neither crash nor hang,
// the tokenizer must keep its token limit, and a machine definition must append
// at most one parameter a line.
//
//   ./build.sh fuzz
//   build-fuzz/util/utTextFilesFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "utMachineDefinition.h"
#include "utParameterList.h"
#include "utTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The readers open a path: an in-memory file gives them one.
    const int fd = ::memfd_create("tp-fuzz", 0);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::size_t lines = 1;
    for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';

    {
        utTokenizer t;
        if (t.OpenTokenFile(path, ";#") == 0) {
            const bool skip = size > 0 && (data[0] & 1);
            while (t.ReadTokenLine(skip, skip) != 3) {
                if (t.GetTokenCount() > utMaxLineTokens) std::abort();
                if (static_cast<std::size_t>(t.GetLineNumber()) > lines) std::abort();
                for (int i = 0; i < t.GetTokenCount(); ++i) (void)t.GetLineToken(i).size();
            }
        }
    }
    {
        utParameterList list;
        LoadFromTextFile(list, path);
        if (list.GetCount() > lines) std::abort();
    }
    ::close(fd);
    return 0;
}
