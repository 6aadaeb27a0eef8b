// libFuzzer target for the design document reader: compound-file bytes go
// through the version record and every stream reader into a staged document,
// exactly as a load does before anything is committed. Whatever the bytes, the
// readers must neither crash, hang nor allocate beyond what the input can hold.
//
// Seeds (fuzz/corpus/dcDocumentFileFuzz) are documents our own writer made:
// contours, a group, a bitmap, a text block, a component and toolpaths; the tests
// load each of them, and rewrite them when TP_REGENERATE_FUZZ_SEEDS names the
// folder. New inputs go to a scratch folder, not the seeds:
//
//   ./build.sh fuzz
//   mkdir -p /tmp/ktp
//   build-fuzz/document/dcDocumentFileFuzz -rss_limit_mb=1024 -max_len=65536
//       -dict=document/fuzz/dcDocumentFileFuzz.dict /tmp/ktp document/fuzz/corpus/dcDocumentFileFuzz
#include <cstddef>
#include <cstdint>
#include <string>

#include "dcDocumentFile.h"
#include "stCompoundFile.h"
#include "utParameterList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::OpenBytes({data, size}, error);
    if (!file) return 0;
    std::unique_ptr<stStorage> root = file->Root();
    DocVersionInfo record;
    if (!dcReadVersionData(*root, record).ok()) return 0;
    // The digests, and a load that passes over the parts they call damaged.
    const dcDigestCheck digests = dcCheckDigests(*root);
    if (!digests.damaged.empty()) {
        dcStagedDocument staged{utParameterList()};
        dcReadDocumentStreams(*root, staged, dcReadMode::Document, digests.damaged);
    }
    {
        dcStagedDocument staged{utParameterList()};
        dcReadDocumentStreams(*root, staged, dcReadMode::Document);
    }
    {
        dcStagedDocument staged{utParameterList()};
        dcReadDocumentStreams(*root, staged, dcReadMode::Component);
    }
    return 0;
}
