// The text helpers that the settings, the station option string and the tables share.
#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace polling {
namespace {

TEST(PadText, TrimsThenPadsOrCuts) {
  EXPECT_EQ(padText("  29  ", 20, '0'), "29000000000000000000");
  EXPECT_EQ(padText("abcdef", 4, '0'), "abcd");
  EXPECT_EQ(padText("   ", 3, '9'), "999");
}

}  // namespace
}  // namespace polling
