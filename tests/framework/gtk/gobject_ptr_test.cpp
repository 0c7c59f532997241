// The GTK backend's owning handles: each drops the one reference it adopted,
// or frees the memory it holds, once, whether it is destroyed, reset, moved
// over or released. What was freed twice or never, the leak checker of the
// sanitizer build reports.
#include <gtest/gtest.h>

#include <utility>

#include "gtk/gobject_ptr.hpp"

namespace {

using fw::detail::GObjectPtr;

// A fresh GObject and a flag that its finalisation sets.
struct Tracked {
    GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
    bool finalized = false;
    Tracked() {
        g_object_weak_ref(
            object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
    }
};

TEST(GObjectPtr, DropsTheAdoptedReferenceWhenDestroyed) {
    Tracked t;
    {
        GObjectPtr<GObject> held(t.object);
        EXPECT_EQ(held.get(), t.object);
        EXPECT_FALSE(t.finalized);
    }
    EXPECT_TRUE(t.finalized);
}

TEST(GObjectPtr, AMoveHandsTheReferenceOnAndTheSourceHoldsNothing) {
    Tracked t;
    GObjectPtr<GObject> first(t.object);
    GObjectPtr<GObject> second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): what a moved-from handle holds is the point
    EXPECT_EQ(second.get(), t.object);
    GObjectPtr<GObject> third;
    third = std::move(second);
    EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(t.finalized);
    third.reset();
    EXPECT_TRUE(t.finalized);
    EXPECT_FALSE(third);
}

TEST(GObjectPtr, AssigningOverAHeldObjectDropsIt) {
    Tracked old_one, new_one;
    GObjectPtr<GObject> held(old_one.object);
    held = GObjectPtr<GObject>(new_one.object);
    EXPECT_TRUE(old_one.finalized);
    EXPECT_FALSE(new_one.finalized);
}

TEST(GObjectPtr, AReleasedReferenceIsTheCallersToDrop) {
    Tracked t;
    GObject* released = nullptr;
    {
        GObjectPtr<GObject> held(t.object);
        released = held.release();
        EXPECT_FALSE(held);
    }
    EXPECT_FALSE(t.finalized);
    g_object_unref(released);
    EXPECT_TRUE(t.finalized);
}

TEST(GObjectPtr, SinkingAFloatingReferenceLeavesOneToDrop) {
    bool finalized = false;
    auto* floating = static_cast<GInitiallyUnowned*>(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    g_object_weak_ref(
        G_OBJECT(floating), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
    {
        auto held = fw::detail::sink_floating(floating);
        EXPECT_FALSE(g_object_is_floating(held.get()));
    }
    EXPECT_TRUE(finalized);
}

// A GBytes whose data is a flag that its last reference sets on going.
struct TrackedBytes {
    bool freed = false;
    GBytes* bytes = g_bytes_new_with_free_func(
        &freed, sizeof freed, [](gpointer p) { *static_cast<bool*>(p) = true; }, &freed);
};

TEST(GLibHandles, GBytesLoseTheAdoptedReferenceOnce) {
    TrackedBytes t;
    g_bytes_ref(t.bytes);  // the test's own, to see that only one is dropped
    {
        fw::detail::GBytesPtr held(t.bytes);
        fw::detail::GBytesPtr moved(std::move(held));
        EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move)
    }
    EXPECT_FALSE(t.freed);
    g_bytes_unref(t.bytes);
    EXPECT_TRUE(t.freed);

    TrackedBytes u;
    fw::detail::GBytesPtr held(u.bytes);
    held.reset();
    EXPECT_TRUE(u.freed);
    EXPECT_FALSE(held);
}

TEST(GLibHandles, GLibMemoryIsFreedOnceHoweverItsHandleEnds) {
    using fw::detail::GCharPtr;
    using fw::detail::GStrvPtr;
    {
        GCharPtr text(g_strdup("kept"));
        GCharPtr other(std::move(text));
        EXPECT_FALSE(text);  // NOLINT(bugprone-use-after-move)
        EXPECT_STREQ(other.get(), "kept");
        other = GCharPtr(g_strdup("replaced"));
        EXPECT_STREQ(other.get(), "replaced");
        other.reset();
        EXPECT_FALSE(other);
    }
    {
        GStrvPtr list(g_strsplit("a,b,c", ",", -1));
        ASSERT_TRUE(list);
        EXPECT_EQ(g_strv_length(list.get()), 3u);
        GStrvPtr moved(std::move(list));
        EXPECT_FALSE(list);  // NOLINT(bugprone-use-after-move)
    }
    GCharPtr released(g_strdup("released"));
    gchar* mine = released.release();
    EXPECT_FALSE(released);
    g_free(mine);
}

}  // namespace
