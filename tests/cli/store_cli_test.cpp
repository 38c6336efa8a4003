// The stores that stations may be, kept from the command line.
#include <gtest/gtest.h>

#include "support/installation.hpp"

namespace polling {
namespace {

// The base fixture provides home as an installation whose own store is 0000 Head Office, as the
// first listing shows.
class StoreCliTest : public test::InstallationTest {
 protected:
  test::RunResult polling(const std::string& args) { return test::runPolling(home.path(), args); }
};

TEST_F(StoreCliTest, StoresAreAddedListedAndRemovedWithTheirChecks) {
  // The description has a space and an apostrophe, so it is quoted for the command line.
  ASSERT_EQ(polling("stores add 0002 --desc \"Hill's top\"").exitCode, 0);
  ASSERT_EQ(polling("stores add 0001 --desc Riverside").exitCode, 0);
  // 0002 was added before 0001, yet the listing is in code order.
  EXPECT_EQ(polling("stores").output, "Store Description\n0000  Head Office\n0001  Riverside\n0002  Hill's top\n");
  // A station can now be set up on it.
  ASSERT_EQ(polling("station set 0001 --role 0").exitCode, 0);
  // Station 0002 takes 0001 as an additional store. This is what later blocks removing store 0001.
  ASSERT_EQ(polling("station set 0002 --role 3 --add-store 0001").exitCode, 0);

  struct Case {
    const char* args;
    int exitCode;
    const char* output;
  };
  // An output of nullptr means only the exit code is checked. Exit 2 covers a code longer than
  // four characters and an add without --desc.
  const Case cases[] = {
      {"stores add 0001 --desc Again", 1, "Store Code Already Exists ! Store 0001 is listed.\n"},
      {"stores add 00011 --desc Long", 2, nullptr},
      {"stores add 0003", 2, nullptr},
      {"stores remove 0009", 1, "Station Code Not Found ! Please key in the valid station code.\n"},
      {"stores remove 0000", 1, "Store 0000 is this installation's own store.\n"},
      {"stores remove 0002", 1, "Store 0002 is a station: remove the station first.\n"},
  };
  for (const Case& c : cases) {
    const auto result = polling(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    if (c.output) {
      EXPECT_EQ(result.output, c.output) << c.args;
    }
  }
  // --yes answers the confirmation. Store 0001 stays in use afterwards, as an additional store of
  // station 0002.
  ASSERT_EQ(polling("--yes station remove 0001").exitCode, 0);
  EXPECT_EQ(polling("stores remove 0001").output, "Store 0001 is an additional store of station 0002.\n");
  ASSERT_EQ(polling("--yes station remove 0002").exitCode, 0);
  // With both stations gone, nothing refers to store 0001 any more.
  ASSERT_EQ(polling("stores remove 0001").exitCode, 0);
  EXPECT_EQ(polling("stores").output, "Store Description\n0000  Head Office\n0002  Hill's top\n");
}

}  // namespace
}  // namespace polling
