// The transmission catalogue, the option string and the job rows of a station.
#include <gtest/gtest.h>

#include <set>

#include "db/statement.hpp"
#include "settings/settings.hpp"
#include "stations/catalogue.hpp"
#include "stations/group_access_data.hpp"
#include "stations/station_jobs.hpp"
#include "support/installation.hpp"

namespace polling::stations {
namespace {

// Checks the catalogue's shape. It has 49 entries with 49 distinct file names, each offering None
// and All. Which of the other two modes an entry offers follows from its type, its file name and
// its routine number (fileNo).
TEST(Catalogue, FortyNineDistinctFilesWhoseColumnsFollowTheirRoutine) {
  ASSERT_EQ(kCatalogue.size(), 49u);
  std::set<std::string> files;
  for (const CatalogueEntry& e : kCatalogue) {
    files.insert(e.file);
    SCOPED_TRACE(e.file);
    EXPECT_TRUE(offers(e, Mode::None));
    EXPECT_TRUE(offers(e, Mode::All));
    // All If Changed only for routines 1 and 2, Differences only for 3 and above; the
    // preference files, SURVEY and PROMOT offer None and All only.
    const bool narrow = std::string(e.type) == "STP" || std::string(e.file) == "SURVEY" ||
                        std::string(e.file) == "PROMOT";
    // Example: REGION, fileNo 1 and type SYS, offers All If Changed but not Differences; STOCKX,
    // fileNo 3, offers Differences but not All If Changed.
    EXPECT_EQ(offers(e, Mode::AllIfChanged), !narrow && (e.fileNo == 1 || e.fileNo == 2));
    EXPECT_EQ(offers(e, Mode::Differences), !narrow && e.fileNo >= 3);
    // Exactly PROMOT, SURVEY and VOCHER are standalone; the properties dialog's header clicks
    // leave such entries as they are.
    EXPECT_EQ(e.standalone, std::set<std::string>({"PROMOT", "SURVEY", "VOCHER"}).count(e.file) == 1);
  }
  EXPECT_EQ(files.size(), 49u);
  // Fixed positions pin the order in which job rows are written and the index that entryIndex
  // reports.
  EXPECT_EQ(std::string(kCatalogue.front().file), "REGION");
  EXPECT_EQ(std::string(kCatalogue[27].file), "VOCHER");
  EXPECT_EQ(std::string(kCatalogue.back().file), "ACTLOG");
}

TEST(Catalogue, LookupIsExact) {
  ASSERT_NE(findEntry("FOREIGN"), nullptr);
  EXPECT_EQ(std::string(findEntry("FOREIGN")->table), "MAS_Exchange");
  // findEntry matches case and trailing spaces exactly and returns nullptr on a miss, so a caller
  // that dereferences its result needs a name that is in the catalogue.
  EXPECT_EQ(findEntry("region"), nullptr);
  EXPECT_EQ(findEntry("REGION "), nullptr);
  // entryIndex is the entry's position in kCatalogue; ACTLOG, the last of 49, is at 48.
  EXPECT_EQ(entryIndex(*findEntry("ACTLOG")), 48u);
}

// A stored letter can map to a mode the entry shows no column for: SURVEY offers neither extra
// mode, yet "C" reads as Differences while "I" reads as no choice.
TEST(Catalogue, StoredModeLetters) {
  const CatalogueEntry& region = *findEntry("REGION");
  const CatalogueEntry& survey = *findEntry("SURVEY");
  EXPECT_EQ(choiceOfLetter(region, "C"), Mode::Differences);  // restored though not shown
  EXPECT_EQ(choiceOfLetter(region, "I"), Mode::AllIfChanged);
  EXPECT_EQ(choiceOfLetter(survey, "I"), std::nullopt);
  EXPECT_EQ(choiceOfLetter(survey, "C"), Mode::Differences);
  // Letters are case-sensitive, and an empty status gives no choice.
  EXPECT_EQ(choiceOfLetter(region, "a"), std::nullopt);
  EXPECT_EQ(choiceOfLetter(region, ""), std::nullopt);
}

TEST(OptionString, BuildAndRead) {
  // Position 0 holds the role digit and position 1 the price, followed by zeros up to 20
  // characters; an absent value is written as 9, so {} gives "99" and eighteen zeros.
  EXPECT_EQ(buildOptionString({kMainStore, 3}), "23000000000000000000");
  EXPECT_EQ(buildOptionString({}), "99000000000000000000");
  EXPECT_EQ(buildOptionString({kRemoteStore, std::nullopt}), "09000000000000000000");

  struct Case {
    const char* text;
    std::optional<int> role, price;
  };
  // Reading is the reverse: an empty string, or a 9 at either position, gives no value; a 7 at
  // position 0 also gives no role, and strings shorter than 20 are accepted.
  const Case cases[] = {{"", std::nullopt, std::nullopt},
                        {"23000000000000000000", 2, 3},
                        {"99999999999999999999", std::nullopt, std::nullopt},
                        {"3999", 3, std::nullopt},
                        {"71", std::nullopt, 1}};
  for (const Case& c : cases) {
    const StationOptions o = readOptionString(c.text);
    EXPECT_EQ(o.role, c.role) << c.text;
    EXPECT_EQ(o.price, c.price) << c.text;
  }
  // A non-digit in either of the first two positions, or a single character, throws
  // ConversionError; the empty string is the only text under two characters that is read.
  EXPECT_THROW(readOptionString("A3000000000000000000"), settings::ConversionError);
  EXPECT_THROW(readOptionString("2 "), settings::ConversionError);
  EXPECT_THROW(readOptionString("2"), settings::ConversionError);
}

TEST(OptionString, NormalisedByInstallation) {
  using app::StoreRole;
  // A remote store turns all 20 characters into 9; an information centre keeps the role at
  // position 0 and turns the rest into 9; a main store keeps the string. An empty string is
  // returned unchanged for the roles tested.
  EXPECT_EQ(normaliseOptionString("21000000000000000000", StoreRole::Remote), std::string(20, '9'));
  EXPECT_EQ(normaliseOptionString("21000000000000000000", StoreRole::InfoCenter),
            "2" + std::string(19, '9'));
  EXPECT_EQ(normaliseOptionString("21000000000000000000", StoreRole::Main), "21000000000000000000");
  EXPECT_EQ(normaliseOptionString("", StoreRole::Remote), "");
  EXPECT_EQ(normaliseOptionString("", StoreRole::InfoCenter), "");
}

class JobRowsTest : public test::InstallationTest {
 protected:
  // The station's job rows in the order they were inserted.
  std::vector<std::vector<db::Value>> storedRows(const std::string& store) {
    // Reads through its own attachment rather than through the data module, so it sees what the
    // module has left in the database.
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvStk.gdb"), kDizera);
    db::Transaction tra(att);
    db::Statement stmt(tra,
                       "SELECT P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS FROM POL_STATION_JOB "
                       "WHERE P_STORE = " + db::quote(store) + " ORDER BY RDB$DB_KEY");
    db::Cursor c = stmt.open();
    std::vector<std::vector<db::Value>> rows;
    while (c.fetch()) rows.push_back(c.row());
    return rows;
  }
};

TEST_F(JobRowsTest, WrittenInCatalogueOrderAndReadBack) {
  // The existing BRANDX row must disappear: deleteAllRows clears the station's rows before
  // insertJobRows writes the new set.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'BRANDX', 'A')"});
  {
    // dm lives only inside this block, so it is gone before storedRows reads the table.
    PollingData dm;
    Choices choices;
    // Starting from None everywhere means only the three entries set below differ.
    choices.fill(Mode::None);
    choices[entryIndex(*findEntry("STOCKX"))] = Mode::Differences;
    choices[entryIndex(*findEntry("REGION"))] = Mode::All;
    choices[entryIndex(*findEntry("SCALEX"))] = std::nullopt;  // no button chosen
    deleteAllRows(dm.jobTable);
    // Rows are written in catalogue order, whatever order the choices were set in: REGION, then
    // STOCKX, then SCALEX.
    insertJobRows(dm.jobTable, choices);

    // An entry with no row reads back as None; a row with a null status reads back as no choice.
    const Choices back = readChoices(dm.jobTable);
    EXPECT_EQ(back[entryIndex(*findEntry("REGION"))], Mode::All);
    EXPECT_EQ(back[entryIndex(*findEntry("STOCKX"))], Mode::Differences);
    EXPECT_EQ(back[entryIndex(*findEntry("SCALEX"))], std::nullopt);
    // BRANDX's earlier row was deleted, hence None.
    EXPECT_EQ(back[entryIndex(*findEntry("BRANDX"))], Mode::None);
  }
  // Entries left at None get no row, so 49 choices give 3 rows. Each row copies type, table,
  // fileNo and description from the catalogue; its status is A for All, C for Differences and null
  // for no choice.
  const auto rows = storedRows("0001");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<db::Value>{"REGION", "SYS", "MAS_Region", "1", "Region Maintenance", "A"}));
  EXPECT_EQ(rows[1], (std::vector<db::Value>{"STOCKX", "APP", "MAS_Stock", "3", "Stock Maintenance", "C"}));
  EXPECT_EQ(rows[2], (std::vector<db::Value>{"SCALEX", "STP", "Scale.ini", "0", "Scale Setup", std::nullopt}));
}

}  // namespace
}  // namespace polling::stations
