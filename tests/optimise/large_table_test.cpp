#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "analysis/optimise/large_table.h"

namespace zk {
namespace {

TEST(LargeTable, ZeroFilledWritableAndRefusesSizesBeyondTheAddressSpace) {
    LargeTable<int32_t> table;
    // Over one huge page, and not a multiple of it.
    const size_t count = (size_t{3} << 20) / sizeof(int32_t) + 7;
    ASSERT_TRUE(table.allocate(count));
    ASSERT_EQ(table.size(), count);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[count / 2], 0);
    EXPECT_EQ(table[count - 1], 0);
    table[count - 1] = 42;
    EXPECT_EQ(table.data()[count - 1], 42);

    // count * sizeof overflows: refused, nothing held.
    EXPECT_FALSE(table.allocate(std::numeric_limits<size_t>::max() / 2));
    EXPECT_EQ(table.size(), 0U);
    EXPECT_EQ(table.data(), nullptr);
    // More than can ever be mapped.
    EXPECT_FALSE(table.allocate(std::numeric_limits<size_t>::max() / 8));
    EXPECT_EQ(table.size(), 0U);
}

}  // namespace
}  // namespace zk
