// The Preferences without their window, on real installations: what the opening shows
// and writes, the checks of Apply, the keys written in Apply's order, the connection
// types and the file filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ini_file.hpp"
#include "scheduler/schedule_setup.hpp"
#include "settings/preferences.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/store_identities.hpp"

namespace polling::settings {
namespace {

namespace fs = std::filesystem;

using test::kInfoCenter;
using test::kMain;
using test::kRemote;

class PreferencesTest : public test::InstallationTest {
 protected:
  // Returns the inherited home directory as a string. It is passed as the program directory to
  // every preference call, and it is the prefix of the expected polling path.
  std::string programDir() const { return home.path().string(); }
  // Builds a new Settings on the file that Settings::fileIn names in the program directory. Tests
  // call it again after a save so that the read goes through a fresh object.
  Settings settings() const { return Settings(Settings::fileIn(programDir())); }
  // Every key of Polling.ini as "SECTION/KEY=value", in file order.
  std::vector<std::string> written() const {
    // Reads Polling.ini directly through IniFile rather than Settings, so no defaults are filled
    // in. Only keys that are really in the file appear.
    IniFile ini(home.file("Polling.ini"));
    std::vector<std::string> keys;
    for (const std::string& section : ini.sections())
      for (const std::string& key : ini.keys(section))
        keys.push_back(section + "/" + key + "=" + ini.readString(section, key, ""));
    // Returns an empty vector when the file has no sections, for example right after
    // emptySettings.
    return keys;
  }
  // Gives a case a start with nothing stored. Each later case needs this because openPreferences
  // in an earlier case wrote to the file.
  void emptySettings() { fs::remove(home.file("Polling.ini")); }
};

// Checks that readPreferences leaves the disk untouched, while openPreferences writes POLLING_PATH
// everywhere and the seven sales flags only at an information centre.
TEST_F(PreferencesTest, OpeningAnEmptyFileWritesThePollingPathAndAtAnInformationCentreTheSalesFlags) {
  // The seven SALES_TRANSACTION keys that opening at an information centre writes as 0. The other
  // installations write none of them.
  const std::vector<std::string> salesZeros = {
      "SALES_TRANSACTION/POS_SALES=0",    "SALES_TRANSACTION/POS_SALESDTL=0",  "SALES_TRANSACTION/POS_PAYMENT=0",
      "SALES_TRANSACTION/POS_PAYSUMM=0",  "SALES_TRANSACTION/POS_CLOSEINFO=0", "SALES_TRANSACTION/POS_TRANSVOID=0",
      "SALES_TRANSACTION/POS_TIME_ATTENDANCE=0"};
  // Table with one row per installation and whether opening it writes the sales zeros.
  const struct {
    const char* what;
    app::StoreIdentity identity;
    bool salesWritten;
  } cases[] = {{"main store", kMain, false}, {"remote store", kRemote, false}, {"information centre", kInfoCenter, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file that the previous case's openPreferences wrote, so each installation is
    // judged from an empty file.
    emptySettings();
    Settings s = settings();
    // Looking writes nothing.
    const Preferences looked = readPreferences(s, c.identity, programDir());
    // Proves that readPreferences created no file, even though its result already carries the
    // derived polling path.
    EXPECT_FALSE(fs::exists(home.file("Polling.ini")));
    const Preferences opened = openPreferences(s, c.identity, programDir());
    std::vector<std::string> expected;
    if (c.salesWritten) expected = salesZeros;
    // The shown and written path is built from the program directory. Settings alone reads the
    // absent key as a fixed default instead, so this substitution belongs to the preferences
    // layer.
    const std::string path = programDir() + "/DB/Polling/";
    expected.push_back("GENERAL/POLLING_PATH=" + path);
    // Both lists are sorted because this test checks only which keys are written. Their order is
    // checked in ApplyWritesEveryKeyInItsOrder.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> keys = written();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, expected);
    // Defaults must match whether the values came from looking or from opening.
    for (const Preferences& p : {looked, opened}) {
      EXPECT_EQ(p.pollingPath, path);
      EXPECT_EQ(p.changedDays, "0");
      // allowToChange 1 is the display form of the CHANGED_DAYS_TF default "1".
      EXPECT_EQ(p.allowToChange, 1);
      EXPECT_EQ(p.deleteFromDay, "999");
      EXPECT_EQ(p.textDeleteSuppStkCust, "#");
      EXPECT_EQ(p.serverHostname, "localhost");
      EXPECT_EQ(p.userName, "administrator");
      EXPECT_EQ(p.password, "1234567890");
      // No connection type is stored, so no caption is shown.
      EXPECT_EQ(p.connectionType, "");
    }
  }
}

// A sales flag set to 1 shows at a main store but reads as cleared at an information centre. Only
// openPreferences writes the 0 back.
TEST_F(PreferencesTest, AnInformationCentreClearsSalesFlagsThatWereSet) {
  writeIni("Polling.ini", "SALES_TRANSACTION", "POS_SALES", "1");
  writeIni("Polling.ini", "SALES_TRANSACTION", "POS_PAYMENT", "1");
  Settings s = settings();
  EXPECT_TRUE(readPreferences(s, kMain, programDir()).posSales);
  EXPECT_FALSE(readPreferences(s, kInfoCenter, programDir()).posSales);
  // readPreferences at the information centre left the stored "1" in place.
  EXPECT_EQ(s.read(kPosSales), "1");
  const Preferences p = openPreferences(s, kInfoCenter, programDir());
  EXPECT_FALSE(p.posSales);
  EXPECT_FALSE(p.posPayment);
  // A fresh Settings confirms that the zeros reached the file, not only the returned Preferences.
  EXPECT_EQ(settings().read(kPosSales), "0");
  EXPECT_EQ(settings().read(kPosPayment), "0");
}

// Each row stores a raw value and checks the field the preferences show. The readers differ. A Y/N
// key takes "y" but not "Yes". POS_SALES treats "2" as set and "T" as clear. USED_PASSIVE takes
// only "1", so "01" is clear. CHANGED_DAYS_TF "5" shows -1, meaning no selection. Connection
// captions come only from exact stored values, so "ftp" shows "".
TEST_F(PreferencesTest, KeysAreShownInTheFormOfTheirKey) {
  const struct {
    Key key;
    const char* stored;
    std::function<std::string(const Preferences&)> shown;
    const char* expected;
  } cases[] = {
      {kConfirmRemove, "y", [](const Preferences& p) { return std::to_string(p.confirmRemove); }, "1"},
      {kConfirmRemove, "Yes", [](const Preferences& p) { return std::to_string(p.confirmRemove); }, "0"},
      {kPosSales, "2", [](const Preferences& p) { return std::to_string(p.posSales); }, "1"},
      {kPosSales, "T", [](const Preferences& p) { return std::to_string(p.posSales); }, "0"},
      {kUsedPassive, "1", [](const Preferences& p) { return std::to_string(p.usedPassive); }, "1"},
      {kUsedPassive, "01", [](const Preferences& p) { return std::to_string(p.usedPassive); }, "0"},
      {kChangedDaysTF, "0", [](const Preferences& p) { return std::to_string(p.allowToChange); }, "0"},
      {kChangedDaysTF, "5", [](const Preferences& p) { return std::to_string(p.allowToChange); }, "-1"},
      {kConnectionType, "PCANY", [](const Preferences& p) { return p.connectionType; }, "PC Anywhere"},
      {kConnectionType, "VORIVI", [](const Preferences& p) { return p.connectionType; }, "VEL Web Server"},
      {kConnectionType, "FTP", [](const Preferences& p) { return p.connectionType; }, "FTP Server"},
      {kConnectionType, "ftp", [](const Preferences& p) { return p.connectionType; }, ""},
      {kClearChild, "Y", [](const Preferences& p) { return std::to_string(p.clearChild); }, "1"},
      {kPollingPath, "", [](const Preferences& p) { return p.pollingPath; }, "<home>/DB/Polling/"},
  };
  // All rows share one file, so each case restores its key's default before the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + "=" + c.stored);
    writeIni("Polling.ini", c.key.section, c.key.name, c.stored);
    std::string expected = c.expected;
    // Replaces the 6-character "<home>" prefix with the program directory, since the table cannot
    // know the temporary path.
    if (expected.starts_with("<home>")) expected = programDir() + expected.substr(6);
    EXPECT_EQ(c.shown(readPreferences(settings(), kMain, programDir())), expected);
    // Puts the key back to its default so that a value stored by this row cannot affect a later
    // row on the same key.
    writeIni("Polling.ini", c.key.section, c.key.name, c.key.defaultValue);
  }
}

// A value that is no number, or another number, selects nothing: the dialog still opens
// (no stored value can lock a user out), and Apply writes it back as -1.
TEST_F(PreferencesTest, AllowToChangeThatIsNoNumberOrAnotherNumberSelectsNothing) {
  // "abc" is not a number and "7" is a number other than 0 or 1. Both must open with no selection.
  for (const char* stored : {"abc", "7"}) {
    SCOPED_TRACE(stored);
    emptySettings();
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS_TF", stored);
    Settings s = settings();
    const Preferences p = openPreferences(s, kMain, programDir());
    EXPECT_EQ(p.allowToChange, -1);
    // Saving an unselected allowToChange stores "-1", which is the same form that opening
    // produces.
    savePreferences(s, p);
    EXPECT_EQ(settings().read(kChangedDaysTF), "-1");
  }
}

// The field table fixes the order in which Apply writes keys. The second half sets some fields,
// saves, and checks every key's stored form.
TEST_F(PreferencesTest, ApplyWritesEveryKeyInItsOrder) {
  std::vector<std::string> order;
  // The names are collected in the order of preferenceFields, which is the order in which Apply
  // writes them.
  for (const PreferenceField& f : preferenceFields()) order.push_back(f.key->name);
  const std::vector<std::string> expected = {
      "CHANGED_DAYS", "CHANGED_DAYS_TF", "POLLING_PATH", "ALL_PRICE_LEVEL", "SUPPLIER_LINK",
      "POS_CLOSEINFO", "POS_PAYMENT", "POS_PAYSUMM", "POS_SALESDTL", "POS_TRANSVOID", "POS_SALES",
      "POS_TIME_ATTENDANCE", "CONFIRM_REMOVE", "CONFIRM_PROCESS_OUT", "CONFIRM_PROCESS_IN", "CONFIRM_EXCHANGE",
      "CONFIRM_COPY", "CONFIRM_PASTE", "CONFIRM_DELETE_SUPP_STK_CUST", "TEXT_DELETE_SUPP_STK_CUST",
      "CLEAR_DATA_FIRST", "CLEAR_CHILD", "POLLINGLOG_FILESIZE", "STATIONLOG_FILESIZE", "CONNECTION_TYPE",
      "CONNECTION_FILE", "DELETE_FROM_DAY", "DELETE_TO_DAY", "SERVER_HOSTNAME", "USER_NAME", "PASSWORD",
      "USED_PASSIVE", "CREATE_LOG_FILE", "REPLACE_LOCAL_EXISTS_FILE", "DELETE_FTP_FILE_AFTER_RECEIVED",
      "USE_TLS", "TLS_VERIFY", "TLS_CA_FILE", "TLS_MAX_VERSION", "PACKAGE_KEY"};
  // 40 names, from CHANGED_DAYS to PACKAGE_KEY.
  EXPECT_EQ(order, expected);

  // Every key written in its own form, and read back as it was set.
  emptySettings();
  Settings s = settings();
  // Opening the empty file first writes POLLING_PATH, which savePreferences then rewrites along
  // with every other field.
  Preferences p = openPreferences(s, kMain, programDir());
  p.changedDays = "3";
  p.allowToChange = 0;
  p.supplierLink = true;
  p.posTimeAttendance = true;
  p.confirmPaste = true;
  p.textDeleteSuppStkCust = "DEL";
  p.clearChild = true;
  p.pollingLogFileSize = "512";
  // A lower-case caption is given here. It is stored as "FTP", so caption matching on save ignores
  // case.
  p.connectionType = "ftp server";
  p.connectionFile = "/tmp/link.chf";
  p.deleteFromDay = "30";
  p.serverHostname = "ftp.example.com";
  p.password = "s3cret pass";
  p.usedPassive = true;
  // useTls and tlsMaxVersion are text fields and are stored exactly as given.
  p.useTls = "2";
  p.tlsMaxVersion = "1.3";
  p.packageKey = "chain key";
  savePreferences(s, p);
  // A fresh Settings reads what savePreferences put on disk.
  const Settings after = settings();
  const struct {
    Key key;
    const char* value;
  } stored[] = {{kChangedDays, "3"},          {kChangedDaysTF, "0"},     {kSupplierLink, "Y"},
                {kAllPriceLevel, "N"},        {kPosTimeAttendance, "1"}, {kPosSales, "0"},
                {kConfirmPaste, "Y"},         {kConfirmRemove, "N"},     {kTextDeleteSuppStkCust, "DEL"},
                {kClearChild, "Y"},           {kPollingLogFileSize, "512"}, {kConnectionType, "FTP"},
                {kConnectionFile, "/tmp/link.chf"}, {kDeleteFromDay, "30"}, {kDeleteToDay, "999"},
                {kServerHostname, "ftp.example.com"}, {kUserName, "administrator"}, {kPassword, "s3cret pass"},
                {kUsedPassive, "1"},          {kCreateLogFile, "0"},     {kUseTls, "2"},
                {kTlsVerify, "1"},            {kTlsCaFile, ""},          {kTlsMaxVersion, "1.3"},
                {kPackageKey, "chain key"}};
  // The failure message names the key that differs.
  for (const auto& k : stored) EXPECT_EQ(after.read(k.key), k.value) << k.key.name;
  // The file holds exactly 40 entries, one per field, with nothing beyond the field table.
  EXPECT_EQ(written().size(), expected.size());
  const Preferences again = readPreferences(after, kMain, programDir());
  // The stored "FTP" is turned back into its caption when the preferences are read again.
  EXPECT_EQ(again.connectionType, "FTP Server");
  EXPECT_EQ(again.password, "s3cret pass");
  EXPECT_TRUE(again.clearChild);
  // The allowToChange 0 written as "0" reads back as 0, not as -1.
  EXPECT_EQ(again.allowToChange, 0);
}

// createMissingPollingPath asks only when the directory is missing. It returns whether the
// directory exists afterwards and creates it, with parents, only on Yes.
TEST_F(PreferencesTest, AMissingPollingPathIsCreatedOnYesAndKeptOnNo) {
  // The parent "New" does not exist either, so creating this path needs its parents made as well.
  const std::string missing = home.file("New/Polling/");
  const struct {
    const char* what;
    std::string path;
    bool answer;
    bool asked;
    bool result;
    bool exists;
  } cases[] = {
      {"an existing directory", home.file("DB/Polling"), true, false, true, true},
      {"a missing one, No", missing, false, true, false, false},
      {"a missing one, Yes: made with its parents", missing, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructed with the answer to give. The test reads back each question it was asked from
    // questions.
    test::RecordingPrompter prompter(c.answer);
    EXPECT_EQ(createMissingPollingPath(c.path, prompter), c.result);
    // An existing directory is accepted without any prompt.
    EXPECT_EQ(prompter.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompter.questions[0], "Directory Not Found !\nAre you sure to create new directory ?");
    }
    // After a No the directory is still missing, so the function changes nothing on disk.
    EXPECT_EQ(fs::is_directory(c.path), c.exists);
  }
  // Below a file nothing can be made.
  std::ofstream(home.file("plain")) << "x";
  test::RecordingPrompter yes(true);
  try {
    // Yes is answered, but a regular file stands where the parent directory should be. Creation
    // then throws a runtime_error naming the full path instead of returning false.
    createMissingPollingPath(home.file("plain/Polling"), yes);
    FAIL() << "expected the creation error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create " + home.file("plain/Polling"));
  }
}

// The box text must equal a caption apart from case. Anything else maps to "", including the
// stored short form "ftp" or "FTP" and a caption with a leading space.
TEST(ConnectionTypes, TheBoxTextMapsToItsStoredValueWithoutRegardToCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"PC Anywhere", "PCANY"}, {"pc anywhere", "PCANY"}, {"VEL Web Server", "VORIVI"}, {"FTP Server", "FTP"},
      {"fTp sErVeR", "FTP"},    {"ftp", ""},              {"FTP", ""},                  {"", ""},
      {" FTP Server", ""}};
  for (const auto& [shown, stored] : cases) EXPECT_EQ(connectionTypeValue(shown), stored) << shown;
  // Every stored value in kConnectionTypes maps back to its caption, so the two mappings agree.
  for (const ConnectionTypeItem& item : kConnectionTypes)
    EXPECT_EQ(connectionTypeCaption(item.stored), item.caption);
  // The reverse lookup is case sensitive, so "pcany" has no caption.
  EXPECT_EQ(connectionTypeCaption("pcany"), "");
}

// The filter depends on the caption, matched without regard to case. The two moments differ only
// in "Files" and "files". An empty or FTP type gets the all-files filter.
TEST(ConnectionTypes, TheFileFilterFollowsTheTypeShown) {
  const struct {
    const char* shown;
    const char* opening;
    const char* leaving;
  } cases[] = {
      {"PC Anywhere", "CHF Files (*.chf)|*.chf", "CHF files (*.chf)|*.chf"},
      {"PC ANYWHERE", "CHF Files (*.chf)|*.chf", "CHF files (*.chf)|*.chf"},
      {"VEL Web Server", "EXE Files (*.exe)|*.exe", "EXE files (*.exe)|*.exe"},
      {"FTP Server", "All Files (*.*)|*.*", "All files (*.*)|*.*"},
      {"", "All Files (*.*)|*.*", "All files (*.*)|*.*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectionFileFilter(c.shown, FilterMoment::Opening), c.opening) << c.shown;
    EXPECT_EQ(connectionFileFilter(c.shown, FilterMoment::LeavingTypeBox), c.leaving) << c.shown;
  }
}

// Each installation enables its own groups of controls. At a main store or an information centre,
// polling is disabled after Apply when PC Anywhere is chosen. At a remote store it stays enabled.
// FTP and the web server leave polling enabled everywhere.
TEST(PreferenceStates, TheInstallationEnablesItsControls) {
  const struct {
    const char* what;
    app::StoreIdentity identity;
    bool processOut, sales, processIn;
    bool pollingWithPcAnywhere, pollingWithFtp;
  } cases[] = {
      {"main store", kMain, true, true, false, false, true},
      {"information centre", kInfoCenter, true, false, true, false, true},
      {"remote store", kRemote, false, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PreferenceStates s = preferenceStates(c.identity);
    EXPECT_EQ(s.processOutChecks, c.processOut);
    EXPECT_EQ(s.salesChecks, c.sales);
    EXPECT_EQ(s.processInGroups, c.processIn);
    EXPECT_EQ(pollingEnabledAfterApply(c.identity, "PC Anywhere"), c.pollingWithPcAnywhere);
    // Lower-case captions are passed, so pollingEnabledAfterApply also matches captions without
    // regard to case.
    EXPECT_EQ(pollingEnabledAfterApply(c.identity, "ftp server"), c.pollingWithFtp);
    EXPECT_EQ(pollingEnabledAfterApply(c.identity, "vel web server"), true);
    // The fields follow their controls.
    EXPECT_EQ(fieldEnabled(*findPreferenceField("GENERAL", "SUPPLIER_LINK"), s), c.processOut);
    EXPECT_EQ(fieldEnabled(*findPreferenceField("SALES_TRANSACTION", "POS_TIME_ATTENDANCE"), s), c.sales);
    EXPECT_EQ(fieldEnabled(*findPreferenceField("GENERAL", "CLEAR_DATA_FIRST"), s), c.processIn);
    EXPECT_TRUE(fieldEnabled(*findPreferenceField("FTP", "PASSWORD"), s));
  }
}

// setField checks and converts a value as the dialog control would, and fieldText gives its stored
// form. Refused values throw InvalidValue with "[SECTION] KEY: 'value' is ..." and the rule.
TEST(PreferenceFields, AValueIsCheckedAsItsControlTakesIt) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* written;  // nullptr: refused with `message`
    const char* message;
  } cases[] = {
      {"general", "changed_days", "-5", "-5", nullptr},
      {"GENERAL", "CHANGED_DAYS", "x", nullptr, "[GENERAL] CHANGED_DAYS: 'x' is not a whole number"},
      {"GENERAL", "CHANGED_DAYS_TF", "0", "0", nullptr},
      {"GENERAL", "CHANGED_DAYS_TF", "2", nullptr, "[GENERAL] CHANGED_DAYS_TF: '2' is not 1 or 0"},
      {"GENERAL", "POLLINGLOG_FILESIZE", "1024", "1024", nullptr},
      {"GENERAL", "POLLINGLOG_FILESIZE", "1025", nullptr,
       "[GENERAL] POLLINGLOG_FILESIZE: '1025' is not a whole number from 0 to 1024"},
      {"GENERAL", "DELETE_FROM_DAY", "0", nullptr,
       "[GENERAL] DELETE_FROM_DAY: '0' is not a whole number from 1 to 999"},
      {"GENERAL", "SUPPLIER_LINK", "y", "Y", nullptr},
      {"GENERAL", "SUPPLIER_LINK", "yes", nullptr, "[GENERAL] SUPPLIER_LINK: 'yes' is not Y or N"},
      {"SALES_TRANSACTION", "POS_SALES", "1", "1", nullptr},
      {"SALES_TRANSACTION", "POS_SALES", "2", nullptr, "[SALES_TRANSACTION] POS_SALES: '2' is not 1 or 0"},
      {"FTP", "USED_PASSIVE", "0", "0", nullptr},
      {"FTP", "PASSWORD", "", "", nullptr},
      {"CONNECTION", "CONNECTION_TYPE", "ftp", "FTP", nullptr},
      {"CONNECTION", "CONNECTION_TYPE", "VEL Web Server", "VORIVI", nullptr},
      {"CONNECTION", "CONNECTION_TYPE", "", "", nullptr},
      {"CONNECTION", "CONNECTION_TYPE", "SFTP", nullptr,
       "[CONNECTION] CONNECTION_TYPE: 'SFTP' is not PCANY, VORIVI, FTP, or '' for none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const PreferenceField* field = findPreferenceField(c.section, c.key);
    ASSERT_NE(field, nullptr);
    // Each case starts from a default Preferences, so fields cannot affect one another.
    Preferences p;
    if (c.written) {
      setField(*field, p, c.value);
      // fieldText returns the normalised form, for example "y" becomes "Y" and "VEL Web Server"
      // becomes "VORIVI".
      EXPECT_EQ(fieldText(*field, p), c.written);
    } else {
      try {
        setField(*field, p, c.value);
        ADD_FAILURE() << "accepted";
      } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
  EXPECT_EQ(findPreferenceField("GENERAL", "NO_SUCH_KEY"), nullptr);
  // A real key under the wrong section is not found, so lookup is by the pair and not by the key
  // alone.
  EXPECT_EQ(findPreferenceField("FTP", "POLLING_PATH"), nullptr);
}

// Schedule keys go through the schedule setup. Each accepted value is saved before the next case
// loads the setup again, and refused values never reach the file.
TEST_F(PreferencesTest, ScheduleKeysAreSetThroughTheSetupAsItsOkWritesThem) {
  emptySettings();
  const struct {
    const char* key;
    const char* value;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"PROCESS_OUT_TF", "t", nullptr},
      {"PROCESS_OUT_TIME", "23:59", nullptr},
      {"CONTINUE_OUT", "15", nullptr},
      {"SEQUENCE_OUT", "2", nullptr},
      {"PROCESS_OUT_TIME", "24:00", "[SCHEDULE] PROCESS_OUT_TIME: '24:00' is not a time HH:MM from 00:00 to 23:59"},
      {"PROCESS_OUT_TIME", "9:30", "[SCHEDULE] PROCESS_OUT_TIME: '9:30' is not a time HH:MM from 00:00 to 23:59"},
      {"SEQUENCE_OUT", "5", "[SCHEDULE] SEQUENCE_OUT: '5' is not a whole number from 1 to 4"},
      {"CONTINUE_OUT", "-1", "[SCHEDULE] CONTINUE_OUT: '-1' is not a whole number from 0 to 9999"},
      {"FTP_UPLOAD_TF", "Y", "[SCHEDULE] FTP_UPLOAD_TF: 'Y' is not T or F"},
  };
  Settings s = settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The lower-case section "schedule" still finds the field.
    const scheduler::ScheduleField* field = scheduler::findScheduleField("schedule", c.key);
    ASSERT_NE(field, nullptr);
    // Reloading per case makes each case see the values saved by the accepted cases before it.
    scheduler::ScheduleSetup setup = scheduler::loadScheduleSetup(s);
    if (!c.message) {
      // "t" is accepted and is stored as "T", as the later read shows.
      field->set(setup, c.value);
      scheduler::saveScheduleSetup(s, setup);
      continue;
    }
    try {
      // The refused rows cover these rules: a time must be two-digit HH:MM from 00:00 to 23:59, so
      // "9:30" is refused. SEQUENCE_OUT must be from 1 to 4, CONTINUE_OUT from 0 to 9999, and
      // FTP_UPLOAD_TF only T or F.
      field->set(setup, c.value);
      ADD_FAILURE() << "accepted";
    } catch (const InvalidValue& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  const Settings after = settings();
  EXPECT_EQ(after.read(kProcessOutTF), "T");
  EXPECT_EQ(after.read(kProcessOutTime), "23:59");
  EXPECT_EQ(after.read(kContinueOut), "15");
  // The positions the setup shows are written with them, so that every job can be listed.
  EXPECT_EQ(after.read(kSequenceIn), "1");
  EXPECT_EQ(after.read(kSequenceOut), "2");
  EXPECT_EQ(after.read(kSequenceFtpDownload), "4");
  // AUTO is not a schedule field, so it cannot be set through the setup.
  EXPECT_EQ(scheduler::findScheduleField("SCHEDULE", "AUTO"), nullptr);
}

}  // namespace
}  // namespace polling::settings
