/*
 * Carries one contour in and out of a component file as a tagged record, built through a factory
 * registered for its tag. Size and output go through contour_, whether the contour is owned or
 * borrowed; owned_ is set only when the record must also delete it.
 */
#include "tfContourRecord.h"

#include <new>

#include "tfRecordFactory.h"
#include "vdContour.h"

namespace {

tfRecordFactoryRegistration s_contour(tfTagContour, &tfMakeRecord<tfContourRecord, tfTagContour>);

}  // namespace

tfContourRecord::tfContourRecord() : tfTaggedRecord(tfTagContour) {}

tfContourRecord::tfContourRecord(std::unique_ptr<vdContour> contour)
    : tfTaggedRecord(tfTagContour), owned_(std::move(contour)), contour_(owned_.get())
{
    length = CalculateRecordSize();
}

tfContourRecord::tfContourRecord(const vdContour& borrowed) : tfTaggedRecord(tfTagContour), contour_(&borrowed)
{
    length = CalculateRecordSize();
}

tfContourRecord::~tfContourRecord() = default;

int tfContourRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (contour_) return tfResultAlreadyLoaded;
    std::unique_ptr<vdContour> contour(new (std::nothrow) vdContour(0.0));
    if (!contour) return tfResultOutOfMemory;
    // The read fills a local contour, so a failure frees it and leaves the record empty, able to
    // try again.
    if (const int r = contour->ReadRecord(stream); r != tfResultOK) return r;
    owned_ = std::move(contour);
    contour_ = owned_.get();
    return tfResultOK;
}

int tfContourRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!contour_) return tfResultNothingToWrite;
    if (const int r = tfWriteRecordHeader(*this, stream); r != tfResultOK) return r;
    return contour_->WriteRecord(stream);
}

std::uint32_t tfContourRecord::CalculateRecordSize()
{
    return tfRecordHeaderSize + (contour_ ? contour_->GetRecordSize() : 0);
}

std::unique_ptr<vdContour> tfContourRecord::TakeContour()
{
    if (!owned_) return nullptr;
    // Cleared along with the ownership, so the record keeps no pointer to a contour the caller may
    // delete.
    contour_ = nullptr;
    return std::move(owned_);
}
