// The Process In dialog on a real installation: a remote store takes in its main
// store's package from In/0000/Files for the File Date the dialog shows.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <ostream>

#include "gui/date_field.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/process_in_dialog.hpp"
#include "gui/progress_dialog.hpp"
#include "gui/run_view_widget.hpp"
#include "gui/screenshot.hpp"
#include "process_in/merge_fixture.hpp"
#include "process_in/test_package.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"

namespace polling::gui {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using process_in::Lines;

// A remote store: not a main store, not an information centre, with default store 0001, the store
// the package is sent to.
const app::StoreIdentity kRemote{.mainStore = "N", .informationCenter = false, .stockPost = "N", .defaultStore = "0001"};

// Each test gets an installation under home, a clock fixed at 9:30 on 6 March 2024, and root set
// to the installation's DB/Polling directory.
class ProcessInDialogTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    // The fixed clock is installed so the dialog's dates come from it. TearDown removes it, so no
    // later test sees a pointer to the destroyed clock_.
    setClock(&clock_);
    root = home.file("DB/Polling");
  }
  void TearDown() override { setClock(nullptr); }

  // The main store 0000's package of 5 March for this store: a brand and a stock item.
  std::string sendPackage() {
    // Registers main store 0000 as an active station before the package from it is built.
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0000', 'T', '20000000000000000000')"});
    process_in::Package package(root);
    package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B1', 'Brand')",
                        "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P1', 'L1', 'new')",
                        "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P2', 'L2', 'newer')"});
    package.jobs("0001", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                          {"STOCKX", "APP", "MAS_Stock", 3, "Stock Maintenance", "C"}});
    // The package is sent from 0000 to 0001; the returned archive path is where the dialog is
    // expected to find it.
    return package.send(root, "0000", '2', "0001");
  }
  // Reads rows from the central ZorvApp.gdb, where a package that is taken in lands.
  Lines central(const std::string& sql) {
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvApp.gdb"), stations::kDizera);
    return process_in::queryRows(att, sql);
  }
  // Each call reads Polling.ini again, so a new Settings sees what the previous dialog wrote.
  settings::Settings settings() { return settings::Settings(settings::Settings::fileIn(home.path().string())); }

  test::FixedClock clock_{test::localTime(2024, 3, 6, 9, 30)};
  std::string root;
  test::RecordingPrompter prompter;
};

// One case: whether a date is typed over the preset, whether the package must then be taken in,
// and the LAST_PROCESS_IN expected afterwards.
struct FileDateCase {
  const char* what;
  const char* typed;  // nothing typed: the preset date stands
  bool takenIn;
  const char* lastProcessIn;
};

// What the test log prints for a case.
void PrintTo(const FileDateCase& c, std::ostream* out) { *out << c.what; }

class ProcessInFileDateTest : public ProcessInDialogTest, public ::testing::WithParamInterface<FileDateCase> {};

INSTANTIATE_TEST_SUITE_P(
    Dates, ProcessInFileDateTest,
    ::testing::Values(FileDateCase{"the preset date of the selected package", nullptr, true, "05/03/2024"},
                      FileDateCase{"another day typed over it", "06/03/2024", false, "06/03/2024"}),
    [](const ::testing::TestParamInfo<FileDateCase>& info) {
      // Names each test instance by whether a date was typed, since gtest test names cannot hold
      // the spaces used in c.what.
      return std::string(info.param.typed ? "AnotherDayTyped" : "PresetDate");
    });

TEST_P(ProcessInFileDateTest, TakesInThePackageOfTheFileDate) {
  const FileDateCase& c = GetParam();
  SCOPED_TRACE(c.what);
  {
    const fs::path archive = sendPackage();
    // Where the archive is expected once it has been taken in.
    const fs::path updated = fs::path(root) / "In/0000/Updated" / archive.filename();
    {
      // The dialog and its settings live in this inner scope and are destroyed before the database
      // and file checks below.
      auto s = settings();
      stations::PollingData dm;
      ProcessInDialog dialog(dm, s, kRemote, prompter, process_in::kFileDate);
      ASSERT_TRUE(test::showActive(dialog));
      // "Nil" because no Process In has run on this installation yet.
      EXPECT_EQ(dialog.windowTitle(), "Process In...[ Last Process Date : Nil ]");
      EXPECT_EQ(dialog.size(), QSize(463, ProcessInDialog::kShortHeight));
      // The preset is the package's date, 5 March, although the clock is on 6 March.
      EXPECT_EQ(test::shown(*dialog.fileDateField), "05/03/2024");
      if (c.typed) test::typeDate(*dialog.fileDateField, c.typed);

      // What the "Please Wait ..." dialog shows while the stock records are merged.
      QStringList progressTexts;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ProgressDialog* p = dialog.progress().dialog())
          progressTexts << p->lblMessage->text() + " " + p->lblCounter->text();
      });
      // A zero-interval timer fires whenever events are processed during the run, sampling the
      // progress dialog's texts while it exists; after the run the dialog is gone (checked below).
      watch.start(0);
      QTest::mouseClick(dialog.okButton, Qt::LeftButton);
      watch.stop();
      // No errors even when no package exists for the typed date.
      ASSERT_EQ(prompter.errors, Lines{});

      const RunViewWidget& view = *dialog.view();
      EXPECT_EQ(view.label(RunLabel::lblStation)->text(), "Done");
      EXPECT_EQ(view.label(RunLabel::lblFiles)->text(), "Done");
      EXPECT_EQ(view.label(RunLabel::lblStatus)->text(), "Completed");
      EXPECT_EQ(view.gauge(RunGauge::Gauge1)->value(), 100);
      EXPECT_EQ(view.colour(RunGauge::Gauge2).name(), "#00ffff");
      EXPECT_FALSE(dialog.fileDateField->isEnabled());
      EXPECT_FALSE(dialog.okButton->isEnabled());
      EXPECT_TRUE(dialog.closeButton->isEnabled());
      EXPECT_EQ(dialog.focusWidget(), dialog.closeButton);
      EXPECT_TRUE(dialog.okPressed());
      EXPECT_EQ(dialog.progress().dialog(), nullptr);
      if (c.takenIn) {
        EXPECT_EQ(view.label(RunLabel::lblCategory)->text(), "ZeroApp");
        EXPECT_FALSE(progressTexts.isEmpty());
        // The counter ends at "/ 2", matching the two stock rows in the package.
        EXPECT_TRUE(progressTexts.last().endsWith(" / 2")) << progressTexts.last().toStdString();
        // The stock merge traced its steps into the hidden memo.
        EXPECT_FALSE(dialog.traceMemo->toPlainText().isEmpty());
        test::saveScreenshot(dialog, "process_in_dialog.png");
      } else {
        // With 6 March typed there is no package, so no progress is shown and no trace is written;
        // the run still ends Completed and records 06/03/2024.
        EXPECT_TRUE(progressTexts.isEmpty());
        EXPECT_TRUE(dialog.traceMemo->toPlainText().isEmpty());
      }
    }
    EXPECT_EQ(central("SELECT M_CODE FROM MAS_BRAND"), c.takenIn ? Lines{"B1"} : Lines{});
    EXPECT_EQ(central("SELECT COUNT(*) FROM MAS_STOCK"), Lines{c.takenIn ? "2" : "0"});
    // A package that was taken in is moved from Files to Updated; otherwise it stays where it was.
    EXPECT_EQ(fs::exists(archive), !c.takenIn);
    EXPECT_EQ(fs::exists(updated), c.takenIn);
    EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("HISTORY", "LAST_PROCESS_IN", ""), c.lastProcessIn);
  }
}

TEST_F(ProcessInDialogTest, DoubleClickShowsAndHidesTheTraceMemo) {
  auto s = settings();
  stations::PollingData dm;
  ProcessInDialog dialog(dm, s, kRemote, prompter, process_in::kFileDate);
  ASSERT_TRUE(test::showActive(dialog));
  // Near the top-right corner, away from every control, so the double-click reaches the dialog's
  // own area.
  const QPoint empty(dialog.width() - 4, 4);  // a spot of the dialog without a control
  // The dialog starts short, so three double-clicks go tall, short, then tall again.
  for (int height : {ProcessInDialog::kTallHeight, ProcessInDialog::kShortHeight, ProcessInDialog::kTallHeight}) {
    // If a child widget such as a frame covers that spot, the double-click is sent to it instead
    // of the dialog.
    QTest::mouseDClick(dialog.childAt(empty) ? dialog.childAt(empty) : &dialog, Qt::LeftButton);
    EXPECT_EQ(dialog.height(), height);
  }
  // Shown, the memo lies below the controls inside the dialog.
  EXPECT_GE(dialog.traceMemo->geometry().top(), ProcessInDialog::kShortHeight);
  EXPECT_LE(dialog.traceMemo->geometry().bottom(), ProcessInDialog::kTallHeight);
}

TEST_F(ProcessInDialogTest, ScheduledRunPressesOkItselfAndCloses) {
  const fs::path archive = sendPackage();
  auto s = settings();
  stations::PollingData dm;
  ProcessInDialog dialog(dm, s, kRemote, prompter, process_in::kFileDate);
  QElapsedTimer elapsed;
  elapsed.start();
  // runScheduled shows the dialog, presses OK on its own after a delay of at least 500 ms, and
  // returns true once the run has ended and the dialog has closed.
  EXPECT_TRUE(dialog.runScheduled());
  EXPECT_GE(elapsed.elapsed(), 500);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.okPressed());
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(central("SELECT M_CODE FROM MAS_BRAND"), Lines{"B1"});
}

}  // namespace
}  // namespace polling::gui
