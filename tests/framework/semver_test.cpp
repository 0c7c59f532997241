/*
 * Checks that SemVer::parse splits a version into three numbers with optional pre-release and
 * build parts, and refuses text with a missing or extra number, a leading zero, letters, an empty
 * suffix or a sign.
 */
#include <gtest/gtest.h>

#include "framework/config.hpp"

TEST(SemVer, ParsesMajorMinorPatchAndOptionalParts) {
    auto v = fw::SemVer::parse("0.1.6");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->major, 0u);
    EXPECT_EQ(v->minor, 1u);
    EXPECT_EQ(v->patch, 6u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_TRUE(v->build.empty());

    auto full = fw::SemVer::parse("1.2.3-rc.1+abc");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->pre, "rc.1");
    EXPECT_EQ(full->build, "abc");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "a.b.c", "1.2.3-", "1.2.3+", "-1.2.3"})
        EXPECT_FALSE(fw::SemVer::parse(text).ok()) << text;
}
