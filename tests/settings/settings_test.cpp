// Polling.ini through the settings object, and the polling directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/date_text.hpp"
#include "platform/ini_file.hpp"
#include "settings/polling_tree.hpp"
#include "settings/settings.hpp"
#include "support/temp_dir.hpp"

namespace polling::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempDir;

// Binary mode writes the text byte for byte, so CRLF endings, a byte-order mark and embedded NULs
// reach the file unchanged.
void writeText(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// parseInteger accepts only an optional single sign followed by digits, and toInteger turns a
// refusal into ConversionError.
TEST(Conversion, WholeNumbersOnlyOtherwiseTheInvalidIntegerError) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  // Spaces, exponents, a double or lone sign, and a 20-digit value beyond the range of long long
  // all give nullopt rather than a partial or wrapped number.
  const Case cases[] = {{"0", 0},         {"42", 42},          {"+5", 5},          {"-3", -3},
                        {"", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"abc", std::nullopt},
                        {"1e3", std::nullopt}, {"+-1", std::nullopt}, {"+", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << "'" << c.text << "'";
  try {
    toInteger("abc");
    FAIL() << "expected ConversionError";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

TEST(Settings, AbsentKeysReadTheirDefaultsAndAMissingFileIsNoError) {
  TempDir dir;
  // The file does not exist, and constructing Settings on it is not an error.
  const Settings settings(dir.file("Polling.ini"));
  EXPECT_EQ(settings.read(kPollingPath), "/opt/VelDev/Office/DB/Polling");
  EXPECT_EQ(settings.read(kChangedDaysTF), "1");
  EXPECT_EQ(settings.read(kDeleteFromDay), "999");
  EXPECT_EQ(settings.read(kTextDeleteSuppStkCust), "#");
  EXPECT_EQ(settings.read(kUserName), "administrator");
  // The job user name reads the same as the server host name when neither is stored.
  EXPECT_EQ(settings.read(kJobUserName), settings.read(kServerHostname));
  EXPECT_EQ(settings.read(kJobUsedPassive), "F");
  // The typed readers give 0, false, false and nullopt for absent keys rather than throwing.
  EXPECT_EQ(settings.number(kChangedDays), 0);
  EXPECT_FALSE(settings.yes(kConfirmRemove));
  EXPECT_FALSE(settings.numberFlag(kPosSales));
  EXPECT_EQ(settings.date(kLastProcessOut), std::nullopt);
  // Reading defaults creates no file.
  EXPECT_FALSE(fs::exists(dir.file("Polling.ini")));
}

TEST(Settings, EveryWriteIsOnDiskAtOnceOwnerOnly) {
  TempDir dir;
  Settings settings(dir.file("Polling.ini"));
  // The three writers store the raw text, "Y" for writeYes, and "1" for writeNumberFlag.
  settings.write(kPollingPath, "/srv/poll/");
  settings.writeYes(kSupplierLink, true);
  settings.writeNumberFlag(kPosPayment, true);
  // A second Settings sees all three values with no flush or close in between, so each write is on
  // disk when it returns.
  const Settings other(dir.file("Polling.ini"));
  EXPECT_EQ(other.read(kPollingPath), "/srv/poll/");
  EXPECT_EQ(other.read(kSupplierLink), "Y");
  EXPECT_EQ(other.read(kPosPayment), "1");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("Polling.ini").c_str(), &st), 0);
  // The file is owner read/write only, 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// A value with a line end would end its line in the file and start sections and keys of
// its own, which every later read would take: it is refused, and the file stays as it was.
TEST(Settings, AValueWithALineBreakOrNulIsRefusedAndNothingIsWritten) {
  // The text after the first byte is a line end, a section header and a key. If it were written,
  // these would become lines of their own.
  const std::string injected = "\n[FTP]\nSERVER_HOSTNAME=evil.example:21";
  struct Case {
    const char* name;
    std::string section, key, value;
  };
  // Line ends and NUL are refused in values, keys and section names alike. CR alone and CRLF are
  // covered as well as LF.
  const Case cases[] = {
      {"LF in a value", "GENERAL", "PACKAGE_KEY", "x" + injected},
      {"CR in a value", "FTP", "PASSWORD", "x\r[GENERAL]\rACCEPT_PLAIN_PACKAGES=1"},
      {"CRLF in a value", "FTP", "USER_NAME", "x\r\n[FTP]\r\nUSE_TLS=0"},
      {"NUL in a value", "FTP", "SERVER_HOSTNAME", "ftp.example.com\0evil"s},
      {"LF in a key", "FTP", "USER_NAME\nPASSWORD", "x"},
      {"LF in a section", "FTP]\n[GENERAL", "ACCEPT_PLAIN_PACKAGES", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The second IniFile argument asks for an owner-only file. This seeds one known key so the
    // file exists before the refused write.
    IniFile(dir.file("Polling.ini"), true).writeString("FTP", "SERVER_HOSTNAME", "ftp.example.com");
    const std::string before = test::readFile(dir.file("Polling.ini"));
    IniFile ini(dir.file("Polling.ini"), true);
    try {
      ini.writeString(c.section, c.key, c.value);
      ADD_FAILURE() << "expected IniLineError";
    } catch (const IniLineError& e) {
      // The message names the section and key of the refused setting.
      EXPECT_NE(std::string(e.what()).find("[" + c.section + "] " + c.key + ": a setting takes one line"),
                std::string::npos)
          << e.what();
    }
    // The file is byte-for-byte unchanged after the refusal.
    EXPECT_EQ(test::readFile(dir.file("Polling.ini")), before);
    // The IniFile object that refused the write still reads the earlier value, so its in-memory
    // state was left as it was.
    EXPECT_EQ(ini.readString("FTP", "SERVER_HOSTNAME", ""), "ftp.example.com");
  }
  // Several keys written together: one refused value refuses them all.
  TempDir dir;
  Settings settings(dir.file("Polling.ini"));
  // The first pair is valid, but the second carries a line break. writeAll refuses both.
  EXPECT_THROW(settings.writeAll({{&kServerHostname, "ftp.example.com"}, {&kUserName, "x" + injected}}),
               IniLineError);
  // The file never comes into being, so the valid first value was not written either.
  EXPECT_FALSE(fs::exists(dir.file("Polling.ini")));
}

// What the reader passes over is told, naming the file and the line, once per process.
TEST(Settings, LinesTheReaderPassesOverAreToldWithTheirNumber) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> told;  // "line <n>: <what is said of it>"
  };
  // The first case must produce no warnings. It has a byte-order mark, comments marked with ";"
  // and with an indented "#", blank lines, CRLF endings and an empty value.
  const Case cases[] = {
      {"sections, keys, comments and blank lines",
       "\xEF\xBB\xBF; made by hand\r\n[GENERAL]\r\nPOLLING_PATH=/srv/poll\r\n\r\n  # old\r\n[FTP]\r\nPASSWORD=\r\n",
       {}},
      {"a key before any section", "POLLING_PATH=/srv/poll\n[GENERAL]\nCHANGED_DAYS=1\n",
       {"line 1: 'POLLING_PATH=/srv/poll' is a key before any [SECTION]"}},
      {"a line without =", "[GENERAL]\nPOLLING_PATH /srv/poll\n",
       {"line 2: 'POLLING_PATH /srv/poll' is no KEY=value line, section header or comment"}},
      {"a value without a key", "[GENERAL]\r\n=/srv/poll\r\n", {"line 2: '=/srv/poll' is a value without a key"}},
      {"a section without ]", "[FTP]\nUSER_NAME=a\n[GENERAL\nPOLLING_PATH=/srv/poll\n",
       {"line 3: '[GENERAL' is a section header without its closing ']'"}},
      {"a NUL", "[GENERAL]\nCHANGED_DAYS=1\0\n[FTP]\nPASSWORD=x\n"s,
       {"line 2: 'CHANGED_DAYS=1' holds a NUL, after which nothing in the file is read"}},
  };
  std::vector<std::string> told;
  // Warnings are collected here instead of going to the default receiver.
  setIniWarningReceiver([&](const std::string& text) { told.push_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir.file("Polling.ini"), c.text);
    told.clear();
    // The same file is read twice by two IniFile objects. The expected counts allow each warning
    // only once.
    IniFile(dir.file("Polling.ini")).readString("GENERAL", "POLLING_PATH", "");
    IniFile(dir.file("Polling.ini")).readString("GENERAL", "POLLING_PATH", "");
    EXPECT_EQ(told.size(), c.told.size()) << ::testing::PrintToString(told);
    for (size_t i = 0; i < std::min(told.size(), c.told.size()); ++i) {
      // Each warning starts with the file path, a space and "line n: ...". In the NUL case,
      // reading stops at the NUL and the lines after it are not reported.
      EXPECT_EQ(told[i].rfind(dir.file("Polling.ini") + " " + c.told[i], 0), 0u) << told[i];
      EXPECT_NE(told[i].find("correct or remove it"), std::string::npos) << told[i];
    }
  }
  // Clears the receiver so that later tests do not push into the local vector after it is gone.
  setIniWarningReceiver(nullptr);
}

// A key written twice in a section, by hand or by another program: the first line is
// the one read and written, and the second survives every write.
TEST(Settings, FirstOfDuplicateKeysWinsAndTheOthersSurviveAWrite) {
  TempDir dir;
  // The second key differs only in case, so it counts as a duplicate of POLLING_PATH.
  std::ofstream(dir.file("Polling.ini")) << "[GENERAL]\r\nPOLLING_PATH=/first\r\nCHANGED_DAYS=3\r\n"
                                            "polling_path=/second\r\n";
  Settings settings(dir.file("Polling.ini"));
  // The first occurrence is the one read.
  EXPECT_EQ(settings.read(kPollingPath), "/first");
  settings.write(kPollingPath, "/written");
  settings.write(kChangedDays, "4");
  EXPECT_EQ(Settings(dir.file("Polling.ini")).read(kPollingPath), "/written");
  const std::string text = test::readFile(dir.file("Polling.ini"));
  // The write replaced the first line in place, so "/written" still comes before the untouched
  // "/second".
  EXPECT_LT(text.find("=/written"), text.find("=/second")) << text;
  EXPECT_NE(text.find("CHANGED_DAYS=4"), std::string::npos) << text;
}

// The temporary copy of a save is a new file with its final permissions from the start.
// A file already under the temporary name (here a second name of a readable file
// elsewhere) is replaced, never written through: the password does not reach it.
TEST(Settings, TemporaryCopyIsANewFileWithTheFinalPermissions) {
  // Sets the umask to 022 for the test and restores the caller's value on destruction. Under 022,
  // a plain new file would be 0644, so 0600 can only come from the owner-only request.
  struct Umask {
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
  } umask022;
  struct Case {
    bool ownerOnly;
    mode_t mode;
  };
  // An owner-only save must produce 0600, and an ordinary save 0644.
  for (const Case c : {Case{true, 0600}, Case{false, 0644}}) {
    TempDir dir;
    writeText(dir.file("public.txt"), "public\n");
    ASSERT_EQ(::chmod(dir.file("public.txt").c_str(), 0644), 0);
    // A hard link makes the temporary name a second name of public.txt before the save.
    ASSERT_EQ(::link(dir.file("public.txt").c_str(), dir.file("Polling.ini.tmp").c_str()), 0);
    IniFile(dir.file("Polling.ini"), c.ownerOnly).writeString("FTP", "PASSWORD", "secret");

    // public.txt keeps its text and mode, so the save did not write through the existing temporary
    // name.
    EXPECT_EQ(test::readFile(dir.file("public.txt")), "public\n") << c.ownerOnly;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("public.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.ownerOnly;
    ASSERT_EQ(::stat(dir.file("Polling.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.ownerOnly;
    // Polling.ini has one link, so it is a new file and not the inode shared with public.txt.
    EXPECT_EQ(st.st_nlink, 1u) << c.ownerOnly;
    // No temporary file is left after the save.
    EXPECT_FALSE(fs::exists(dir.file("Polling.ini.tmp"))) << c.ownerOnly;
    EXPECT_EQ(IniFile(dir.file("Polling.ini")).readString("FTP", "PASSWORD", ""), "secret");
  }
}

TEST(Settings, ValueFormsAsTheReadersInterpretThem) {
  TempDir dir;
  // Written by hand, CRLF, names in any case.
  writeText(dir.file("Polling.ini"),
            "[general]\r\nchanged_days= 7 \r\nSUPPLIER_LINK=y\r\nCLEAR_CHILD=Yes\r\nPOLLING_PATH=\r\n"
            "[SALES_TRANSACTION]\r\nPOS_SALES=2\r\nPOS_PAYMENT=T\r\nPOS_PAYSUMM=0\r\n"
            "[HISTORY]\r\nLAST_PROCESS_OUT=15/08/2009\r\nLAST_PROCESS_IN=31/02/2009\r\n");
  const Settings settings(dir.file("Polling.ini"));
  EXPECT_EQ(settings.number(kChangedDays), 7);
  EXPECT_TRUE(settings.yes(kSupplierLink));
  // yes takes "y" but not "Yes", the same as the preferences.
  EXPECT_FALSE(settings.yes(kClearChild));
  EXPECT_EQ(settings.read(kPollingPath), "");  // present and empty: no default
  // numberFlag treats "2" as set, but "T" and "0" as clear.
  EXPECT_TRUE(settings.numberFlag(kPosSales));
  EXPECT_FALSE(settings.numberFlag(kPosPayment));
  EXPECT_FALSE(settings.numberFlag(kPosPaySumm));
  // Dates are day/month/year. 31/02/2009 is no real date, so reading it throws ConversionError
  // rather than giving nullopt.
  EXPECT_EQ(shortDate(*settings.date(kLastProcessOut)), "15/08/2009");
  EXPECT_THROW(settings.date(kLastProcessIn), ConversionError);
}

// A stored value that is not a whole number throws from number() instead of falling back to the
// default.
TEST(Settings, NumberThatIsNotWholeFailsTheReadingOperation) {
  TempDir dir;
  writeText(dir.file("Polling.ini"), "[GENERAL]\nCHANGED_DAYS=abc\n");
  const Settings settings(dir.file("Polling.ini"));
  try {
    settings.number(kChangedDays);
    FAIL() << "expected ConversionError";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

class PollingTreeTest : public ::testing::Test {
 protected:
  // Points the polling path at "Poll" under the temporary directory, which does not exist yet.
  void SetUp() override { settings.write(kPollingPath, dir.file("Poll")); }
  TempDir dir;
  // Declared after dir, so dir is already constructed when this initialiser calls dir.file.
  Settings settings{dir.file("Polling.ini")};
};

TEST_F(PollingTreeTest, EightDirectoriesCreatedOnceInOrder) {
  const std::string root = dir.file("Poll");
  const std::vector<std::string> expected = {
      root + "/Out/0001/Process/", root + "/Out/0001/Resume/", root + "/Out/0001/Sent/",
      root + "/Out/0001/Files/",   root + "/In/0001/Received/", root + "/In/0001/Process/",
      root + "/In/0001/Updated/",  root + "/In/0001/Files/"};
  // Returns only the directories it made, Out then In, each with a trailing slash.
  EXPECT_EQ(createStationDirectories(settings, "0001"), expected);
  for (const auto& d : expected) EXPECT_TRUE(fs::is_directory(d)) << d;
  writeText(root + "/Out/0001/Files/M-2009-08-15-0000.#ZV", "x");
  // A second call makes nothing and returns an empty list. The file already placed in Files
  // survives.
  EXPECT_TRUE(createStationDirectories(settings, "0001").empty());
  EXPECT_TRUE(fs::exists(root + "/Out/0001/Files/M-2009-08-15-0000.#ZV"));
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) count += e.is_directory();
  // 12 directories in all: Out, In, Out/0001, In/0001 and the eight leaves. Nothing extra is made.
  EXPECT_EQ(count, 2u + 8u + 2u);  // Out, In, the eight, and Out/0001, In/0001
}

TEST_F(PollingTreeTest, DirectoryThatCannotBeMadeStopsWithItsPath) {
  // A regular file stands at the root, so the first directory cannot be made.
  writeText(dir.file("Poll"), "a file where the root should be");
  try {
    createStationDirectories(settings, "0001");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    // The error names the first directory that failed, not the root.
    EXPECT_EQ(std::string(e.what()), "Cannot create " + dir.file("Poll") + "/Out/0001/Process/");
  }
  // The first directory made before a failure stays: In/ under a root that is a directory
  // but Out/0001/Resume/ blocked by a file.
  fs::remove(dir.file("Poll"));
  // Out/0001 exists, but a file named Resume blocks the second directory.
  fs::create_directories(dir.file("Poll/Out/0001"));
  writeText(dir.file("Poll/Out/0001/Resume"), "blocker");
  EXPECT_THROW(createStationDirectories(settings, "0001"), std::runtime_error);
  // Process, made before the failure, is left in place.
  EXPECT_TRUE(fs::is_directory(dir.file("Poll/Out/0001/Process")));
  // Sent comes after the failed Resume and is never attempted, so creation stops at the first
  // failure.
  EXPECT_FALSE(fs::exists(dir.file("Poll/Out/0001/Sent")));
}

TEST(PollingTree, PathsAppendToTheRootAsStored) {
  // The root is joined as stored, so a trailing slash gives "//".
  EXPECT_EQ(stationDirectories("/srv/poll/", "0001").front(), "/srv/poll//Out/0001/Process/");
  // An empty root gives paths starting at "/".
  EXPECT_EQ(stationDirectories("", "0001").back(), "/In/0001/Files/");
}

}  // namespace
}  // namespace polling::settings
