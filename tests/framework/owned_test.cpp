// The one owning handle: it frees what it holds with the function its type
// names, once, whether it is destroyed, reset, moved over or assigned over;
// what it released or was moved from it leaves alone.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "owned.hpp"

namespace {

std::vector<int*> freed;
void note_freed(int* p) { freed.push_back(p); }
using Held = fw::detail::Owned<int, note_freed>;

struct LifeCase {
    const char* name;
    // Acts on two resources; returns what the test must free itself.
    std::function<int*(int* a, int* b)> act;
    std::vector<int> freed;  // indexes into {a, b}, in order
};

TEST(Owned, FreesWhatItHoldsOnceWithItsOwnFunction) {
    const std::vector<LifeCase> cases = {
        {"destroyed",
         [](int* a, int*) {
             Held h(a);
             return nullptr;
         },
         {0}},
        {"reset, then destroyed",
         [](int* a, int*) {
             Held h(a);
             h.reset();
             EXPECT_FALSE(h);
             EXPECT_EQ(freed.size(), 1u);
             return nullptr;
         },
         {0}},
        {"reset to another",
         [](int* a, int* b) {
             Held h(a);
             h.reset(b);
             EXPECT_EQ(freed, std::vector<int*>{a});
             return nullptr;
         },
         {0, 1}},
        {"moved into another",
         [](int* a, int*) {
             Held first(a);
             Held second(std::move(first));
             EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): what a moved-from handle holds is the point
             EXPECT_EQ(second.get(), a);
             first.reset();
             EXPECT_TRUE(freed.empty());
             return nullptr;
         },
         {0}},
        {"assigned over",
         [](int* a, int* b) {
             Held h(a);
             h = Held(b);
             EXPECT_EQ(freed, std::vector<int*>{a});
             return nullptr;
         },
         {0, 1}},
        {"released",
         [](int* a, int*) {
             Held h(a);
             return h.release();
         },
         {}},
        {"empty",
         [](int*, int*) {
             Held h;
             h.reset();
             return nullptr;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int a = 0, b = 0;
        freed.clear();
        int* left = c.act(&a, &b);
        std::vector<int*> expected;
        expected.reserve(c.freed.size());
        for (int i : c.freed) expected.push_back(i == 0 ? &a : &b);
        EXPECT_EQ(freed, expected);
        // Only a released resource comes back, and it is the one held.
        EXPECT_EQ(left, std::string_view(c.name) == "released" ? &a : nullptr);
    }
}

}  // namespace
