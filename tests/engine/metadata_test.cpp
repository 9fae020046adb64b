#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dravel.h"
#include "my_meta.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const Pairs kDescription = {
    {"analyzers.lib/name", "Florn Analyzer Library"},
    {"analyzers.lib/version", "0.0"},
    {"basics.lib/name", "Florn Basic Element Library"},
    {"basics.lib/version", "0.1"},
    {"compressors.lib/name", "Florn Compressor Effect Library"},
    {"compressors.lib/version", "0.0"},
    {"filename", "dravel.cpp"},
    {"maths.lib/author", "The dravel~ developers"},
    {"maths.lib/copyright", "The dravel~ developers"},
    {"maths.lib/license", "BSD-3-Clause"},
    {"maths.lib/name", "Florn Math Library"},
    {"maths.lib/version", "2.1"},
    {"name", "dravel"},
    {"signals.lib/name", "Florn Signal Routing Library"},
    {"signals.lib/version", "0.0"},
};

// Records every declaration in call order.
struct Recorder : Meta {
    Pairs calls;
    void declare(const char* key, const char* value) override { calls.emplace_back(key, value); }
};

TEST(Metadata, FifteenDeclarationsInOrder) {
    dravel e;
    Recorder r;
    e.metadata(&r);
    EXPECT_EQ(r.calls, kDescription);
}

TEST(MyMeta, HoldsTheDescriptionByKeyAddress) {
    dravel e;
    MY_Meta m;
    e.metadata(&m);
    e.metadata(&m);  // the same constants again: values replaced by themselves
    ASSERT_EQ(m.entries.size(), 15u);
    const char* previous = nullptr;
    Pairs seen;
    for (const auto& [key, value] : m.entries) {
        if (previous != nullptr) {
            EXPECT_TRUE(std::less<const char*>()(previous, key));
        }
        previous = key;
        seen.emplace_back(key, value);
    }
    // address order need not be text order; compare as sets
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, kDescription);
}

TEST(MyMeta, SameAddressReplacesSameTextAtAnotherAddressAdds) {
    static const char key_a[] = "name";
    static const char key_b[] = "name";  // a second array, so a second address
    MY_Meta m;
    m.declare(key_a, "one");
    m.declare(key_a, "two");
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_STREQ(m.entries.at(key_a), "two");
    m.declare(key_b, "three");
    EXPECT_EQ(m.entries.size(), 2u);
    EXPECT_STREQ(m.entries.at(key_a), "two");
    EXPECT_STREQ(m.entries.at(key_b), "three");
}

}  // namespace
