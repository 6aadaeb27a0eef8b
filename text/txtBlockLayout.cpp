// The block's operations for automatic layout and variable fields.
#include <algorithm>
#include <cmath>

#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtSupport.h"
#include "txtVariable.h"
#include "vdContour.h"

namespace {

bool IsBlankCode(std::int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct PlacedCode {
    std::int32_t code;
    txtPosition at;
};

}  // namespace

bool txtBlock::CollectVariables(txtVariableList* list) const {
    if (!list) return false;
    bool anyChar = false;
    for (int li = 0; li < GetLineCount(); ++li) {
        // A field never spans lines, so each line is searched on its own.
        std::vector<PlacedCode> codes;
        const txtLine* line = lines_[static_cast<std::size_t>(li)].get();
        for (int wi = 0; wi < line->GetWordCount(); ++wi) {
            const txtWord* word = line->GetWord(wi);
            for (int ci = 0; ci < word->GetCount(); ++ci) {
                txtPosition at;
                at.line = li;
                at.word = wi;
                at.character = ci;
                codes.push_back({word->GetChar(ci)->GetCode(), at});
            }
        }
        anyChar = anyChar || !codes.empty();
        auto isPair = [&](std::size_t i) {
            return i + 1 < codes.size() && codes[i].code == '!' && codes[i + 1].code == '!';
        };
        std::size_t i = 0;
        while (i + 1 < codes.size()) {
            if (!isPair(i)) {
                ++i;
                continue;
            }
            std::size_t close = i + 2;
            while (close + 1 < codes.size() && !isPair(close)) ++close;
            if (!isPair(close)) break;  // no closing pair on this line: no further field
            std::size_t first = i + 2, last = close;
            while (first < last && IsBlankCode(codes[first].code)) ++first;
            while (last > first && IsBlankCode(codes[last - 1].code)) --last;
            if (first == last) {
                ++i;
                continue;
            }
            std::string name;
            for (std::size_t k = first; k < last; ++k) txtSupport::AppendUtf8(name, codes[k].code);
            list->Add(std::make_unique<txtVariable>(name, GetId(), codes[i].at, codes[close + 1].at,
                                                    txtVariable::kText));
            // Past the closing pair: a field that follows at once ("!!a!!!!b!!")
            // must not take the closing marks of the one before as its opening.
            i = close + 2;
        }
    }
    return anyChar;
}
