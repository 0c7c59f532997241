// The system's handles in the one owning handle: a kernel object's handle is
// closed once, by its last holder, and a released one stays open.
#include <gtest/gtest.h>

#include <utility>

#include "win32/handle.hpp"

namespace {

using fw::win32::Handle;

bool is_open(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(Win32Handle, ClosesTheHandleOnceByItsLastHolder) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        Handle first(event);
        Handle second(std::move(first));
        EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): what a moved-from handle holds is the point
        first.reset();
        EXPECT_TRUE(is_open(event));
        Handle third;
        third = std::move(second);
        EXPECT_TRUE(is_open(event));
    }
    EXPECT_FALSE(is_open(event));
}

TEST(Win32Handle, ResetClosesAndReleaseLeavesOpen) {
    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(closed, nullptr);
    Handle h(closed);
    h.reset(kept);
    EXPECT_FALSE(is_open(closed));
    EXPECT_TRUE(is_open(kept));
    HANDLE mine = h.release();
    EXPECT_FALSE(h);
    EXPECT_TRUE(is_open(mine));
    EXPECT_TRUE(CloseHandle(mine));
}

}  // namespace
