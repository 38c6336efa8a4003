// The Process Out dialog on a real installation, driven as a person drives it: the date
// fields, OK and Close, the package it builds compared with the command's.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "gui/date_field.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/font_scale.hpp"
#include "gui/process_out_dialog.hpp"
#include "gui/run_view_widget.hpp"
#include "gui/screenshot.hpp"
#include "process_in/merge_fixture.hpp"
#include "settings/settings.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/store_identities.hpp"

namespace polling::gui {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using process_in::Lines;

using test::kMain;

// Each test gets an installation and a clock fixed at 9:30 on 10 March 2024, which the dialog's
// default dates are taken from.
class ProcessOutDialogTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    setClock(&clock_);
  }
  void TearDown() override { setClock(nullptr); }

  // A station 0001 with master files and a journal to send.
  void stationWithJobs() {
    // Store 0001 and a region go into ZorvSys, and two brands into ZorvApp. ZorvStk gets the
    // update dates, journal Q1 of 4 March and Q2 of 20 February, and station 0001 with three jobs.
    exec("ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Outlet')",
                     "INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'North')"});
    exec("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B1', 'Brand one')",
                     "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B2', 'Brand two')"});
    exec("ZorvStk",
         {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('REGION', '2024-03-02 10:00:00')",
          "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-03-02 10:00:00')",
          "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q1', 'Q', '2024-03-04', '0001', 'L')",
          "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q2', 'Q', '2024-02-20', '0001', 'L')",
          "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_PLUCODE) VALUES ('Q1', 1, 'P1')",
          "INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '00000000000000000000')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
          "VALUES ('0001', 'REGION', 'SYS', 'MAS_Region', 1, 'Region Maintenance', 'C')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
          "VALUES ('0001', 'BRANDX', 'APP', 'MAS_Brand', 1, 'Brand Maintenance', 'C')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
          "VALUES ('0001', 'QUOTAT', 'STK', 'STK_MLedger', 11, 'Quotation Journal', 'C')"});
  }

  settings::Settings settings() { return settings::Settings(settings::Settings::fileIn(home.path().string())); }

  test::FixedClock clock_{test::localTime(2024, 3, 10, 9, 30)};
  test::RecordingPrompter prompter;
};

TEST_F(ProcessOutDialogTest, OpensOnTheRangeTheSettingsGiveAndFollowsTheToField) {
  const struct {
    const char* changedDaysTF;
    const char* lastProcessOut;  // nullptr: never ran
    bool fromEditable;
    const char* fromAfterLeavingTo;
    const char* caption;
  } cases[] = {
      // From fixed at To minus CHANGED_DAYS: it follows the To field when it is left.
      {"1", nullptr, false, "13/03/2024", "Process Out...[ Last Process Date : Nil ]"},
      // From open to the user: leaving To leaves it alone.
      {"0", "05/03/2024", true, "03/03/2024", "Process Out...[ Last Process Date : 05/03/2024 ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changedDaysTF);
    // CHANGED_DAYS 7: To defaults to today, 10/03/2024, and From to seven days earlier,
    // 03/03/2024.
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", "7");
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS_TF", c.changedDaysTF);
    // An empty LAST_PROCESS_OUT shows as "Nil" in the caption.
    writeIni("Polling.ini", "HISTORY", "LAST_PROCESS_OUT", c.lastProcessOut ? c.lastProcessOut : "");
    auto s = settings();
    stations::PollingData dm;
    ProcessOutDialog dialog(dm, s, kMain, prompter);
    ASSERT_TRUE(test::showActive(dialog));
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.caption);
    // The form's size, in characters and lines of the font here.
    EXPECT_EQ(dialog.size(), fontScaled(&dialog, QSize(464, 281)));
    EXPECT_EQ(test::shown(*dialog.fromDateField), "03/03/2024");
    EXPECT_EQ(test::shown(*dialog.toDateField), "10/03/2024");
    EXPECT_EQ(dialog.fromDateField->isEnabled(), c.fromEditable);
    EXPECT_TRUE(dialog.okButton->isEnabled());
    EXPECT_TRUE(dialog.closeButton->isEnabled());
    EXPECT_EQ(dialog.okButton->text(), "OK");
    EXPECT_EQ(dialog.closeButton->text(), "Close");

    // Typing a date leaves the field, which is when From is recomputed: 20/03 minus 7 days gives
    // 13/03 in the first case.
    test::typeDate(*dialog.toDateField, "20/03/2024");
    EXPECT_EQ(test::shown(*dialog.toDateField), "20/03/2024");
    EXPECT_EQ(test::shown(*dialog.fromDateField), c.fromAfterLeavingTo);
  }
}

TEST_F(ProcessOutDialogTest, SettingThatIsNoNumberKeepsTheDialogShut) {
  writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", "seven");
  auto s = settings();
  stations::PollingData dm;
  // The bad number makes the constructor throw, so no dialog is ever shown.
  EXPECT_THROW(ProcessOutDialog(dm, s, kMain, prompter), settings::ConversionError);
}

TEST_F(ProcessOutDialogTest, FromAfterToIsRefusedAndTheDialogStaysAsItWas) {
  stationWithJobs();
  // CHANGED_DAYS_TF 0 makes the From field editable.
  writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS_TF", "0");
  auto s = settings();
  stations::PollingData dm;
  ProcessOutDialog dialog(dm, s, kMain, prompter);
  ASSERT_TRUE(test::showActive(dialog));
  // From 11/03 is after To, which stays at today, 10/03.
  test::typeDate(*dialog.fromDateField, "11/03/2024");
  QTest::mouseClick(dialog.okButton, Qt::LeftButton);

  EXPECT_EQ(prompter.errors, Lines{"Date Range Defined Error !\nPlease re-define the date range again."});
  EXPECT_FALSE(dialog.runStarted());
  EXPECT_TRUE(dialog.okButton->isEnabled());
  EXPECT_TRUE(dialog.closeButton->isEnabled());
  // No run took place, so the status label still shows "<None>" and no Files directory exists.
  EXPECT_EQ(dialog.view()->label(RunLabel::lblStatus)->text(), "<None>");
  EXPECT_FALSE(fs::exists(home.path() / "DB/Polling/Out/0001/Files"));
  EXPECT_EQ(setting("HISTORY", "LAST_PROCESS_OUT"), "<absent>");

  // Put right, the same dialog runs.
  test::typeDate(*dialog.fromDateField, "01/03/2024");
  QTest::mouseClick(dialog.okButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.runStarted());
  // Still only the first error: the second run adds none.
  EXPECT_EQ(prompter.errors.size(), 1u);
  // The archive name carries the To date, 2024-03-10, and station 0001.
  EXPECT_TRUE(fs::exists(home.path() / "DB/Polling/Out/0001/Files/M-2024-03-10-0001.#ZV"));
}

// An error that ends the run is shown in a message box; the buttons stay as the run left
// them and the dialog is closed with its close box.
TEST_F(ProcessOutDialogTest, ErrorEndingTheRunIsShownAndLeavesTheButtonsDisabled) {
  stationWithJobs();
  // A master file whose table the central database does not have.
  exec("ZorvStk", {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('GHOSTX', '2024-03-02 10:00:00')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
                   "VALUES ('0001', 'GHOSTX', 'SYS', 'MAS_Ghost', 1, 'Ghost Maintenance', 'A')"});
  auto s = settings();
  stations::PollingData dm;
  ProcessOutDialog dialog(dm, s, kMain, prompter);
  ASSERT_TRUE(test::showActive(dialog));
  QTest::mouseClick(dialog.okButton, Qt::LeftButton);

  ASSERT_EQ(prompter.errors.size(), 1u);
  // The error names the table in upper case, although the job gives it as MAS_Ghost.
  EXPECT_NE(prompter.errors[0].find("MAS_GHOST"), std::string::npos) << prompter.errors[0];
  EXPECT_TRUE(dialog.runStarted());
  // A failed run leaves both buttons disabled; close() still closes the dialog.
  EXPECT_FALSE(dialog.okButton->isEnabled());
  EXPECT_FALSE(dialog.closeButton->isEnabled());
  EXPECT_NE(dialog.view()->label(RunLabel::lblStatus)->text(), "Completed");
  // The failed run does not record a Process Out date.
  EXPECT_EQ(setting("HISTORY", "LAST_PROCESS_OUT"), "<absent>");
  EXPECT_TRUE(dialog.close());
  EXPECT_FALSE(dialog.isVisible());
}

// Every row of every table of a package's four databases, table by table, sorted.
Lines packageContents(const fs::path& process) {
  // Lines read "database table: row". Rows are sorted per table, so only content is compared and
  // not the order rows come back in.
  Lines out;
  for (const char* name : {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"}) {
    // ZeroHis.gdb is opened with the kSysdba credentials and the other three with kDizera.
    db::Attachment att = db::Attachment::open((process / name).string(), std::string(name) == "ZeroHis.gdb"
                                                                             ? stations::kSysdba
                                                                             : stations::kDizera);
    // Only user tables: system relations and views are left out.
    for (const std::string& table : process_in::queryRows(
             att, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                  "AND RDB$VIEW_BLR IS NULL ORDER BY 1")) {
      Lines rows = process_in::queryRows(att, "SELECT * FROM " + table);
      std::sort(rows.begin(), rows.end());
      for (const std::string& row : rows) out.push_back(std::string(name) + " " + table + ": " + row);
    }
  }
  return out;
}

TEST_F(ProcessOutDialogTest, BuildsTheSamePackageAsTheCommand) {
  stationWithJobs();
  writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS_TF", "0");
  // A second copy of the installation for the command.
  test::TempDir other;
  // The copy is made before the dialog runs, so both installations start from the same data.
  fs::copy(home.path(), other.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The copy's POLLING_PATH points into its own tree, so the command writes its package there and
  // not into home.
  IniFile(other.file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", other.file("DB/Polling"));

  {
    auto s = settings();
    stations::PollingData dm;
    ProcessOutDialog dialog(dm, s, kMain, prompter);
    ASSERT_TRUE(test::showActive(dialog));
    // To is typed first; with CHANGED_DAYS_TF 0, From does not follow it and is then set to 01/03.
    test::typeDate(*dialog.toDateField, "05/03/2024");
    test::typeDate(*dialog.fromDateField, "01/03/2024");
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    ASSERT_EQ(prompter.errors, Lines{});

    // After the run: everything done, only Close left.
    const RunViewWidget& view = *dialog.view();
    for (RunLabel l : {RunLabel::lblStation, RunLabel::lblCategory, RunLabel::lblFiles, RunLabel::lblDesc})
      EXPECT_EQ(view.label(l)->text(), "Done");
    EXPECT_EQ(view.label(RunLabel::lblStatus)->text(), "Completed");
    EXPECT_EQ(view.gauge(RunGauge::Gauge1)->value(), 100);
    EXPECT_EQ(view.gauge(RunGauge::Gauge2)->value(), 100);
    EXPECT_EQ(view.colour(RunGauge::Gauge1).name(), "#0000ff");
    EXPECT_FALSE(dialog.okButton->isEnabled());
    EXPECT_TRUE(dialog.closeButton->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.closeButton);
    EXPECT_TRUE(dialog.runStarted());
    test::saveScreenshot(dialog, "process_out_dialog.png");
    QTest::mouseClick(dialog.closeButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
  }
  // The recorded date is the To date of the range.
  EXPECT_EQ(setting("HISTORY", "LAST_PROCESS_OUT"), "05/03/2024");

  const auto command = test::runPolling(other.path(), "process-out --from 01/03/2024 --to 05/03/2024");
  ASSERT_EQ(command.exitCode, 0) << command.output;

  const std::string archive = "/DB/Polling/Out/0001/Files/M-2024-03-05-0001.#ZV";
  // unzip -Z1 lists only the entry names, so the archives are compared by the names they hold;
  // their rows are compared next.
  const auto fromDialog = test::run("unzip -Z1 '" + home.path().string() + archive + "'");
  const auto fromCommand = test::run("unzip -Z1 '" + other.path().string() + archive + "'");
  EXPECT_EQ(fromDialog.exitCode, 0) << fromDialog.output;
  EXPECT_EQ(fromDialog.output, fromCommand.output);

  const Lines rows = packageContents(home.path() / "DB/Polling/Out/0001/Process");
  EXPECT_EQ(rows, packageContents(other.path() / "DB/Polling/Out/0001/Process"));
  // The range reached the exporters: the journal of 4 March travels, that of 20 February not.
  const auto holds = [&](const std::string& start) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(start); });
  };
  EXPECT_TRUE(holds("ZeroApp.gdb MAS_BRAND: B1|Brand one"));
  // Q1 of 4 March lies inside 1–5 March; Q2 of 20 February lies outside it.
  EXPECT_TRUE(holds("ZeroStk.gdb STK_MLEDGER: Q1|"));
  EXPECT_FALSE(holds("ZeroStk.gdb STK_MLEDGER: Q2|"));
  // The same steps logged, each installation naming its own archives.
  const auto stationLog = [](const fs::path& home) {
    // Each home path is replaced by HOME so the logs of the two installations can be compared.
    // Only the first occurrence in a line is replaced.
    Lines lines = process_in::logLines(home / "Log/Polling/Polling-0001.Log");
    for (std::string& line : lines)
      if (const auto at = line.find(home.string()); at != std::string::npos) line.replace(at, home.string().size(), "HOME");
    return lines;
  };
  EXPECT_EQ(stationLog(home.path()), stationLog(other.path()));
}

// The schedule runner shows the dialog, presses OK after half a second, and the dialog
// closes at the end.
TEST_F(ProcessOutDialogTest, ScheduledRunPressesOkItselfAndCloses) {
  auto s = settings();
  stations::PollingData dm;
  ProcessOutDialog dialog(dm, s, kMain, prompter);
  QElapsedTimer elapsed;
  elapsed.start();
  // No station was set up, so the run has nothing to send and ends at once; the range defaults to
  // end today, 10 March.
  EXPECT_TRUE(dialog.runScheduled());
  EXPECT_GE(elapsed.elapsed(), 500);
  // The scheduled run shows the dialog without making it modal.
  EXPECT_FALSE(dialog.isModal());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.runStarted());
  EXPECT_EQ(dialog.view()->label(RunLabel::lblStatus)->text(), "Completed");
  EXPECT_EQ(setting("HISTORY", "LAST_PROCESS_OUT"), "10/03/2024");
  // No active station: the two run lines only.
  EXPECT_EQ(process_in::logLines(home.path() / "Log/Polling/Polling.Log"),
            (Lines{"#1  [] - Process Out   (Start) ", "#1  [] - Process Out   (End) "}));
}

}  // namespace
}  // namespace polling::gui
