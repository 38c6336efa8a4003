// The log writers, the log trees, the size warning, the clearing, and the default-store
// check.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "logs/log_tree.hpp"
#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/program_dir.hpp"
#include "settings/settings.hpp"
#include "support/fixed_clock.hpp"
#include "support/recording_prompter.hpp"
#include "support/temp_dir.hpp"

namespace polling::logs {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::RecordingPrompter;
using test::TempDir;

using test::FixedClock;
using test::localTime;

// The text is written in binary mode so "\r\n" reaches the file unchanged for the byte-for-byte
// checks.
void writeText(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class LogsTest : public ::testing::Test {
 protected:
  // Logs are placed under the temporary home. The clock is fixed at 15/08/2009 14:05:09, so the
  // lines are predictable.
  void SetUp() override {
    setProgramDir(home.path());
    setClock(&fixed);
  }
  void TearDown() override { setClock(nullptr); }
  TempDir home;
  FixedClock fixed{localTime(2009, 8, 15, 14, 5, 9)};
  RecordingPrompter prompter;
};

// Only the exact prefix "#1  " (1 and two spaces) gets the date; "#1 " with one space gets the
// time only. Each line ends with " \r\n". The station file gets only the writeStationLog lines,
// not the polling lines for 0001.
TEST_F(LogsTest, LinesByteForByteWithOnlyTheTopPrefixDated) {
  writePollingLog("#1  ", "", "Process Out   (Start)");
  writePollingLog("#12 ", "0001", "Process Out   (Start)");
  writePollingLog("#120 ", "0001", "User Link");
  writePollingLog("#1 ", "0001", "not the top prefix");
  writeStationLog("#1  ", "0001", "Process Out   (Start)");
  writeStationLog("#13 ", "0001", "Points");
  EXPECT_EQ(readFile(home.path() / "Log/Polling/Polling.Log"),
            "#1  15/08/2009 14:05:09 [] - Process Out   (Start) \r\n"
            "#12 14:05:09 [0001] - Process Out   (Start) \r\n"
            "#120 14:05:09 [0001] - User Link \r\n"
            "#1 14:05:09 [0001] - not the top prefix \r\n");
  EXPECT_EQ(readFile(home.path() / "Log/Polling/Polling-0001.Log"),
            "#1  15/08/2009 14:05:09 [0001] - Process Out   (Start) \r\n"
            "#13 14:05:09 [0001] - Points \r\n");
}

// A plain file named Log blocks the folder. The writer throws runtime_error naming the folder it
// could not create, with its trailing slash.
TEST_F(LogsTest, LogFolderThatCannotBeMadeEndsTheWriter) {
  writeText(home.file("Log"), "a file in the way");
  try {
    writePollingLog("#1  ", "", "x");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create " + home.file("Log/Polling/"));
  }
}

// The tree as "depth:text" lines.
std::vector<std::string> shape(const std::vector<LogNode>& tree) {
  // A node's depth is 0 when parent is negative, else its parent's depth plus one. This needs each
  // parent to come before its children in tree. For example, parents -1, 0, 1 give depths 0, 1, 2.
  std::vector<std::string> out;
  std::vector<int> depth;
  for (const LogNode& n : tree) {
    depth.push_back(n.parent < 0 ? 0 : depth[static_cast<size_t>(n.parent)] + 1);
    out.push_back(std::to_string(depth.back()) + ":" + n.text);
  }
  return out;
}

// The "#120" and "#13" lines do not appear in the expected tree. Each "#12" sits under the "#1"
// run, "#2" is at depth 1, and "#23" is under "#2". The prefixes are not part of the node text.
TEST_F(LogsTest, TreeOfRunsStationsAndSteps) {
  writePollingLog("#1  ", "", "Process Out   (Start)");
  writePollingLog("#12 ", "0001", "Process Out   (Start)");
  writePollingLog("#120 ", "0001", "User Link");
  writePollingLog("#13 ", "0001", "Points");
  writePollingLog("#2  ", "0001", "Compressing   (Start)");
  writePollingLog("#23 ", "0001", "Part");
  writePollingLog("#12 ", "0002", "Process Out   (Start)");
  writePollingLog("#1  ", "", "Process Out   (End)");
  const auto tree = loadLogTree(pollingLogFile());
  EXPECT_EQ(shape(tree), (std::vector<std::string>{
                             "0:15/08/2009 14:05:09 [] - Process Out   (Start) ",
                             "1:14:05:09 [0001] - Process Out   (Start) ",
                             "1:14:05:09 [0001] - Compressing   (Start) ",
                             "2:14:05:09 [0001] - Part ",
                             "1:14:05:09 [0002] - Process Out   (Start) ",
                             "0:15/08/2009 14:05:09 [] - Process Out   (End) "}));
  // A station log never written gives an empty tree rather than an error.
  EXPECT_TRUE(loadLogTree(stationLogFile("0009")).empty());
}

// Lines whose parent has not yet appeared stay at depth 0. "#2  pack" is at depth 0 because no
// "#1" came before it. The bare "#1" and the empty line are not in the tree.
TEST_F(LogsTest, LinesBeforeTheirParentGoToTheTop) {
  fs::create_directories(logFolder());
  writeText(pollingLogFile(),
            "#12 first step\r\n#23 first part\r\n#2  pack\r\n#23 part\r\n#1\r\n\r\n#1  run\r\n#12 step\r\n");
  EXPECT_EQ(shape(loadLogTree(pollingLogFile())),
            (std::vector<std::string>{"0:first step", "0:first part", "0:pack", "1:part", "0:run", "1:step"}));
}

// A limit of "1" means 1024 bytes: 1024 bytes asks nothing, 1025 asks. No keeps the file and
// returns false. Yes deletes it and returns true. A missing log returns false without a question,
// so the count stays at 2.
TEST_F(LogsTest, SizeWarningAboveTheLimitOnly) {
  fs::create_directories(logFolder());
  settings::Settings settings(settings::Settings::fileIn(programDir()));
  settings.write(settings::kPollingLogFileSize, "1");
  writeText(pollingLogFile(), std::string(1024, 'x'));
  EXPECT_FALSE(checkLogSize(pollingLogFile(), settings, settings::kPollingLogFileSize, prompter));
  EXPECT_TRUE(prompter.questions.empty());

  writeText(pollingLogFile(), std::string(1025, 'x'));
  prompter.answer = false;
  EXPECT_FALSE(checkLogSize(pollingLogFile(), settings, settings::kPollingLogFileSize, prompter));
  ASSERT_EQ(prompter.questions.size(), 1u);
  EXPECT_EQ(prompter.questions[0],
            "File Over Size !\nPlease reduce the file size.\n\nLog File Size : 1,025 bytes\n"
            "Maximum File Size : 1,024 bytes");
  EXPECT_TRUE(fs::exists(pollingLogFile()));

  prompter.answer = true;
  EXPECT_TRUE(checkLogSize(pollingLogFile(), settings, settings::kPollingLogFileSize, prompter));
  EXPECT_FALSE(fs::exists(pollingLogFile()));
  // Missing log: no question.
  EXPECT_FALSE(checkLogSize(pollingLogFile(), settings, settings::kPollingLogFileSize, prompter));
  EXPECT_EQ(prompter.questions.size(), 2u);
}

// Both files exist and every answer is yes, so any question would also delete the file. The exists
// check catches that.
TEST_F(LogsTest, SizeKeyZeroOrAbsentSetsNoLimitAndNotANumberFails) {
  settings::Settings settings(settings::Settings::fileIn(programDir()));
  writeStationLog("#1  ", "0001", "x");
  writePollingLog("#1  ", "0001", "x");
  const struct {
    const char* what;
    const settings::Key* key;
    const char* value;  // nullptr: absent
    std::string file;
  } cases[] = {
      {"polling log, absent", &settings::kPollingLogFileSize, nullptr, pollingLogFile()},
      {"polling log, 0", &settings::kPollingLogFileSize, "0", pollingLogFile()},
      {"station log, absent", &settings::kStationLogFileSize, nullptr, stationLogFile("0001")},
      {"station log, 0", &settings::kStationLogFileSize, "0", stationLogFile("0001")},
  };
  prompter.answer = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // settings keep earlier writes. Each key's absent case runs before its "0" is written.
    if (c.value) settings.write(*c.key, c.value);
    EXPECT_FALSE(checkLogSize(c.file, settings, *c.key, prompter));
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(fs::exists(c.file));
  }
  // "1k" is not a whole number, so reading the limit throws before any size is checked.
  settings.write(settings::kStationLogFileSize, "1k");
  EXPECT_THROW(checkLogSize(stationLogFile("0001"), settings, settings::kStationLogFileSize, prompter),
               settings::ConversionError);
}

// Commas go between each group of three digits, counted from the right.
TEST(LogText, ThousandsGrouped) {
  EXPECT_EQ(groupThousands(0), "0");
  EXPECT_EQ(groupThousands(999), "999");
  EXPECT_EQ(groupThousands(1000), "1,000");
  EXPECT_EQ(groupThousands(1048576), "1,048,576");
}

TEST_F(LogsTest, ClearAsksAndDeletesOnYes) {
  writePollingLog("#1  ", "", "x");
  prompter.answer = false;
  EXPECT_FALSE(clearLog(pollingLogFile(), prompter));
  EXPECT_TRUE(fs::exists(pollingLogFile()));
  prompter.answer = true;
  EXPECT_TRUE(clearLog(pollingLogFile(), prompter));
  EXPECT_FALSE(fs::exists(pollingLogFile()));
  EXPECT_EQ(prompter.questions, (std::vector<std::string>{"Are You Sure To Clear ?", "Are You Sure To Clear ?"}));
  // No station chosen: the file "Polling-.Log" does not exist; nothing to delete.
  writeStationLog("#1  ", "0001", "x");
  // The empty station gives "Polling-.Log", which does not exist. The call still returns true, and
  // 0001's log is left alone.
  EXPECT_TRUE(clearLog(stationLogFile(""), prompter));
  EXPECT_TRUE(fs::exists(stationLogFile("0001")));
  // The next line recreates a cleared log.
  writePollingLog("#1  ", "", "again");
  EXPECT_EQ(loadLogTree(pollingLogFile()).size(), 1u);
}

}  // namespace
}  // namespace polling::logs
