// libFuzzer target for the plate production records: the first byte chooses a
// variable list, plate text data or constraints; the rest is read as that
// record, and what was read is formatted and queried. Any bytes give a record
// or a refusal, never a crash, a hang or unbounded memory.
//
//   build-fuzz/text/txtPlateRecordsFuzz /tmp/pr text/fuzz/corpus/txtPlateRecordsFuzz
#include <cstddef>
#include <cstdint>
#include <span>

#include "arArchive.h"
#include "plTextData.h"
#include "txtLayoutSettings.h"
#include "txtVariable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        arArchive ar{bytes};
        switch (data[0] % 3) {
            case 0:
                if (auto list = ar.ReadObjectAs<txtVariableList>()) {
                    for (int i = 0; i < list->GetCount(); ++i) {
                        txtVariable* v = list->GetAt(i);
                        v->FormatValue(v->currentValue);
                        v->SetValueText(v->valueText);
                        v->Increment();
                        v->Reset();
                        list->FindByName(v->name);
                    }
                }
                break;
            case 1:
                if (auto table = ar.ReadObjectAs<plTextData>()) {
                    int largest = 0, smallest = 0;
                    table->GetFieldCountRange(largest, smallest);
                    for (int row = -1; row <= table->GetDataLineCount(); ++row)
                        for (int column = -1; column <= largest && column < 64; ++column) table->GetField(row, column);
                    table->GetText();
                    std::int32_t custom = 0;
                    const std::int32_t separator = table->GetSeparator(custom);
                    table->SetSeparator(separator, custom);
                }
                break;
            default:
                if (auto c = ar.ReadObjectAs<txtConstraints>()) {
                    c->leftMargin.Resolve(100.0);
                    c->topMargin.Resolve(50.0);
                }
                break;
        }
    } catch (const arException&) {
    }
    return 0;
}
