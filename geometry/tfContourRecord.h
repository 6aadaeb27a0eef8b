#pragma once
// The contour record of component files (tag 13): a contour's tagged form behind
// the record header. It sits in geometry because the contour does; its factory is
// registered when this library loads.
//
// The record either owns its contour (read from a file, or handed over) or
// borrows one that outlives it (writing a document's contour without copying).
#include <memory>

#include "tfRecordKinds.h"

class vdContour;

class tfContourRecord : public tfTaggedRecord {
public:
    tfContourRecord();
    explicit tfContourRecord(std::unique_ptr<vdContour> contour);
    explicit tfContourRecord(const vdContour& borrowed);
    ~tfContourRecord() override;

    // 6 when a contour is held; 2 without memory; else the contour reader's code
    // (the contour is dropped on failure).
    int ReadPayload(tfStreamIO* stream);
    // 5 without a contour.
    int Write(tfStreamIO* stream) override;
    // 10 + the contour's tagged size; 10 without a contour.
    std::uint32_t CalculateRecordSize() override;

    const vdContour* GetContour() const { return contour_; }
    // The owned contour, given up; null when the record only borrows one.
    std::unique_ptr<vdContour> TakeContour();

private:
    std::unique_ptr<vdContour> owned_;
    const vdContour* contour_ = nullptr;
};
