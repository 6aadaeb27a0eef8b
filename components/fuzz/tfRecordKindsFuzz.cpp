// libFuzzer target for the tagged-record reader with every record kind the
// program has linked in (identifier, time, version, texts, thumbnail, mesh
// model, model, group and distorted instances, master models, contour,
// depth-camera images, units): reading a file and writing back
// what was read must neither crash, hang nor allocate beyond the input's size.
//
//   ./build.sh fuzz
//   build-fuzz/components/tfRecordKindsFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>

#include "tfComponentRecords.h"
#include "tfContourRecord.h"
#include "tfKinectRecords.h"
#include "tfMeshModelRecord.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Referencing the kinds keeps every library that registers one loaded.
    tfMeshModelRecord mesh;
    tfMasterModelRecord master;
    tfContourRecord contour;
    tfKinectDepthDataRecord depth;
    tfMemoryIO stream(data, size);
    tfTaggedFile file;
    if (file.ReadIdentifier(&stream) == tfResultOK) file.ReadAll(&stream);
    tfMemoryIO out;
    for (auto* entry = file.GetFirstEntry(); entry; entry = tfTaggedFile::GetNextEntry(entry))
        tfTaggedFile::GetRecord(entry)->Write(&out);
    return 0;
}
