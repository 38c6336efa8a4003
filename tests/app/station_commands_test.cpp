// The station list's commands and rows without the window, on a real installation.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/station_commands.hpp"
#include "app/station_list.hpp"
#include "platform/store_identity.hpp"
#include "db/statement.hpp"
#include "platform/clock.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;
using Jobs = std::vector<std::vector<std::string>>;

const std::string kSelect = "Please Specify Store At Station List!";

using test::ClockGuard;
using test::localTime;

class StationCommandsTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    exec("ZorvStk",
         {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')",
          "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0002', 'O')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
          "VALUES ('0001', 'REGION', 'SYS', 'MAS_Region', 1, 'Region Maintenance', 'A')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC) "
          "VALUES ('0001', 'STOCKX', 'APP', 'MAS_Stock', 3, 'Stock Maintenance')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_STATUS) VALUES ('0002', 'BRANDX', 'APP', 'I')",
          "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')"});
  }
  struct Session {
    explicit Session(const std::string& home)
        : settings(settings::Settings::fileIn(home)), identity(readStoreIdentity(home)) {}
    stations::PollingData dm;
    settings::Settings settings;
    StoreIdentity identity;
    test::RecordingPrompter prompter;
    bool scheduleRunning = false;
    StationCommands commands{{dm, settings, identity, prompter}, scheduleRunning};
    bool select(const std::string& store) { return dm.stationTable.locate({"P_STORE"}, {store}); }
  };
  std::unique_ptr<Session> open() { return std::make_unique<Session>(home.path().string()); }
  // Every job row of a station as text, by file code.
  Jobs jobs(const std::string& store) {
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvStk.gdb"), stations::kDizera);
    db::Transaction tra(att);
    db::Statement stmt(tra,
                       "SELECT P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, COALESCE(P_STATUS, '<null>') "
                       "FROM POL_STATION_JOB WHERE P_STORE = " + db::quote(store) + " ORDER BY P_FILE");
    db::Cursor c = stmt.open();
    Jobs rows;
    while (c.fetch()) {
      rows.emplace_back();
      for (const auto& v : c.row()) rows.back().push_back(v.value_or("<null>"));
    }
    return rows;
  }
  std::string count(const std::string& sql) { return scalar("ZorvStk", sql).value_or(""); }
};

TEST_F(StationCommandsTest, RemoveDeletesTheStationWithItsJobRowsOnly) {
  auto s = open();
  ASSERT_TRUE(s->select("0001"));
  EXPECT_TRUE(s->commands.remove(true));  // CONFIRM_REMOVE absent: no question
  EXPECT_TRUE(s->prompter.questions.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION"), "1");
  EXPECT_TRUE(jobs("0001").empty());
  EXPECT_EQ(jobs("0002").size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "1");  // stays
  EXPECT_FALSE(s->dm.stationSearchTable.locate({"P_STORE"}, {"0001"}));
}

TEST_F(StationCommandsTest, ConfirmationsFollowTheirKeys) {
  writeIni("Polling.ini", "CONFIRMATION", "CONFIRM_REMOVE", "y");
  writeIni("Polling.ini", "CONFIRMATION", "CONFIRM_COPY", "Y");
  writeIni("Polling.ini", "CONFIRMATION", "CONFIRM_PASTE", "Y");
  auto s = open();
  s->prompter.answer = false;
  ASSERT_TRUE(s->select("0001"));
  EXPECT_FALSE(s->commands.remove(true));
  EXPECT_FALSE(s->commands.copy(true));
  EXPECT_FALSE(s->commands.pasteEnabled());
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION"), "2");
  s->prompter.answer = true;
  EXPECT_TRUE(s->commands.copy(true));
  ASSERT_TRUE(s->select("0002"));
  EXPECT_TRUE(s->commands.paste(true));
  EXPECT_EQ(s->prompter.questions,
            (std::vector<std::string>{"Are You Sure To Remove Station ?", "Are You Sure To Copy Station Properties ?",
                                      "Are You Sure To Copy Station Properties ?",
                                      "Are You Sure Paste To Station Properties ?"}));
}

TEST_F(StationCommandsTest, CopyAndPasteJobRows) {
  const Jobs original = jobs("0001");
  auto s = open();
  ASSERT_TRUE(s->select("0002"));
  EXPECT_FALSE(s->commands.paste(true));  // disabled until a copy
  ASSERT_TRUE(s->select("0001"));
  ASSERT_TRUE(s->commands.copy(true));
  EXPECT_EQ(s->commands.buffer().size(), 2u);
  EXPECT_EQ(s->commands.copyHint(), "Recently Copy From 0001");
  EXPECT_TRUE(s->commands.pasteEnabled());

  ASSERT_TRUE(s->select("0002"));
  ASSERT_TRUE(s->commands.paste(true));
  EXPECT_EQ(s->commands.pasteHint(), "Latest Paste To 0002");
  EXPECT_EQ(jobs("0002"), original);
  // Onto the station copied from: identical rows again; the buffer survives pastes.
  ASSERT_TRUE(s->select("0001"));
  ASSERT_TRUE(s->commands.paste(true));
  EXPECT_EQ(jobs("0001"), original);
  EXPECT_EQ(s->commands.pasteHint(), "Latest Paste To 0001");

  // A station without job rows, copied and pasted, empties the target.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0003', 'T')"});
  s->dm.stationTable.refresh();
  ASSERT_TRUE(s->select("0003"));
  ASSERT_TRUE(s->commands.copy(true));
  EXPECT_EQ(s->commands.pasteHint(), "");  // a new copy clears the Paste hint
  ASSERT_TRUE(s->select("0002"));
  ASSERT_TRUE(s->commands.paste(true));
  EXPECT_TRUE(jobs("0002").empty());
}

TEST_F(StationCommandsTest, NoSelectionAsksForOneAndTheRunningScheduleSilencesAll) {
  auto s = open();
  EXPECT_FALSE(s->commands.remove(false));
  EXPECT_FALSE(s->commands.copy(false));
  EXPECT_FALSE(s->commands.properties(false));
  EXPECT_EQ(s->prompter.informations, std::vector<std::string>(3, kSelect));

  s->scheduleRunning = true;
  ASSERT_TRUE(s->select("0001"));
  EXPECT_FALSE(s->commands.remove(true));
  EXPECT_FALSE(s->commands.copy(true));
  EXPECT_FALSE(s->commands.add());
  EXPECT_FALSE(s->commands.properties(true));
  EXPECT_EQ(s->prompter.informations.size(), 3u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION"), "2");

  s->scheduleRunning = false;
  auto dialog = s->commands.properties(true);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->caption(), "Station Properties");
}

TEST_F(StationCommandsTest, StationListRows) {
  addStores({"0001"});
  std::optional<ClockGuard> clock(std::in_place, localTime(2009, 8, 15, 14, 5, 9));
  exec("ZorvStk", {"UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-09 14:05:09', "
                   "P_CONNECT = '2009-08-14 08:00:01.5000' WHERE P_STORE = '0001'",
                   "UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-07 14:05:09', P_ACTIVE = 'X' "
                   "WHERE P_STORE = '0002'",
                   "INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_PROCESS_OUT) VALUES ('0003', 'I', "
                   "'2009-08-15 14:05:10')",
                   "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0004', 'O')"});
  struct Case {
    const char* changedDays;
    std::vector<std::string> states;
  };
  const Case cases[] = {{" 7 ", {"O.K.", "Warning", "O.K.", "Warning"}},
                        {"0", {"Warning", "Warning", "O.K.", "Warning"}}};
  for (const Case& c : cases) {
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", c.changedDays);
    auto s = open();
    const auto rows = listStations(s->dm, s->settings);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> states;
    for (const auto& r : rows) states.push_back(r.state);
    EXPECT_EQ(states, c.states) << c.changedDays;
    EXPECT_EQ(rows[0].store, "0001");
    EXPECT_EQ(rows[0].description, "Store 0001");
    EXPECT_EQ(rows[0].lastConnect, "14/08/2009 08:00:01");
    EXPECT_EQ(rows[0].lastProcessOut, "09/08/2009 14:05:09");
    EXPECT_EQ(rows[0].lastProcessIn, "");
    EXPECT_EQ(rows[1].description, "");  // no MAS_STORE row
    std::vector<std::string> active;
    for (const auto& r : rows) active.push_back(r.active);
    EXPECT_EQ(active, (std::vector<std::string>{"Out In", "No", "In", "Out"}));
    EXPECT_EQ(s->dm.stationTable.text("P_STORE"), "0001");
  }
  clock.reset();

  writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", "abc");
  auto s = open();
  EXPECT_THROW(listStations(s->dm, s->settings), settings::ConversionError);
}

TEST_F(StationCommandsTest, SummaryRowsAndPackageLists) {
  auto s = open();
  const auto rows = listSummaryRows(s->dm);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].store, "0002");
  EXPECT_EQ(pollingPathText(s->settings), "Polling Path : " + home.file("DB/Polling"));
  const SummaryDirs dirs = summaryDirs(s->settings, "0001");
  EXPECT_EQ(dirs.inFiles, home.file("DB/Polling") + "/In/0001/Files/");
  EXPECT_EQ(dirs.sent, home.file("DB/Polling") + "/Out/0001/Sent/");
  fs::create_directories(dirs.outFiles);
  for (const char* name : {"M-2009-08-15-0000.#ZV", "M-2009-08-14-0000.#zv", "notes.txt", "x.#ZVA"})
    std::ofstream(dirs.outFiles + name) << "x";
  EXPECT_EQ(packageFiles(dirs.outFiles),
            (std::vector<std::string>{"M-2009-08-14-0000.#zv", "M-2009-08-15-0000.#ZV"}));
  EXPECT_TRUE(packageFiles(dirs.updated).empty());
}

// The Process In preset reads the date from fixed positions of the bare name, whatever
// the folder or the sender's kind; a name that gives no date is the conversion error.
TEST(PackageFileDate, ReadsTheDateFromTheNamesPositions) {
  struct Case {
    const char* name;
    std::optional<TimePoint> date;
  };
  const Case cases[] = {
      {"M-2009-08-15-0001.#ZV", localTime(2009, 8, 15)},
      {"/root/In/0001/Files/R-2024-02-29-0003.#zv", localTime(2024, 2, 29)},
      {"M-2009-13-15-0001.#ZV", std::nullopt},
      {"M-2009-08-1", localTime(2009, 8, 1)},
      {"M-2009-08", std::nullopt},
      {"Readme.#ZV", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.date) {
      EXPECT_EQ(packageFileDate(c.name), *c.date);
    } else {
      EXPECT_THROW(packageFileDate(c.name), settings::ConversionError);
    }
  }
  try {
    packageFileDate("M-2009-08");
    ADD_FAILURE() << "no conversion error";
  } catch (const settings::ConversionError& e) {
    EXPECT_STREQ(e.what(), "'/08/2009' is not a valid date");
  }
}

}  // namespace
}  // namespace polling::app
