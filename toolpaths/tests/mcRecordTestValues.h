#pragma once
// Values no settings record may take, and the double keys a record writes, for
// the tests that feed each numeric field of a record one of them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "utParameter.h"
#include "utParameterList.h"

namespace mctest {

// Not numbers, and lengths (or angles) far beyond any job.
inline const double kBadRecordValues[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(), 1e30, -1e31};

// The names of the list's double parameters, in order.
inline std::vector<std::string> DoubleKeys(const utParameterList& list) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->GetType() == UTP_DOUBLE) keys.push_back(list.GetAt(i)->GetName());
    return keys;
}

// Every double a settings record writes, replaced in turn by each bad value:
// Load refuses the list before reading anything (the record keeps its empty
// name and every value). `make` gives a new record as a pointer.
template <class Make>
void ExpectEveryDoubleRefused(Make make) {
    auto saved = make();
    saved->ToolpathName = "Saved";
    utParameterList list;
    saved->SaveParameters(list);
    const std::vector<std::string> keys = DoubleKeys(list);
    ASSERT_FALSE(keys.empty());
    utParameterList expected;
    make()->SaveParameters(expected);
    for (const std::string& key : keys) {
        for (const double v : kBadRecordValues) {
            SCOPED_TRACE(testing::Message() << key << " = " << v);
            utParameterList bad;
            saved->SaveParameters(bad);
            bad.SetDouble(key, v);
            auto loaded = make();
            EXPECT_FALSE(loaded->Load(bad));
            EXPECT_EQ(loaded->ToolpathName, "");
            utParameterList after;
            loaded->SaveParameters(after);
            for (const std::string& k : keys) EXPECT_EQ(after.GetDouble(k, 0.0), expected.GetDouble(k, 0.0)) << k;
        }
    }
}

}  // namespace mctest
