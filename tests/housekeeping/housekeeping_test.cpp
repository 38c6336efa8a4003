// The old-package tidy-up and the customer-point clearing on a real installation.
#include <gtest/gtest.h>

#include <fstream>

#include "housekeeping/housekeeping.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"

namespace polling::housekeeping {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::readFile;

// The progress window as what it was asked to show.
class RecordingProgress final : public TidyProgress {
 public:
  void show(const std::string& caption, int percent) override { shown.push_back(caption + " " + std::to_string(percent)); }
  void setProgress(int percent) override { last = percent; }
  void close() override { closed = true; }
  std::vector<std::string> shown;
  int last = -1;
  bool closed = false;
};

class HousekeepingTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    setClock(&clock_);
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')",
                     "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0002', 'T')"});
  }
  // Only the clock pointer is reset here; SetUp set it to clock_, which is destroyed with the
  // fixture.
  void TearDown() override { setClock(nullptr); }

  // The package name of `days` before 31/03/2024.
  static std::string name(char kind, int days, const std::string& store) {
    // Counts back from 31 March 2024, the fixed clock's day. For example, name('M', 7, "0001")
    // takes 24 March, formats its local midnight with packageDate and gives "M-<that
    // date>-0001.#ZV".
    const year_month_day day{sys_days{2024y / March / 31} - std::chrono::days{days}};
    return std::string(1, kind) + "-" + packageDate(localMidnight(day)) + "-" + store + ".#ZV";
  }
  // The trailing slash lets the callers append a package name directly.
  std::string dir(const std::string& which) { return home.file("DB/Polling/Out/0001/" + which + "/"); }
  void writeText(const std::string& file, const std::string& text) {
    // The parent folders are made first because the ofstream on the next line does not create
    // them.
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Day 0 of name() is this day. The hour of 15:00 keeps "now" inside the same local day.
  test::FixedClock clock_{test::localTime(2024, 3, 31, 15)};
};

// Packages for days 0 to 35 are written. With DELETE_FROM_DAY 7 and DELETE_TO_DAY 30, the days
// 7..30 inclusive move: 30 - 7 + 1 = 24 files. Days 0..6 and 31..35 stay in Files.
TEST_F(HousekeepingTest, DaysSevenToThirtyMoveToSentAndTheLastSixDaysStay) {
  struct Case {
    const char* mainStore;
    char kind;
    const char* store;  // the store in the names: the station's at a main store, the own store at a remote one
  };
  // A main store ("Y") names its packages 'M' with the station's store. A remote one ("N") names
  // them 'R' with its own store 0000. Both cases must move the same 24 files.
  for (const Case& c : {Case{"Y", 'M', "0001"}, Case{"N", 'R', "0000"}}) {
    SCOPED_TRACE(c.mainStore);
    // Both folders are emptied so the second case does not see files left by the first.
    fs::remove_all(dir("Files"));
    fs::remove_all(dir("Sent"));
    // The value is padded with a space; it must still be read as day 7.
    writeIni("Polling.ini", "GENERAL", "DELETE_FROM_DAY", " 7");
    writeIni("Polling.ini", "GENERAL", "DELETE_TO_DAY", "30");
    for (int d = 0; d <= 35; ++d) writeText(dir("Files") + name(c.kind, d, c.store), "day " + std::to_string(d));
    // A package of the other kind, and an older copy already sent.
    writeText(dir("Files") + name(c.kind == 'M' ? 'R' : 'M', 10, c.store), "other kind");
    writeText(dir("Sent") + name(c.kind, 10, c.store), "sent before");
    RecordingProgress progress;
    int moved = 0;
    {
      stations::PollingData dm;
      const settings::Settings settings(home.file("Polling.ini"));
      const app::StoreIdentity identity{c.mainStore, false, "N", "0000"};
      moved = moveOldFiles(dm, settings, identity, progress, milliseconds(0));
    }
    EXPECT_EQ(moved, 24);
    for (int d = 0; d <= 35; ++d) {
      const bool old = d >= 7 && d <= 30;
      EXPECT_EQ(fs::exists(dir("Files") + name(c.kind, d, c.store)), !old) << d;
      EXPECT_EQ(fs::exists(dir("Sent") + name(c.kind, d, c.store)), old) << d;
    }
    EXPECT_EQ(readFile(dir("Sent") + name(c.kind, 10, c.store)), "day 10");
    EXPECT_TRUE(fs::exists(dir("Files") + name(c.kind == 'M' ? 'R' : 'M', 10, c.store)));
    // show is called once for each moved file, and close after the last one.
    ASSERT_EQ(progress.shown.size(), 24u);
    EXPECT_EQ(progress.shown.front(), "Files Deleting... 23");
    EXPECT_EQ(progress.shown.back(), "Files Deleting... 100");
    EXPECT_EQ(progress.last, 100);
    EXPECT_TRUE(progress.closed);
  }
}

// With neither day key in Polling.ini, a package 7 days old is not moved and 0 is returned. Then a
// DELETE_TO_DAY that is not a number makes the call throw. The package is untouched in both runs.
TEST_F(HousekeepingTest, AbsentDayKeysLookAtDay999AndAWrongNumberIsTheConversionError) {
  writeText(dir("Files") + name('M', 7, "0001"), "a week old");
  RecordingProgress progress;
  {
    stations::PollingData dm;
    settings::Settings settings(home.file("Polling.ini"));
    const app::StoreIdentity identity{"Y", false, "N", "0000"};
    EXPECT_EQ(moveOldFiles(dm, settings, identity, progress, milliseconds(0)), 0);
    EXPECT_TRUE(progress.closed);
    // "3O" ends in the letter O, not a zero, so it fails to convert.
    settings.write(settings::kDeleteToDay, "3O");
    EXPECT_THROW(moveOldFiles(dm, settings, identity, progress, milliseconds(0)), settings::ConversionError);
  }
  EXPECT_TRUE(fs::exists(dir("Files") + name('M', 7, "0001")));
}

TEST_F(HousekeepingTest, OnlyAnOutletClearsItsCustomerPoints) {
  // Both tables are counted in one query over RDB$DATABASE's single row. value_or("") makes a
  // missing result fail against "2" and "0".
  const auto count = [&] {
    return scalar("ZorvStk", "SELECT (SELECT COUNT(*) FROM SAL_CUSTOMER_BAL) + (SELECT COUNT(*) FROM SAL_CUSTOMER_LOG) "
                             "FROM RDB$DATABASE")
        .value_or("");
  };
  exec("ZorvStk", {"INSERT INTO SAL_CUSTOMER_BAL (CB_CODE) VALUES ('C1')",
                   "INSERT INTO SAL_CUSTOMER_LOG (CB_STORE, CB_TRANSDATE, CB_CODE) VALUES ('0001', '2024-03-01', 'C1')"});
  struct Case {
    const char* mainStore;
    bool cleared;
    const char* message;
    const char* rowsAfter;
  };
  const Case cases[] = {
      {"Y", false, "Main Store Customer Point table record can not be clear.", "2"},
      {"N", true, "Customer Point and Log table record was clear successfully.", "0"},
  };
  for (const Case& c : cases) {
    // A fresh prompter for each case, so informations holds only that case's message.
    test::RecordingPrompter prompter;
    {
      stations::PollingData dm;
      const app::StoreIdentity identity{c.mainStore, false, "N", "0000"};
      EXPECT_EQ(clearCustomerPoints(dm, identity, prompter), c.cleared);
    }
    EXPECT_EQ(prompter.informations, std::vector<std::string>{c.message});
    EXPECT_EQ(count(), c.rowsAfter);
  }
  // The same refusal through the program's command: exit code 1, and the main-store message in its
  // output.
  const auto refused = test::runPolling(home.path(), "clear-customer-points");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("Main Store Customer Point table record can not be clear."), std::string::npos);
}

}  // namespace
}  // namespace polling::housekeeping
