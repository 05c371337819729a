/*
 * Checks that MemoryDefaults remembers the kind a value was stored with and that typed reads
 * convert or refuse by that kind.
 */
#include "platform/defaults/memory_defaults.h"

#include <gtest/gtest.h>

using namespace zelm;

TEST(MemoryDefaults, KeepsKindsAndReadsByKind)
{
    MemoryDefaults d;
    d.set(QStringLiteral("b"), true);
    d.set(QStringLiteral("i"), 5);
    d.set(QStringLiteral("r"), 2.5);
    d.set(QStringLiteral("l"), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(UserDefaults::isBool(d.object(QStringLiteral("b"))));
    EXPECT_TRUE(UserDefaults::isInteger(d.object(QStringLiteral("i"))));
    EXPECT_FALSE(UserDefaults::isInteger(d.object(QStringLiteral("r"))));
    // Not an integer by kind, yet readable as one: 2.5 gives 2.
    EXPECT_EQ(d.integer(QStringLiteral("r")), 2);
    EXPECT_EQ(d.stringArray(QStringLiteral("l")), QStringList{QStringLiteral("a")});
    // The integer 5 is not turned into the string "5".
    EXPECT_FALSE(d.string(QStringLiteral("i")).has_value());
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
}
