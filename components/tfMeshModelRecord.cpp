/*
 * Carries one relief model through a tagged record, either owned or borrowed: model_ is the
 * pointer in use, and owned_ is set only when the record must free it. Writing first turns the
 * model into write data, which supplies both the length and the payload. Sizing calls reuse that
 * data, and TakeModel hands the owned model out.
 */
#include "tfMeshModelRecord.h"

#include <new>

#include "tfRecordFactory.h"
#include "utMessageBox.h"

namespace {

tfRecordFactoryRegistration s_meshModel(tfTagMeshModel, &tfMakeRecord<tfMeshModelRecord, tfTagMeshModel>);

}  // namespace

tfMeshModelRecord::tfMeshModelRecord() : tfTaggedRecord(tfTagMeshModel) { length = 0; }

// owned_ is declared before model_, so it already holds the pointer when model_ copies it. A null
// argument leaves an empty record.
tfMeshModelRecord::tfMeshModelRecord(std::unique_ptr<cmMeshModel> model)
    : tfTaggedRecord(tfTagMeshModel), owned_(std::move(model)), model_(owned_.get())
{
    length = 0;
}

tfMeshModelRecord::tfMeshModelRecord(cmMeshModel& borrowed) : tfTaggedRecord(tfTagMeshModel), model_(&borrowed)
{
    length = 0;
}

tfMeshModelRecord::~tfMeshModelRecord() = default;

int tfMeshModelRecord::ReadPayload(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (model_) return tfResultAlreadyLoaded;
    std::unique_ptr<cmMeshModel> model(new (std::nothrow) cmMeshModel());
    if (!model) return tfResultOutOfMemory;
    if (const int r = model->ReadRecord(stream); r != tfResultOK) return r;
    // Kept only after a successful read, so a failure frees the partial model and leaves the
    // record empty.
    owned_ = std::move(model);
    model_ = owned_.get();
    return tfResultOK;
}

bool tfMeshModelRecord::MakeWriteData(const char* failureText)
{
    auto data = std::make_unique<cmMeshModel::WriteData>();
    // A missing model fails silently; the message box is for a model that could not be converted.
    // Earlier write data survives either failure.
    if (!model_ || !model_->WriteToArchive(*data)) {
        if (model_) ShowMessageBox(failureText);
        return false;
    }
    writeData_ = std::move(data);
    return true;
}

bool tfMeshModelRecord::CreateWriteData()
{
    return writeData_ || MakeWriteData("ERROR: tfMeshModelRecord::CreateWriteData - failed to create write data");
}

std::uint32_t tfMeshModelRecord::CalculateRecordSize()
{
    if (!model_) return 0;
    if (!writeData_ && !MakeWriteData("ERROR: tfMeshModelRecord::CalculateRecordSize - failed to create write data"))
        return 0;
    return tfRecordHeaderSize + cmMeshModel::GetRecordSize(*writeData_);
}

int tfMeshModelRecord::Write(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    if (!model_) return tfResultNothingToWrite;
    if (!MakeWriteData("ERROR: tfMeshModelRecord::Write - failed to create write data")) return tfResultOutOfMemory;
    // Taken from the write data just made, the same data WriteRecord sends below: a 500-byte
    // payload gives 510.
    length = tfRecordHeaderSize + cmMeshModel::GetRecordSize(*writeData_);
    if (const int r = tfTaggedRecord::Write(stream); r != tfResultOK) return r;
    return cmMeshModel::WriteRecord(*writeData_, stream);
}

std::unique_ptr<cmMeshModel> tfMeshModelRecord::TakeModel()
{
    if (!owned_) return nullptr;
    // With both pointers cleared, ReadPayload accepts a new model and a second call returns null.
    model_ = nullptr;
    writeData_.reset();
    return std::move(owned_);
}
