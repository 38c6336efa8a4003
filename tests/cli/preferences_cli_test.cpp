// `preferences` and `preferences set` through the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;

// Fixture for driving the real executable against this test's own home folder; the tests read
// Polling.ini back through settingsFile() for the whole text and setting() for a single key.
class PreferencesCliTest : public test::InstallationTest {
 protected:
  // Runs the executable with `args` against this home; the tests check the RunResult's exitCode
  // and either compare its output whole or search it for rows.
  test::RunResult polling(const std::string& args) { return test::runPolling(home.path(), args); }
};

// Only three keys are written here; the other expected rows, such as USER_NAME administrator and
// CHANGED_DAYS_TF 1, are what the listing shows for keys not in Polling.ini.
TEST_F(PreferencesCliTest, ListsEveryKeyWithThePasswordMasked) {
  writeIni("Polling.ini", "FTP", "PASSWORD", "Plover-77");
  writeIni("Polling.ini", "FTP", "SERVER_HOSTNAME", "ftp.example.com");
  writeIni("Polling.ini", "SCHEDULE", "PROCESS_IN_TIME", "06:30");
  // Captured before the run so that the last check can show the listing left the file exactly as
  // it was.
  const std::string before = settingsFile();
  const auto result = polling("preferences");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  // The password must appear nowhere in the output, not only in its own row.
  EXPECT_EQ(out.find("Plover-77"), std::string::npos);
  // Each row is the section padded to 19 columns and the key padded to 32, then the value; the
  // trailing newline pins the value as the row's whole end, while the POLLING_PATH entry has none,
  // so any path is accepted there.
  const char* lines[] = {
      "GENERAL            POLLING_PATH                    ",
      "GENERAL            CHANGED_DAYS_TF                 1\n",
      "CONFIRMATION       TEXT_DELETE_SUPP_STK_CUST       #\n",
      "CONNECTION         CONNECTION_TYPE                 \n",
      "FTP                SERVER_HOSTNAME                 ftp.example.com\n",
      "FTP                PASSWORD                        ********\n",
      "FTP                USER_NAME                       administrator\n",
      "SALES_TRANSACTION  POS_SALES                       0\n",
      "SCHEDULE           PROCESS_IN_TIME                 06:30\n",
      "SCHEDULE           SEQUENCE_FTP_DOWNLOAD           4\n",
  };
  // Each row is searched for across the whole output, so this loop proves presence but not order;
  // the section-order checks below cover order.
  for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Grouped by section, GENERAL first and SCHEDULE last.
  EXPECT_LT(out.rfind("\nGENERAL "), out.find("\nCONFIRMATION "));
  // rfind of the last row of one section against find of the first row of the next means no row of
  // the earlier section follows the later one; the leading "\n" anchors the match to the start of
  // a row.
  EXPECT_LT(out.rfind("\nSALES_TRANSACTION "), out.find("\nSCHEDULE "));
  // Looking writes nothing.
  EXPECT_EQ(settingsFile(), before);
}

// Each set prints its row the way the listing shows it, after normalising: lower-case section and
// key names are upper-cased, the value ftp becomes FTP, ' 64' loses its space, and secrets print
// as ******** but are stored as given.
TEST_F(PreferencesCliTest, SetWritesAsTheDialogsOkDoes) {
  const struct {
    const char* args;
    const char* output;
  } cases[] = {
      {"preferences set FTP SERVER_HOSTNAME ftp.example.com",
       "FTP                SERVER_HOSTNAME                 ftp.example.com\n"},
      {"preferences set ftp password 'pl over'", "FTP                PASSWORD                        ********\n"},
      {"preferences set FTP USED_PASSIVE 1", "FTP                USED_PASSIVE                    1\n"},
      {"preferences set CONNECTION CONNECTION_TYPE ftp", "CONNECTION         CONNECTION_TYPE                 FTP\n"},
      {"preferences set GENERAL POLLINGLOG_FILESIZE ' 64'", "GENERAL            POLLINGLOG_FILESIZE             64\n"},
      {"preferences set SCHEDULE FTP_UPLOAD_TF T", "SCHEDULE           FTP_UPLOAD_TF                   T\n"},
      {"preferences set SCHEDULE FTP_UPLOAD 21:15", "SCHEDULE           FTP_UPLOAD                      21:15\n"},
      {"preferences set FTP USE_TLS 2", "FTP                USE_TLS                         2\n"},
      {"preferences set GENERAL PACKAGE_KEY 'chain secret'", "GENERAL            PACKAGE_KEY                     ********\n"},
      {"preferences set housekeeping keep_days 30", "HOUSEKEEPING       KEEP_DAYS                       30\n"},
      {"preferences set GENERAL ACCEPT_PLAIN_PACKAGES 1", "GENERAL            ACCEPT_PLAIN_PACKAGES           1\n"},
      {"preferences set PROCESS_IN MAX_PACKAGE_MB 2048", "PROCESS_IN         MAX_PACKAGE_MB                  2048\n"},
  };
  // All cases write to the same file in turn, so the checks after the loop also prove that each
  // set kept the values of the earlier ones.
  for (const auto& c : cases) {
    const auto result = polling(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args << "\n" << result.output;
    EXPECT_EQ(result.output, c.output) << c.args;
  }
  // These check what was stored, not what was printed; for example, PASSWORD keeps its inner space
  // as "pl over" although the output showed only asterisks.
  EXPECT_EQ(setting("FTP", "SERVER_HOSTNAME"), "ftp.example.com");
  EXPECT_EQ(setting("FTP", "PASSWORD"), "pl over");
  EXPECT_EQ(setting("FTP", "USED_PASSIVE"), "1");
  EXPECT_EQ(setting("CONNECTION", "CONNECTION_TYPE"), "FTP");
  EXPECT_EQ(setting("GENERAL", "POLLINGLOG_FILESIZE"), "64");
  EXPECT_EQ(setting("SCHEDULE", "FTP_UPLOAD_TF"), "T");
  EXPECT_EQ(setting("SCHEDULE", "FTP_UPLOAD"), "21:15");
  EXPECT_EQ(setting("FTP", "USE_TLS"), "2");
  EXPECT_EQ(setting("GENERAL", "PACKAGE_KEY"), "chain secret");
  EXPECT_EQ(setting("HOUSEKEEPING", "KEEP_DAYS"), "30");
  EXPECT_EQ(setting("GENERAL", "ACCEPT_PLAIN_PACKAGES"), "1");
  EXPECT_EQ(setting("PROCESS_IN", "MAX_PACKAGE_MB"), "2048");
  // The dialog writes all its keys: what it showed for the others.
  EXPECT_EQ(setting("FTP", "USER_NAME"), "administrator");
  EXPECT_EQ(setting("SCHEDULE", "SEQUENCE_FTP_UPLOAD"), "3");
  // Owner-only, as it holds the password.
  EXPECT_EQ(fs::status(home.file("Polling.ini")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PreferencesCliTest, ARefusedValueSaysWhyAndWritesNothing) {
  const std::string before = settingsFile();
  const std::string missing = home.file("Nowhere/Polling");
  // The shared tail of every line-break refusal; each case puts its own [SECTION] KEY: in front of
  // it.
  const std::string oneLine =
      "a setting takes one line, and this one holds a line break (CR or LF) or NUL; nothing was written: give the "
      "value without them\n";
  const struct {
    std::string args;
    std::string output;
  } cases[] = {
      {"preferences set GENERAL POLLING_PATH " + missing,
       "Directory Not Found ! Are you sure to create new directory ? No\n"},
      {"preferences set GENERAL STATIONLOG_FILESIZE 2048",
       "[GENERAL] STATIONLOG_FILESIZE: '2048' is not a whole number from 0 to 1024\n"},
      {"preferences set CONFIRMATION CONFIRM_REMOVE yes", "[CONFIRMATION] CONFIRM_REMOVE: 'yes' is not Y or N\n"},
      {"preferences set FTP USED_PASSIVE T", "[FTP] USED_PASSIVE: 'T' is not 1 or 0\n"},
      {"preferences set CONNECTION CONNECTION_TYPE sftp",
       "[CONNECTION] CONNECTION_TYPE: 'sftp' is not PCANY, VORIVI, FTP, or '' for none\n"},
      {"preferences set SCHEDULE PROCESS_IN_TIME 7pm",
       "[SCHEDULE] PROCESS_IN_TIME: '7pm' is not a time HH:MM from 00:00 to 23:59\n"},
      {"preferences set GENERAL CLEAR_CHILD Y", "[GENERAL] CLEAR_CHILD cannot be changed at this installation\n"},
      {"preferences set FTP USE_SFTP 1", "Unknown key USE_SFTP in section FTP\n"},
      {"preferences set FTP USE_TLS 3", "[FTP] USE_TLS: '3' is not a whole number from 0 to 2\n"},
      {"preferences set FTP TLS_MAX_VERSION 1.1", "[FTP] TLS_MAX_VERSION: '1.1' is not 1.2 or 1.3\n"},
      {"preferences set HOUSEKEEPING KEEP_DAYS 40000",
       "[HOUSEKEEPING] KEEP_DAYS: '40000' is not a whole number from 0 to 36500\n"},
      {"preferences set PROCESS_IN MAX_PACKAGE_MB 0",
       "[PROCESS_IN] MAX_PACKAGE_MB: '0' is not a whole number from 1 to 1099511627776\n"},
      {"preferences set NETWORK HOST x", "Unknown section NETWORK\n"},
      // A line break would start sections and keys of its own in Polling.ini.
      {"preferences set GENERAL PACKAGE_KEY 'x\n[FTP]\nSERVER_HOSTNAME=evil.example:21'",
       "[GENERAL] PACKAGE_KEY: " + oneLine},
      {"preferences set FTP SERVER_HOSTNAME 'ftp.example.com\n[GENERAL]\nACCEPT_PLAIN_PACKAGES=1'",
       "[FTP] SERVER_HOSTNAME: " + oneLine},
      {"preferences set FTP USER_NAME 'x\r[FTP]\rUSE_TLS=0'", "[FTP] USER_NAME: " + oneLine},
      {"preferences set ftp password 'x\r\n[FTP]\r\nSERVER_HOSTNAME=evil.example:21'", "[FTP] PASSWORD: " + oneLine},
      {"preferences set GENERAL POLLING_PATH '/srv/poll\n[FTP]\nSERVER_HOSTNAME=evil.example:21'",
       "[GENERAL] POLLING_PATH: " + oneLine},
      {"preferences set HISTORY LAST_PROCESS_IN 01/01/2024", "Unknown section HISTORY\n"},
  };
  for (const auto& c : cases) {
    const auto result = polling(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args;
    EXPECT_EQ(result.output, c.output) << c.args;
  }
  // A single comparison after all the cases shows that none of them wrote anything, not even
  // partly.
  EXPECT_EQ(settingsFile(), before);
  // Without --yes the create prompt is answered No, so the folder is not made;
  // AMissingPollingPathIsCreatedWithYes covers the Yes side.
  EXPECT_FALSE(fs::exists(missing));
  // Usage errors: a value missing.
  EXPECT_EQ(polling("preferences set FTP PASSWORD").exitCode, 2);
}

// A CA file that is not there would fail every transfer over TLS at its handshake: it is
// refused when it is set, with what to do; one that is there is taken.
TEST_F(PreferencesCliTest, TheCaFileIsTakenOnlyWhenItIsThere) {
  // The file holds only a certificate's first line, yet it is taken with exit 0, so the set does
  // not require a complete certificate.
  const std::string ca = home.file("chain-ca.pem");
  std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
  const std::string missing = home.file("Keys/chain-ca.pem");
  const std::string which = "the certificate (PEM) of the CA that signed the FTP server's certificate";
  // The row prefix that is followed by the taken value.
  const std::string shown = "FTP                TLS_CA_FILE                     ";
  const struct {
    std::string value;
    int exitCode;
    std::string output;
    std::string stored;
  } cases[] = {
      {missing, 1,
       "[FTP] TLS_CA_FILE: " + missing + " does not exist: copy " + which +
           " there, or give the file that holds it ('' uses the system's CAs)\n",
       "<absent>"},
      {"chain-ca.pem", 1,
       "[FTP] TLS_CA_FILE: 'chain-ca.pem' is not a full path: give the full path of " + which +
           " (the schedule reads it from whatever directory it runs in)\n",
       "<absent>"},
      {home.path().string(), 1,
       "[FTP] TLS_CA_FILE: " + home.path().string() + " is not a file: give the file of " + which +
           " ('' uses the system's CAs)\n",
       "<absent>"},
      {ca, 0, shown + ca + "\n", ca},
      {"", 0, shown + "\n", ""},
  };
  // The cases run in order: the three refusals come before any value has been taken, so they
  // expect "<absent>". Then the real file is taken, and finally '' replaces it with an empty
  // value.
  for (const auto& c : cases) {
    // The value is quoted so that an empty value is passed as an empty argument; a missing value
    // is a usage error with exit 2, as the previous test shows.
    const auto result = polling("preferences set FTP TLS_CA_FILE '" + c.value + "'");
    EXPECT_EQ(result.exitCode, c.exitCode) << c.value;
    EXPECT_EQ(result.output, c.output) << c.value;
    EXPECT_EQ(setting("FTP", "TLS_CA_FILE"), c.stored) << c.value;
  }
}

// Values are written straight into Polling.ini, bypassing the checks that set applies. The listing
// shows the converted value for CHANGED_DAYS_TF ('abc' is listed as '-1') but the stored text for
// the other three keys.
TEST_F(PreferencesCliTest, AValueThatCannotBeConvertedIsListedAsInvalidAndReplacedBySet) {
  // What Schedule Setup saves when "Continue at every" is left empty, and other values the
  // program cannot convert.
  const struct {
    const char* section;
    const char* key;
    const char* stored;
    const char* listed;
    const char* set;
  } cases[] = {
      {"SCHEDULE", "CONTINUE_IN", "",
       "SCHEDULE           CONTINUE_IN                     ''   (invalid: '' is not a whole number from 0 to 9999)\n",
       "0"},
      {"SCHEDULE", "PROCESS_OUT_TIME", "25:00",
       "SCHEDULE           PROCESS_OUT_TIME                '25:00'   (invalid: '25:00' is not a time HH:MM from 00:00 "
       "to 23:59)\n",
       "22:00"},
      {"GENERAL", "CHANGED_DAYS_TF", "abc",
       "GENERAL            CHANGED_DAYS_TF                 '-1'   (invalid: '-1' is not 1 or 0)\n", "1"},
      {"GENERAL", "POLLINGLOG_FILESIZE", "lots",
       "GENERAL            POLLINGLOG_FILESIZE             'lots'   (invalid: 'lots' is not a whole number from 0 to "
       "1024)\n",
       "64"},
  };
  for (const auto& c : cases) writeIni("Polling.ini", c.section, c.key, c.stored);
  const auto listed = polling("preferences");
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  // A listing that contains invalid values still exits 0; each bad value is flagged on its own row
  // instead.
  for (const auto& c : cases) EXPECT_NE(listed.output.find(c.listed), std::string::npos) << c.key << "\n" << listed.output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each replacement is a value that set accepts, so the exit code is 0 and the stored text
    // becomes exactly c.set.
    const auto result = polling(std::string("preferences set ") + c.section + " " + c.key + " " + c.set);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(setting(c.section, c.key), c.set);
  }
  const auto repaired = polling("preferences");
  // After the four sets, no row is marked invalid any more.
  EXPECT_EQ(repaired.output.find("(invalid"), std::string::npos) << repaired.output;
}

TEST_F(PreferencesCliTest, AMissingPollingPathIsCreatedWithYes) {
  const std::string missing = home.file("Elsewhere/Polling");
  // --yes answers the create prompt; the output shows the prompt ending in Yes, followed by the
  // row with the new path.
  const auto result = polling("--yes preferences set GENERAL POLLING_PATH " + missing);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "Directory Not Found ! Are you sure to create new directory ? Yes\n"
                           "GENERAL            POLLING_PATH                    " + missing + "\n");
  EXPECT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(setting("GENERAL", "POLLING_PATH"), missing);
}

TEST_F(PreferencesCliTest, HelpListsTheSettableKeys) {
  // Help prints one row per key with a two-space indent and the same column widths as the listing;
  // in place of the value it describes what the key accepts, for example DELETE_FROM_DAY takes a
  // whole number from 1 to 999.
  const auto result = polling("preferences set --help");
  EXPECT_EQ(result.exitCode, 0);
  const char* lines[] = {
      "  FTP                SERVER_HOSTNAME                 a text\n",
      "  FTP                PASSWORD                        a text (shown masked)\n",
      "  GENERAL            DELETE_FROM_DAY                 a whole number from 1 to 999\n",
      "  SCHEDULE           PROCESS_IN_TIME                 its daily time HH:MM\n",
  };
  // As in the listing test, each row is searched for anywhere in the output, so only its presence
  // is checked.
  for (const char* line : lines) EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
}

}  // namespace
}  // namespace polling
