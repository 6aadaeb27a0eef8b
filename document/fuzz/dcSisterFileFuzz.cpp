// libFuzzer target for the sister products' files: compound-file bytes go
// through the 3D data file reader, the model file reader and the photo-engraving
// reader, each into its staged content, exactly as an import reads before it
// touches the document. Whatever the bytes, the readers must neither crash,
// hang nor allocate beyond what the input can hold.
//
// Seeds (fuzz/corpus/dcSisterFileFuzz) are the import tests' fixtures, written
// by the seeds test when TP_FUZZ_SEEDS names the corpus folder:
//
//   ./build.sh fuzz
//   mkdir -p /tmp/sister
//   build-fuzz/document/dcSisterFileFuzz -rss_limit_mb=1024 -max_len=65536
//       -dict=document/fuzz/dcSisterFileFuzz.dict /tmp/sister document/fuzz/corpus/dcSisterFileFuzz
#include <cstddef>
#include <cstdint>
#include <string>

#include "dcSisterFiles.h"
#include "ioQ3dFile.h"
#include "mcMaterialBlock.h"
#include "stCompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::OpenBytes({data, size}, error);
    if (!file) return 0;
    std::unique_ptr<stStorage> root = file->Root();
    {
        mcMaterialBlock block;
        ioQ3dDataReader reader(*root, "fuzz.q3d", &block);
    }
    {
        dcSisterContent staged;
        dcReadQ3mContent(*root, staged);
    }
    {
        dcSisterContent staged;
        dcReadQpcContent(*root, staged);
    }
    return 0;
}
