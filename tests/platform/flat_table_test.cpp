#include "platform/flat_table.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> Numbered(int n, const std::string& prefix) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i));
    return keys;
}

// The table answers as std::unordered_map does: each key's first value, and
// nothing for a key never added, before and after it grows.
TEST(FlatStringMap, AnswersAsAnUnorderedMap) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // added in this order, value its index
    };
    std::vector<std::string> repeated = Numbered(300, "S");
    for (const std::string& k : Numbered(300, "S")) repeated.push_back(k);
    const Case cases[] = {
        {"nothing added", {}},
        {"a key added twice keeps its first value", {"0010", "0020", "0010"}},
        {"the empty key and keys differing in case", {"", "a", "A", "aa"}},
        {"up to a full first table", Numbered(32, "")},
        {"past it", Numbered(33, "")},
        {"many growths", Numbered(5000, "seg")},
        {"every key again after the growths", repeated},
    };
    for (const Case& c : cases) {
        flat_table::StringMap<int> table;
        std::unordered_map<std::string, int> reference;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const int got = table.emplace(c.keys[i], static_cast<int>(i));
            EXPECT_EQ(got, reference.emplace(c.keys[i], static_cast<int>(i)).first->second) << c.what;
        }
        std::vector<std::string> probes = c.keys;
        for (const std::string& k : Numbered(100, "absent")) probes.push_back(k);
        probes.push_back("");
        for (const std::string& k : probes) {
            const auto it = reference.find(k);
            ASSERT_EQ(table.count(k), reference.count(k)) << c.what << ": " << k;
            const int* at = table.find(k);
            ASSERT_EQ(at != nullptr, it != reference.end()) << c.what << ": " << k;
            if (at) {
                EXPECT_EQ(*at, it->second) << c.what << ": " << k;
            }
        }
    }
}

// A value stays where it was added while the table grows many times over,
// so what emplace and find hand out stays good.
TEST(FlatStringMap, ValuesStayPutAsTheTableGrows) {
    flat_table::StringMap<std::vector<int>> table;
    const std::vector<int>* first = &table.emplace("first", {1, 2, 3});
    const int* data = first->data();
    for (const std::string& k : Numbered(5000, "seg")) table.emplace(k, {0});
    ASSERT_EQ(table.find("first"), first);
    EXPECT_EQ(first->data(), data);
    EXPECT_EQ(*first, (std::vector<int>{1, 2, 3}));
}

}  // namespace
