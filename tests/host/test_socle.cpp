#include <gtest/gtest.h>

// The host test suite is wired into CTest; this first check guards the toolchain itself.
TEST(Socle, CompilateurEnCxx20)
{
    EXPECT_GE(__cplusplus, 202002L);
}
