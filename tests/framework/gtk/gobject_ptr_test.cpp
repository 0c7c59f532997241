// The GTK backend's owning handle: it drops the one reference it adopted,
// once, whether it is destroyed, reset, moved over or released.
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

}  // namespace
