// libFuzzer target for the tagged-record reader: whatever the bytes, reading a
// file, searching its thumbnail and writing back what was read must neither
// crash, hang nor allocate beyond the input's size.
//
//   ./build.sh fuzz
//   build-fuzz/util/tfTaggedFileFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <string>

#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        tfMemoryIO stream(data, size);
        tfTaggedFile file;
        if (file.ReadIdentifier(&stream) == tfResultOK)
            file.ReadAll(&stream);
        tfMemoryIO out;
        for (auto* entry = file.GetFirstEntry(); entry; entry = tfTaggedFile::GetNextEntry(entry))
            tfTaggedFile::GetRecord(entry)->Write(&out);
    }
    {
        tfMemoryIO stream(data, size);
        auto thumbnail = tfFindThumbnailRecord(&stream);
        (void)thumbnail;
    }
    {
        // The same reader without the identifier step, and the value readers
        // over the raw bytes.
        tfMemoryIO stream(data, size);
        tfTaggedFile file;
        file.ReadAll(&stream);
        tfMemoryIO values(data, size);
        std::string text;
        std::int32_t number = 0;
        while (tfReadString(&values, text) || tfReadSizedInt(&values, number)) {
        }
    }
    return 0;
}
