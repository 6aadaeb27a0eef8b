#pragma once
// The mesh-model record of component files (tag 8): a relief height field's
// tagged form (cmMeshModel::WriteRecord) behind the record header.
//
//     tfMeshModelRecord record(model);          // borrowed: the model outlives it
//     record.Write(&stream);
//     ...
//     auto read = tfReadRecord(&stream);        // a tfMeshModelRecord that owns its model
//     std::unique_ptr<cmMeshModel> m = static_cast<tfMeshModelRecord&>(*read).TakeModel();
//
// Making the write data compresses the whole grid, so the record keeps what
// CreateWriteData made; Write always makes it afresh, as the model may have
// changed. Failures to make it are reported in an "ERROR: ..." message box.
#include <memory>

#include "cmMeshModel.h"
#include "tfRecordKinds.h"

class tfMeshModelRecord : public tfTaggedRecord {
public:
    // Length 0 until there is a model to size.
    tfMeshModelRecord();
    explicit tfMeshModelRecord(std::unique_ptr<cmMeshModel> model);
    explicit tfMeshModelRecord(cmMeshModel& borrowed);
    ~tfMeshModelRecord() override;

    // 6 when a model is held; 2 without memory; else cmMeshModel::ReadRecord's
    // code (the model is dropped on failure).
    int ReadPayload(tfStreamIO* stream);
    // 5 without a model, 2 when the write data cannot be made.
    int Write(tfStreamIO* stream) override;
    // 10 + the model's tagged size; 0 without a model or when the write data
    // cannot be made.
    std::uint32_t CalculateRecordSize() override;
    // Makes the model's write data once and keeps it; true when there is some.
    bool CreateWriteData();

    cmMeshModel* GetModel() const { return model_; }
    // The owned model, given up; null when the record only borrows one.
    std::unique_ptr<cmMeshModel> TakeModel();

private:
    // Fresh write data from the model; the text goes into a message box on failure.
    bool MakeWriteData(const char* failureText);

    std::unique_ptr<cmMeshModel> owned_;
    cmMeshModel* model_ = nullptr;
    std::unique_ptr<cmMeshModel::WriteData> writeData_;
};
