// The main window on real installations, driven through its widgets as a person would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/chain_history.hpp"
#include "app/start_up.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/main_window.hpp"
#include "gui/screenshot.hpp"
#include "gui/select_date_dialog.hpp"
#include "logs/log_writer.hpp"
#include "platform/ini_file.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace polling::gui {
namespace {

namespace fs = std::filesystem;
using test::localTime;

const std::string kSelect = "Please Specify Store At Station List!";

class MainWindowTest : public test::InstallationTest {
 protected:
  void TearDown() override {
    window.reset();
    core.reset();
  }
  // POL_STATION rows; their MAS_STORE rows describe them "Store <code>".
  void addStations(std::initializer_list<std::pair<std::string, std::string>> stations) {
    for (const auto& [code, active] : stations) {
      addStores({code});
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('" + code + "', '" + active + "')"});
    }
  }

  // Starts the window as the program does and shows it.
  void open() {
    core.emplace(prompter);
    window = std::make_unique<MainWindow>(*core, prompter);
    window->show();
  }

  template <class T = QWidget>
  T* widget(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QToolButton* button(const char* name) { return widget<QToolButton>(name); }
  QTreeWidget* stationList() { return widget<QTreeWidget>("lvStation"); }

  void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

  // Does what `act` does and closes the run dialog it opens; returns the dialog's class
  // name, or nothing when none opened.
  template <class F>
  std::string closingTheDialog(F&& act) {
    std::string opened;
    test::inModalDialog<QWidget>(std::forward<F>(act), [&](QWidget& dialog) {
      opened = dialog.metaObject()->className();
      if (auto* date = dialog.findChild<QDateEdit*>()) openedDate = date->date();
      dialog.close();
    });
    return opened;
  }
  QDate openedDate;

  // Clicks the station's row in the station list.
  void pickStation(const QString& store) {
    QTreeWidget* list = stationList();
    const auto found = list->findItems(store, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << store.toStdString();
    const QRect rect = list->visualItemRect(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(found.front()->isSelected());
  }

  void pickSummary(const QString& store) {
    window->findChild<QTabWidget*>("pcMain")->setCurrentIndex(2);
    auto* list = widget<QTreeWidget>("lvSummary");
    const auto found = list->findItems(store, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
  }

  std::vector<std::string> jobFiles(const std::string& store) {
    std::vector<std::string> files;
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvStk.gdb"), stations::kDizera);
    db::Transaction tra(att);
    const int n = std::stoi(*tra.scalar("SELECT COUNT(*) FROM POL_STATION_JOB WHERE P_STORE = '" + store + "'"));
    for (int i = 0; i < n; ++i)
      files.push_back(*tra.scalar("SELECT P_FILE FROM POL_STATION_JOB WHERE P_STORE = '" + store +
                                  "' ORDER BY P_FILE ROWS " + std::to_string(i + 1) + " TO " + std::to_string(i + 1)));
    return files;
  }

  static void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::RecordingPrompter prompter;
  std::optional<app::MainCore> core;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StationListShowsItsColumnsAndTheStateByChangedDays) {
  const TimePoint now = localTime(2009, 8, 15, 14, 5, 9);
  test::ClockGuard clock(now);
  addStations({{"0001", "T"}, {"0002", "O"}, {"0003", "I"}, {"0004", "F"}, {"0005", "T"}});
  exec("ZorvStk", {"UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-09 14:05:09', "
                   "P_CONNECT = '2009-08-14 09:30:00' WHERE P_STORE = '0001'",
                   "UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-07 14:05:09' WHERE P_STORE = '0002'",
                   "UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-16 08:00:00' WHERE P_STORE = '0003'",
                   "UPDATE POL_STATION SET P_PROCESS_OUT = '2009-08-15 13:05:09', "
                   "P_PROCESS_IN = '2009-08-15 13:00:00' WHERE P_STORE = '0004'"});

  struct Case {
    const char* changedDays;
    std::vector<const char*> states;  // 0001 (6 days ago), 0002 (8 days), 0003 (tomorrow), 0004 (an hour), 0005 (never)
  };
  const Case cases[] = {
      {"7", {"O.K.", "Warning", "O.K.", "O.K.", "Warning"}},
      {"0", {"Warning", "Warning", "O.K.", "Warning", "Warning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changedDays);
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", c.changedDays);
    open();
    QTreeWidget* list = stationList();
    QStringList headers;
    for (int col = 0; col < list->columnCount(); ++col) headers << list->headerItem()->text(col);
    EXPECT_EQ(headers, (QStringList{"Store", "Description", "Last Connect", "Last Process Out", "Last Process In",
                                    "Active", "Process Out"}));
    ASSERT_EQ(list->topLevelItemCount(), 5);
    QStringList first;
    for (int col = 0; col < 7; ++col) first << list->topLevelItem(0)->text(col);
    EXPECT_EQ(first, (QStringList{"0001", "Store 0001", "14/08/2009 09:30:00", "09/08/2009 14:05:09", "",
                                  "Out In", c.states[0]}));
    const char* actives[] = {"Out In", "Out", "In", "No", "Out In"};
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(list->topLevelItem(row)->text(5).toStdString(), actives[row]) << row;
      EXPECT_EQ(list->topLevelItem(row)->text(6).toStdString(), c.states[size_t(row)]) << row;
    }
    EXPECT_EQ(list->topLevelItem(3)->text(4).toStdString(), "15/08/2009 13:00:00");
    // The log page's chooser offers the same stations.
    EXPECT_EQ(widget<QComboBox>("cbStation")->count(), 5);
    window.reset();
    core.reset();
  }
}

TEST_F(MainWindowTest, StatusPanelsAndButtonStatesFollowTheStoreRole) {
  struct Case {
    const char* mainStore;
    const char* infoCenter;
    const char* stockPost;
    const char* connectionType;
    const char* role;
    bool processOut;
    bool polling;
  };
  const Case cases[] = {
      {"Y", "0", "N", "", "Main Store : [ 0000 ]", true, false},
      {"Y", "0", "N", "VORIVI", "Main Store : [ 0000 ]", true, true},
      {"Y", "0", "N", "FTP", "Main Store : [ 0000 ]", true, true},
      {"Y", "1", "N", "", "Main Store InfoCtr : [ 0000 ]", false, true},
      {"N", "0", "N", "", "Remote Store : [ 0000 ]", true, true},
      {"N", "0", "Y", "", "Remote Store InvPost : [ 0000 ]", true, true},
      {"y", "0", "N", "", "Remote Store : [ 0000 ]", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role + std::string(" ") + c.connectionType);
    setIdentity(c.mainStore, c.infoCenter, c.stockPost);
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", c.connectionType);
    open();
    EXPECT_EQ(widget<QLabel>("pnlRole")->text().toStdString(), c.role);
    EXPECT_EQ(widget<QLabel>("pnlPath")->text().toStdString(), "Polling Path : " + home.file("DB/Polling"));
    EXPECT_EQ(button("btnProcessOut")->isEnabled(), c.processOut);
    EXPECT_EQ(widget<QAction>("mnuProcessOut")->isEnabled(), c.processOut);
    EXPECT_EQ(button("btnPolling")->isEnabled(), c.polling);
    EXPECT_EQ(widget<QAction>("mnuPolling")->isEnabled(), c.polling);
    EXPECT_TRUE(button("btnProcessIn")->isEnabled());
    window.reset();
    core.reset();
  }
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(MainWindowTest, RemoteStoresAreRefusedRunsBeyondTheirStations) {
  const std::string outMax1 =
      "Process Out Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 1";
  const std::string inMax1 =
      "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 1";
  const std::string inMax2 =
      "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 2";
  const std::string inOneMain =
      "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\n"
      "Note : Only accept 1 Main Store do Process In.";
  struct Case {
    const char* what;
    const char* mainStore;
    const char* stockPost;
    std::vector<std::pair<std::string, std::string>> stations;
    const char* button;
    std::string error;  // empty: no refusal
  };
  const Case cases[] = {
      {"one station", "N", "N", {{"0001", "T"}}, "btnProcessOut", ""},
      {"second station inactive", "N", "N", {{"0001", "T"}, {"0002", "F"}}, "btnProcessOut", outMax1},
      {"second station inactive", "N", "N", {{"0001", "T"}, {"0002", "F"}}, "btnProcessIn", inMax1},
      {"lower-case n counts", "n", "n", {{"0001", "T"}, {"0002", "F"}}, "btnProcessIn", inMax1},
      {"stock post, three", "N", "Y", {{"0001", "T"}, {"0002", "F"}, {"0003", "F"}}, "btnProcessIn", inMax2},
      {"stock post, two receiving", "N", "Y", {{"0001", "T"}, {"0002", "I"}}, "btnProcessIn", inOneMain},
      {"stock post, one receiving", "N", "Y", {{"0001", "T"}, {"0002", "O"}}, "btnProcessIn", ""},
      {"main store", "Y", "N", {{"0001", "T"}, {"0002", "I"}, {"0003", "T"}}, "btnProcessIn", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.button);
    fresh();
    setIdentity(c.mainStore, "0", c.stockPost);
    for (const auto& [code, active] : c.stations)
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('" + code + "', '" + active + "')"});
    prompter.errors.clear();
    open();
    const std::string dialog = closingTheDialog([&] { click(c.button); });
    if (c.error.empty()) {
      EXPECT_TRUE(prompter.errors.empty());
      EXPECT_EQ(dialog, std::string(c.button) == "btnProcessOut" ? "polling::gui::ProcessOutDialog"
                                                                : "polling::gui::ProcessInDialog");
    } else {
      EXPECT_EQ(prompter.errors, std::vector<std::string>{c.error});
      EXPECT_EQ(dialog, "");
    }
  }
}

TEST_F(MainWindowTest, ProcessInPresetsTheDateOfThePickedPackage) {
  const TimePoint now = localTime(2024, 3, 1, 10, 0, 0);
  test::ClockGuard clock(now);
  addStations({{"0001", "T"}});
  const fs::path files = home.file("DB/Polling/In/0001/Files");
  writeFile(files / "M-2009-08-15-0001.#ZV", "package");
  writeFile(files / "M-20.#ZV", "short");
  open();

  EXPECT_EQ(closingTheDialog([&] { click("btnProcessIn"); }), "polling::gui::ProcessInDialog");
  EXPECT_EQ(window->processInPreset(), std::chrono::year_month_day(std::chrono::year(2024) / 3 / 1));
  EXPECT_EQ(openedDate, QDate(2024, 3, 1));

  pickSummary("0001");
  auto* inFiles = widget<QListWidget>("lbInFiles");
  ASSERT_EQ(inFiles->count(), 2);
  struct Case {
    const char* file;
    std::optional<std::chrono::year_month_day> preset;
  };
  const Case cases[] = {{"M-2009-08-15-0001.#ZV", std::chrono::year(2009) / 8 / 15}, {"M-20.#ZV", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    prompter.errors.clear();
    const auto item = inFiles->findItems(c.file, Qt::MatchExactly);
    ASSERT_EQ(item.size(), 1);
    QTest::mouseClick(inFiles->viewport(), Qt::LeftButton, {}, inFiles->visualItemRect(item.front()).center());
    const std::string dialog = closingTheDialog([&] { widget<QAction>("mnuProcessIn")->trigger(); });
    if (c.preset) {
      EXPECT_TRUE(prompter.errors.empty());
      EXPECT_EQ(window->processInPreset(), *c.preset);
      EXPECT_EQ(dialog, "polling::gui::ProcessInDialog");
      EXPECT_EQ(openedDate, QDate(int(c.preset->year()), unsigned(c.preset->month()), unsigned(c.preset->day())));
    } else {
      EXPECT_EQ(prompter.errors, std::vector<std::string>{"'/V/20.#' is not a valid date"});
    }
  }
}

// Does what `act` does, answering every date dialog it opens with OK on the preset
// date, or with Cancel where its caption is `cancelled`; returns the dialogs' captions.
template <class F>
QStringList answeringDateDialogs(F&& act, const QString& cancelled = {}) {
  QStringList captions;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<SelectDateDialog*>(QApplication::activeModalWidget())) {
      captions << dialog->windowTitle();
      QTest::mouseClick(dialog->windowTitle() == cancelled ? dialog->cancelButton : dialog->okButton, Qt::LeftButton);
    }
  });
  answer.start();
  act();
  return captions;
}

QStringList scheduleRows(QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
  return rows;
}

TEST_F(MainWindowTest, ScheduleStartListsTheJobsAndTheTimerRunsADueProcessOut) {
  test::ClockGuard clock(localTime(2009, 8, 15, 8, 29, 30));
  addStations({{"0001", "T"}});
  // Process Out first, repeated hourly; FTP Download second; the others elsewhere.
  const std::pair<const char*, const char*> schedule[] = {
      {"PROCESS_OUT_TF", "T"}, {"PROCESS_OUT_TIME", "08:30"}, {"SEQUENCE_OUT", "1"}, {"CONTINUE_OUT", "60"},
      {"FTP_DOWNLOAD_TF", "T"}, {"FTP_DOWNLOAD", "09:00"}, {"SEQUENCE_FTP_DOWNLOAD", "2"},
      {"SEQUENCE_IN", "3"}, {"SEQUENCE_FTP_UPLOAD", "4"}};
  for (const auto& [key, value] : schedule) writeIni("Polling.ini", "SCHEDULE", key, value);
  open();
  auto* list = widget<QTreeWidget>("lvSchedule");
  auto* start = widget<QAction>("mnuScheduleStart");
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_FALSE(start->isChecked());

  EXPECT_EQ(answeringDateDialogs([&] { start->trigger(); }),
            (QStringList{"Select Date - Process Out", "Select Date - FTP Download"}));
  EXPECT_TRUE(start->isChecked());
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("SCHEDULE", "AUTO", ""), "T");
  EXPECT_EQ(scheduleRows(list), (QStringList{"Process Out | 15/08/2009 08:30", "Process Out (Cont.) | 15/08/2009 09:30",
                                             "FTP Download | 15/08/2009 09:00"}));
  window->resize(1400, 650);
  widget<QTabWidget>("pcMain")->setCurrentIndex(2);
  test::saveScreenshot(*window, "main_window_schedule.png");

  // At 08:30 the schedule timer runs Process Out through its dialog, which closes itself.
  clock.set(localTime(2009, 8, 15, 8, 30, 5));
  const fs::path files = home.file("DB/Polling/Out/0001/Files");
  const auto packed = [&] {
    return fs::exists(files) && std::any_of(fs::directory_iterator(files), fs::directory_iterator(), [](const auto& e) {
             return e.path().filename().string().starts_with("M-") && e.path().extension() == ".#ZV";
           });
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return packed() && list->topLevelItem(0)->text(1) != "15/08/2009 08:30"; }, 60000));
  EXPECT_EQ(scheduleRows(list), (QStringList{"Process Out | 16/08/2009 08:30", "Process Out (Cont.) | 15/08/2009 09:30",
                                             "FTP Download | 15/08/2009 09:00"}));
  EXPECT_EQ(window->findChild<QDialog*>("dlgProcessOut"), nullptr);
  EXPECT_TRUE(scalar("ZorvStk", "SELECT P_PROCESS_OUT FROM POL_STATION WHERE P_STORE = '0001'").has_value());
  EXPECT_EQ(prompter.errors, std::vector<std::string>{});

  // Stopped and started again, it asks again; a job whose date is cancelled is not listed,
  // and a time already gone today comes tomorrow.
  start->trigger();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  clock.set(localTime(2009, 8, 15, 8, 45, 0));
  EXPECT_EQ(answeringDateDialogs([&] { start->trigger(); }, "Select Date - FTP Download"),
            (QStringList{"Select Date - Process Out", "Select Date - FTP Download"}));
  EXPECT_EQ(scheduleRows(list), (QStringList{"Process Out | 16/08/2009 08:30", "Process Out (Cont.) | 15/08/2009 09:30"}));
}

TEST_F(MainWindowTest, TheScheduleStartsByItselfWhenItRanAtTheLastExit) {
  test::ClockGuard clock(localTime(2009, 8, 15, 7, 0, 0));
  for (const auto& [key, value] : {std::pair{"AUTO", "T"}, {"PROCESS_IN_TF", "T"}, {"PROCESS_IN_TIME", "08:30"},
                                   {"CONTINUE_IN", "90"}})
    writeIni("Polling.ini", "SCHEDULE", key, value);
  // Today for every job, without a date dialog.
  EXPECT_EQ(answeringDateDialogs([&] { open(); }), QStringList{});
  EXPECT_TRUE(widget<QAction>("mnuScheduleStart")->isChecked());
  EXPECT_EQ(scheduleRows(widget<QTreeWidget>("lvSchedule")),
            (QStringList{"Process In | 15/08/2009 08:30", "Process In (Cont.) | 15/08/2009 10:00"}));
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("SCHEDULE", "AUTO", ""), "T");

  // Stopped, it forgets the list and starts by itself no more.
  widget<QAction>("mnuScheduleStart")->trigger();
  EXPECT_FALSE(widget<QAction>("mnuScheduleStart")->isChecked());
  EXPECT_EQ(widget<QTreeWidget>("lvSchedule")->topLevelItemCount(), 0);
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("SCHEDULE", "AUTO", ""), "F");
}

TEST_F(MainWindowTest, WhileTheScheduleRunsTheCommandsDoNothing) {
  addStations({{"0001", "T"}});
  writeIni("Polling.ini", "SCHEDULE", "AUTO", "T");
  writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
  open();
  pickStation("0001");
  for (const char* command : {"btnAdd", "btnCopy", "btnRemove", "btnProperties", "btnProcessOut", "btnProcessIn",
                              "btnPolling", "btnFtpUpload", "btnFtpDownload"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(button(command)->isEnabled());
    EXPECT_EQ(closingTheDialog([&] { click(command); }), "");
  }
  EXPECT_EQ(closingTheDialog([&] { widget<QAction>("mnuScheduleSetup")->trigger(); }), "");
  // Silently: no message, no station gone, no transfer.
  EXPECT_EQ(prompter.errors, std::vector<std::string>{});
  EXPECT_EQ(prompter.informations, std::vector<std::string>{});
  EXPECT_EQ(prompter.questions, std::vector<std::string>{});
  EXPECT_EQ(stationList()->topLevelItemCount(), 1);
  EXPECT_FALSE(button("btnPaste")->isEnabled());
  EXPECT_FALSE(fs::exists(home.file("FtpE.ini")));

  // Stopped, the commands open their dialogs again.
  widget<QAction>("mnuScheduleStart")->trigger();
  EXPECT_EQ(closingTheDialog([&] { widget<QAction>("mnuScheduleSetup")->trigger(); }),
            "polling::gui::ScheduleSetupDialog");
  EXPECT_EQ(closingTheDialog([&] { click("btnProcessOut"); }), "polling::gui::ProcessOutDialog");
}

TEST_F(MainWindowTest, TheStatusBarSaysWhatATransferDidUntilTheNextCommand) {
  addStations({{"0001", "T"}});
  writeFile(home.file("DB/Polling/Out/0001/Files/M-2024-03-05-0001.#ZV"), "package of 0001");
  writeIni("Polling.ini", "FTP", "SERVER_HOSTNAME", "127.0.0.1:" + std::to_string(test::closedPort()));
  const struct {
    const char* connectionType;
    const char* button;
    const char* shown;  // how the status bar's text begins
  } cases[] = {
      {"PCANY", "btnFtpUpload", "FTP Upload did nothing: the connection type is not FTP"},
      {"PCANY", "btnFtpDownload", "FTP Download did nothing: the connection type is not FTP"},
      {"FTP", "btnFtpUpload", "FTP Upload failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", c.connectionType);
    open();
    click(c.button);
    const std::string shown = widget<QLabel>("pnlTransfer")->text().toStdString();
    EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
    // The next command takes it away.
    click("btnCopy");
    EXPECT_EQ(widget<QLabel>("pnlTransfer")->text().toStdString(), "");
    window.reset();
    core.reset();
  }
  // Nothing was sent: the package is still there to send.
  EXPECT_TRUE(fs::exists(home.file("DB/Polling/Out/0001/Files/M-2024-03-05-0001.#ZV")));
}

TEST_F(MainWindowTest, CopyThenPasteReplacesTheJobRowsOfAnotherStation) {
  addStations({{"0001", "T"}, {"0002", "O"}});
  exec("ZorvStk", {"INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_STATUS) VALUES ('0001', 'REGION', 'SYS', 'A')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_STATUS) VALUES ('0001', 'STOCKX', 'APP', 'C')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_STATUS) VALUES ('0002', 'BRANDX', 'APP', 'I')"});
  open();
  EXPECT_FALSE(button("btnPaste")->isEnabled());
  EXPECT_FALSE(widget<QAction>("mnuPasteStation")->isEnabled());

  // Nothing picked yet: the command asks for a station.
  click("btnCopy");
  EXPECT_EQ(prompter.informations, std::vector<std::string>{kSelect});
  EXPECT_FALSE(button("btnPaste")->isEnabled());

  pickStation("0001");
  click("btnCopy");
  EXPECT_TRUE(button("btnPaste")->isEnabled());
  EXPECT_TRUE(widget<QAction>("mnuPasteStation")->isEnabled());
  EXPECT_EQ(button("btnCopy")->toolTip(), "Recently Copy From 0001");
  EXPECT_EQ(button("btnPaste")->toolTip(), "");

  pickStation("0002");
  widget<QAction>("mnuPasteStation")->trigger();
  EXPECT_EQ(jobFiles("0002"), (std::vector<std::string>{"REGION", "STOCKX"}));
  EXPECT_EQ(jobFiles("0001"), (std::vector<std::string>{"REGION", "STOCKX"}));
  EXPECT_EQ(button("btnPaste")->toolTip(), "Latest Paste To 0002");

  // Another page on show: the selection does not count.
  widget<QTabWidget>("pcMain")->setCurrentIndex(1);
  click("btnPaste");
  EXPECT_EQ(prompter.informations, (std::vector<std::string>{kSelect, kSelect}));
  EXPECT_EQ(prompter.errors, std::vector<std::string>{});
}

TEST_F(MainWindowTest, RemoveAsksWhenToldAndRemovesOnlyOnYes) {
  struct Case {
    const char* confirmRemove;
    bool answer;
    std::vector<std::string> questions;
    int stationsLeft;
  };
  const Case cases[] = {
      {"Y", false, {"Are You Sure To Remove Station ?"}, 2},
      {"y", true, {"Are You Sure To Remove Station ?"}, 1},
      {"N", false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.confirmRemove) + (c.answer ? " yes" : " no"));
    fresh();
    addStations({{"0001", "T"}, {"0002", "O"}});
    exec("ZorvStk", {"INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE) VALUES ('0001', 'REGION', 'SYS')"});
    writeIni("Polling.ini", "CONFIRMATION", "CONFIRM_REMOVE", c.confirmRemove);
    prompter = test::RecordingPrompter(c.answer);
    open();
    pickStation("0001");
    widget<QAction>("mnuRemoveStation")->trigger();
    EXPECT_EQ(prompter.questions, c.questions);
    EXPECT_EQ(stationList()->topLevelItemCount(), c.stationsLeft);
    EXPECT_EQ(widget<QTreeWidget>("lvSummary")->topLevelItemCount(), c.stationsLeft);
    EXPECT_EQ(scalar("ZorvStk", "SELECT COUNT(*) FROM POL_STATION_JOB WHERE P_STORE = '0001'"),
              c.stationsLeft == 2 ? "1" : "0");
    // After the list is refilled nothing is picked; a station kept stays picked.
    EXPECT_EQ(stationList()->selectedItems().isEmpty(), c.stationsLeft == 1);
  }
}

// The Chain tab: a row per station, a column per day of the last 30, each day in the
// colour of what happened, its packages in the tooltip.
TEST_F(MainWindowTest, ChainTabColoursEachStationsDays) {
  addStations({{"0001", "T"}, {"0002", "T"}});
  const auto today = localDay(std::chrono::system_clock::now());
  const auto day = [&](int ago) {
    const std::chrono::year_month_day d = std::chrono::sys_days(today) - std::chrono::days(ago);
    return packageDate(localMidnight(d));
  };
  const fs::path root = home.path() / "DB/Polling";
  writeFile(root / "Out/0001/Sent" / ("M-" + day(2) + "-0001.#ZV"), "sent");
  writeFile(root / "In/0001/Updated" / ("R-" + day(1) + "-0001.#ZV"), "taken in");
  writeFile(root / "In/0002/Rejected" / ("R-" + day(0) + "-0002.#ZV"), "damaged");
  open();
  // Taken in, and its archive since moved away: the record tells (made when the
  // window connected).
  exec("ZorvStk", {"INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_FILE_DATE, P_TAKEN_IN) VALUES ('" +
                       std::string(64, 'a') + "', '0002', 'R-" + day(3) + "-0002.#ZV', '" + day(3) +
                       "', CURRENT_TIMESTAMP)"});
  auto* pages = widget<QTabWidget>("pcMain");
  const int chainTab = pages->indexOf(widget<QWidget>("tsChain"));
  ASSERT_EQ(pages->tabText(chainTab), "Chain");
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(chainTab).center());
  auto* grid = widget<QTableWidget>("chainGrid");
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_EQ(grid->columnCount(), app::kHistoryDays);
  EXPECT_EQ(grid->verticalHeaderItem(0)->text(), "0001");
  struct Cell {
    int row;
    int daysAgo;
    app::DayEvent state;
    const char* tooltip;
  };
  for (const Cell& c : {Cell{0, 2, app::DayEvent::Sent, "Sent: M-"},
                        Cell{0, 1, app::DayEvent::TakenIn, "Taken in: R-"},
                        Cell{0, 0, app::DayEvent::Nothing, "Nothing"},
                        Cell{1, 0, app::DayEvent::Rejected, "Rejected: In/0002/Rejected/R-"},
                        Cell{1, 3, app::DayEvent::TakenIn, "Taken in: R-"}}) {
    const QTableWidgetItem* item = grid->item(c.row, app::kHistoryDays - 1 - c.daysAgo);
    ASSERT_NE(item, nullptr);
    const app::DayEventLook& look = app::dayEventLook(c.state);
    EXPECT_EQ(item->data(Qt::UserRole).toString().toStdString(), look.name) << c.row << " " << c.daysAgo;
    EXPECT_EQ(item->background().color().name().toStdString(), look.background) << c.row << " " << c.daysAgo;
    EXPECT_EQ(item->text().toStdString(), look.letter);
    EXPECT_NE(item->toolTip().toStdString().find(c.tooltip), std::string::npos) << item->toolTip().toStdString();
  }
  test::saveScreenshot(*window, "main-window-chain.png");
}

TEST_F(MainWindowTest, LogPageShowsBothTreesAndClearsOnYes) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    fresh();
    addStations({{"0001", "T"}});
    // Below the size limits: the size warning has its own question.
    writeIni("Polling.ini", "GENERAL", "POLLINGLOG_FILESIZE", "64");
    writeIni("Polling.ini", "GENERAL", "STATIONLOG_FILESIZE", "64");
    logs::writePollingLog(logs::kTop, "", "Process Out   (Start)");
    logs::writePollingLog(logs::kStep, "0001", "Process Out   (Start)");
    logs::writePollingLog(logs::kPack, "0001", "Compressing   (Start)");
    logs::writePollingLog(logs::kPointDetail, "0001", "not shown");
    logs::writeStationLog(logs::kTop, "0001", "Process Out   (Start)");
    prompter = test::RecordingPrompter(yes);
    open();
    auto* tvLog = widget<QTreeWidget>("tvLog");
    ASSERT_EQ(tvLog->topLevelItemCount(), 1);
    EXPECT_EQ(tvLog->topLevelItem(0)->childCount(), 2);

    auto* chooser = widget<QComboBox>("cbStation");
    auto* tvStationLog = widget<QTreeWidget>("tvStationLog");
    EXPECT_EQ(tvStationLog->topLevelItemCount(), 0);
    chooser->setCurrentIndex(chooser->findText("0001"));
    emit chooser->activated(chooser->currentIndex());
    EXPECT_EQ(tvStationLog->topLevelItemCount(), 1);

    widget<QTabWidget>("pcMain")->setCurrentIndex(1);
    QTest::mouseClick(widget<QWidget>("btnClearPollingLog"), Qt::LeftButton);
    QTest::mouseClick(widget<QWidget>("btnClearStationLog"), Qt::LeftButton);
    EXPECT_EQ(prompter.questions, (std::vector<std::string>{"Are You Sure To Clear ?", "Are You Sure To Clear ?"}));
    EXPECT_EQ(fs::exists(logs::pollingLogFile()), !yes);
    EXPECT_EQ(fs::exists(logs::stationLogFile("0001")), !yes);
    EXPECT_EQ(tvLog->topLevelItemCount(), yes ? 0 : 1);
    EXPECT_EQ(tvStationLog->topLevelItemCount(), yes ? 0 : 1);
  }
}

TEST_F(MainWindowTest, LargeIconShowsThirtyTwoPixelIconsAndToolButtonsHaveThemToo) {
  addStations({{"0001", "T"}});
  writeIni("Polling.ini", "LAYOUT", "VIEW_STYLE", "LARGE");
  open();
  auto* icons = widget<QListView>("lvStationIcons");
  EXPECT_EQ(icons->iconSize(), QSize(32, 32));
  // The style draws this icon at 16 pixels only: a 32-pixel one must be there as such.
  const QIcon station = stationList()->topLevelItem(0)->icon(0);
  EXPECT_TRUE(station.availableSizes().contains(QSize(32, 32))) << station.availableSizes().size();
  EXPECT_EQ(station.pixmap(32).size(), QSize(32, 32));
  EXPECT_EQ(button("btnHideProgram")->icon().pixmap(32).size(), QSize(32, 32));
}

TEST_F(MainWindowTest, LayoutSettingsPlaceTheToolBarAndTheStationView) {
  struct Case {
    const char* toolBar;
    const char* viewStyle;
    Qt::ToolBarArea area;
    const char* checkedEdge;   // nullptr: no check mark
    const char* checkedStyle;  // nullptr: no check mark
    bool report;
  };
  const Case cases[] = {
      {"LEFT", "LIST", Qt::LeftToolBarArea, "mnuAlignLeft", "mnuViewList", false},
      {"BOTTOM", "DETAILS", Qt::BottomToolBarArea, "mnuAlignBottom", "mnuViewDetails", true},
      {"RIGHT", "FANCY", Qt::RightToolBarArea, "mnuAlignRight", nullptr, true},
      {"left", "large", Qt::TopToolBarArea, nullptr, nullptr, true},
  };
  const char* edges[] = {"mnuAlignTop", "mnuAlignRight", "mnuAlignBottom", "mnuAlignLeft"};
  const char* styles[] = {"mnuViewLarge", "mnuViewSmall", "mnuViewList", "mnuViewDetails"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.toolBar) + " " + c.viewStyle);
    fresh();
    addStations({{"0001", "T"}});
    writeIni("Polling.ini", "LAYOUT", "TOOL_BAR", c.toolBar);
    writeIni("Polling.ini", "LAYOUT", "VIEW_STYLE", c.viewStyle);
    open();
    auto* toolBar = widget<QToolBar>("tbMain");
    EXPECT_EQ(window->toolBarArea(toolBar), c.area);
    for (const char* edge : edges)
      EXPECT_EQ(widget<QAction>(edge)->isChecked(), c.checkedEdge && std::string(edge) == c.checkedEdge) << edge;
    for (const char* style : styles)
      EXPECT_EQ(widget<QAction>(style)->isChecked(), c.checkedStyle && std::string(style) == c.checkedStyle) << style;
    EXPECT_EQ(widget<QStackedWidget>("svStation")->currentWidget() == stationList(), c.report);
    // An unknown value is left as it stands.
    EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("LAYOUT", "VIEW_STYLE", ""), c.viewStyle);
    if (c.area == Qt::LeftToolBarArea) {
      // The caption stands at the very left edge, left of the tool bar.
      window->layout()->activate();
      EXPECT_LT(widget<QToolBar>("tbCaption")->geometry().left(), toolBar->geometry().left());
    }
  }

  // Choosing writes the value back and moves the check mark.
  fresh();
  open();
  widget<QAction>("mnuAlignLeft")->trigger();
  widget<QAction>("mnuViewSmall")->trigger();
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("LAYOUT", "TOOL_BAR", ""), "LEFT");
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("LAYOUT", "VIEW_STYLE", ""), "SMALL");
  EXPECT_FALSE(widget<QAction>("mnuAlignTop")->isChecked());
  EXPECT_TRUE(widget<QAction>("mnuViewSmall")->isChecked());
  EXPECT_EQ(window->toolBarArea(widget<QToolBar>("tbMain")), Qt::LeftToolBarArea);
}

TEST_F(MainWindowTest, DroppingAPackageMovesItBetweenPartnerListsOnly) {
  addStations({{"0001", "T"}});
  const fs::path in = home.file("DB/Polling/In/0001");
  const fs::path out = home.file("DB/Polling/Out/0001");
  const std::string name = "M-2009-08-15-0001.#ZV";
  writeFile(in / "Files" / name, "new");
  writeFile(in / "Updated" / name, "old");
  writeFile(in / "Updated" / "notes.txt", "not a package");
  fs::create_directories(out / "Files");
  fs::create_directories(out / "Sent");
  open();
  pickSummary("0001");
  auto* files = widget<QListWidget>("lbInFiles");
  auto* updated = widget<QListWidget>("lbUpdated");
  auto* sent = widget<QListWidget>("lbSent");
  ASSERT_EQ(files->count(), 1);
  ASSERT_EQ(updated->count(), 1);

  const auto drop = [&](QListWidget* from, QListWidget* to) {
    std::unique_ptr<QMimeData> data(from->model()->mimeData({from->model()->index(0, 0)}));
    const QPoint at = to->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(to->viewport(), &enter);
    QDropEvent dropped(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(to->viewport(), &dropped);
    return enter.isAccepted();
  };
  // Process In's FILES does not pair with Process Out's SENT.
  EXPECT_FALSE(drop(files, sent));
  EXPECT_EQ(readFile(in / "Files" / name), "new");
  EXPECT_TRUE(fs::is_empty(out / "Sent"));

  EXPECT_TRUE(drop(files, updated));
  EXPECT_FALSE(fs::exists(in / "Files" / name));
  EXPECT_EQ(readFile(in / "Updated" / name), "new");
  EXPECT_EQ(files->count(), 0);
  ASSERT_EQ(updated->count(), 1);
  EXPECT_EQ(updated->item(0)->text().toStdString(), name);

  // And back.
  EXPECT_TRUE(drop(updated, files));
  EXPECT_EQ(readFile(in / "Files" / name), "new");
  EXPECT_EQ(updated->count(), 0);
}

TEST_F(MainWindowTest, TheClockTicksAndTheWindowStaysWithoutATray) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  open();
  EXPECT_FALSE(button("btnHideProgram")->isEnabled());
  QTest::qWait(1300);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(widget<QLabel>("pnlClock")->text().size(), 19);
}

TEST_F(MainWindowTest, CustomerPointsAreNotClearedAtTheMainStore) {
  open();
  widget<QAction>("mnuClearCustomerPoints")->trigger();
  ASSERT_EQ(prompter.errors.size() + prompter.informations.size(), 1u);
  const std::string said = prompter.errors.empty() ? prompter.informations.front() : prompter.errors.front();
  EXPECT_EQ(said, "Main Store Customer Point table record can not be clear.");
}

// Without any display the desktop program says so and points at the commands, and the
// installation is left alone: a test's own attachments stay closed meanwhile.
TEST_F(MainWindowTest, WithoutADisplayTheDesktopProgramExitsWithAUsageCode) {
  const test::RunResult result =
      test::run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(POLLING_EXE) + " --home '" +
                home.path().string() + "'");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.output.find("--help"), std::string::npos) << result.output;
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  EXPECT_FALSE(fs::exists(home.file("ZORVAN_POS_POLLING_MODULE.lock")));
}

}  // namespace
}  // namespace polling::gui
