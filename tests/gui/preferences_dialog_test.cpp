// The Preferences dialog on real installations, driven as a person drives it, and opened
// from the main window's Option menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/start_up.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/main_window.hpp"
#include "gui/preferences_dialog.hpp"
#include "gui/screenshot.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/store_identities.hpp"

namespace polling::gui {
namespace {

namespace fs = std::filesystem;

using test::kInfoCenter;
using test::kMain;
using test::kRemote;

class PreferencesDialogTest : public test::InstallationTest {
 protected:
  // The installation's home directory is also the program directory handed to the dialog, so
  // default paths such as DB/Polling/ are built under it.
  std::string programDir() const { return home.path().string(); }

  // Opens the dialog on the installation's Polling.ini, as the Option menu does.
  std::unique_ptr<PreferencesDialog> open(const app::StoreIdentity& identity) {
    // The settings are read from Polling.ini again on every open, so a dialog sees what writeIni
    // or an earlier dialog put there; emplace destroys the Settings of the previous open and
    // builds the new one in the same place.
    settings_.emplace(settings::Settings::fileIn(programDir()));
    // The dialog gets the fixture's Settings by reference and the fixture's prompter, so questions
    // and errors raised while it runs end up in prompter.
    auto dialog = std::make_unique<PreferencesDialog>(*settings_, identity, programDir(), prompter);
    // An EXPECT rather than an ASSERT: if the dialog fails to become active, the failure is
    // recorded but the dialog is still returned to the test.
    EXPECT_TRUE(test::showActive(*dialog));
    return dialog;
  }

  // Types into the connection type box and leaves it with Tab.
  static void typeConnectionType(PreferencesDialog& dialog, const QString& text) {
    // Index 2 is the Connection page in the tab order checked by
    // ShowsItsPagesCaptionsAndTheStatesOfTheInstallation; the box has to be on the current page to
    // take focus and key events.
    dialog.pages->setCurrentIndex(2);
    dialog.cbConnectionType->setFocus(Qt::TabFocusReason);
    // Selecting everything and pressing Delete empties the editable box, so the typed text
    // replaces the old text instead of being added to it.
    dialog.cbConnectionType->lineEdit()->selectAll();
    QTest::keyClick(dialog.cbConnectionType->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(dialog.cbConnectionType->lineEdit(), text);
    // Tab moves focus out of the box. The filter checks after this call show that the typed text
    // has been turned into a connection type by then.
    QTest::keyClick(dialog.cbConnectionType, Qt::Key_Tab);
  }

  // Records the questions and errors the dialog raises; the missing-directory test changes its
  // answer field for each case.
  test::RecordingPrompter prompter{false};
  // Held in the fixture so the Settings given to the dialog lives at least as long as the test
  // body that uses the dialog.
  std::optional<settings::Settings> settings_;
};

TEST_F(PreferencesDialogTest, OpeningAtAnInformationCentreWritesTheSalesFlagsAndTheEmptyPollingPath) {
  // Polling.ini is removed and rebuilt with only the two flags set to 1, so the zeros checked
  // below must come from the opening itself.
  fs::remove(home.file("Polling.ini"));
  writeIni("Polling.ini", "SALES_TRANSACTION", "POS_SALES", "1");
  writeIni("Polling.ini", "SALES_TRANSACTION", "POS_TIME_ATTENDANCE", "1");
  auto dialog = open(kInfoCenter);
  // Each of the seven sales keys, including the two that were 1, must be 0 on disk right after
  // opening, before any button is pressed.
  const char* keys[] = {"POS_SALES", "POS_SALESDTL", "POS_PAYMENT", "POS_PAYSUMM", "POS_CLOSEINFO", "POS_TRANSVOID",
                        "POS_TIME_ATTENDANCE"};
  for (const char* key : keys) EXPECT_EQ(setting("SALES_TRANSACTION", key), "0") << key;
  // With no POLLING_PATH in the new file, the default is the program directory plus /DB/Polling/,
  // and it is both written and shown.
  EXPECT_EQ(setting("GENERAL", "POLLING_PATH"), programDir() + "/DB/Polling/");
  EXPECT_EQ(dialog->dePollingPath->text().toStdString(), programDir() + "/DB/Polling/");
  EXPECT_EQ(dialog->pages->currentIndex(), 0);
  // The seven boxes are cleared and disabled; the Process Out and Process In controls enabled.
  for (QCheckBox* box : {dialog->cbPosSales, dialog->cbPosSalesDtl, dialog->cbPosPayment, dialog->cbPosPaySumm,
                         dialog->cbPosCloseInfo, dialog->cbPosTransVoid, dialog->cbPosTimeAttendance}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
  }
  // At an information centre the Process Out control (supplier link) and the Process In control
  // (clear child) stay enabled while the sales boxes are disabled.
  EXPECT_TRUE(dialog->cbSupplierLink->isEnabled());
  EXPECT_TRUE(dialog->rgClearChild->isEnabled());
  // Cancel leaves what the opening wrote, and nothing more.
  const std::string opened = settingsFile();
  QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(settingsFile(), opened);
}

TEST_F(PreferencesDialogTest, ShowsItsPagesCaptionsAndTheStatesOfTheInstallation) {
  // Each of these stored values must be shown by its control: the password as typed, PCANY as "PC
  // Anywhere", and CLEAR_CHILD y as the Yes radio button.
  writeIni("Polling.ini", "FTP", "PASSWORD", "Plover-77");
  writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "PCANY");
  writeIni("Polling.ini", "GENERAL", "CLEAR_CHILD", "y");
  // Each case gives one store identity and which control groups must be enabled for it.
  const struct {
    const char* what;
    app::StoreIdentity identity;
    bool processOut, sales, processIn;
  } cases[] = {{"main store", kMain, true, true, false}, {"remote store", kRemote, false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dialog = open(c.identity);
    EXPECT_EQ(dialog->windowTitle(), "Preferences");
    QStringList tabs;
    for (int i = 0; i < dialog->pages->count(); ++i) tabs << dialog->pages->tabText(i);
    // The captions are compared exactly, including their padding spaces.
    EXPECT_EQ(tabs, (QStringList{"   General    ", " Confirmation ", " Connection ", "Process In", "Process Out",
                                 "FTP Setup"}));
    // In Qt button text, "&&" shows a single ampersand, because one "&" marks a keyboard mnemonic.
    EXPECT_EQ(dialog->cbConfirmDeleteSuppStkCust->text(), "Delete Supplier, Stock && Customer When Description =");
    EXPECT_EQ(dialog->cbAllowToChange->currentText(), "No");
    EXPECT_EQ(dialog->seDeleteFromDay->value(), 999);
    EXPECT_EQ(dialog->seDeleteFromDay->maximum(), 999);
    EXPECT_EQ(dialog->sePollingLogFileSize->maximum(), 1024);
    EXPECT_EQ(dialog->edTextDeleteSuppStkCust->text(), "#");
    EXPECT_EQ(dialog->cbConnectionType->currentText(), "PC Anywhere");
    // The stored PCANY also selects the CHF filter that the file picker uses.
    EXPECT_EQ(dialog->connectionFileFilter(), "CHF Files (*.chf)|*.chf");
    EXPECT_TRUE(dialog->rbClearChildYes->isChecked());
    EXPECT_TRUE(dialog->rbClearDataFirstNo->isChecked());
    EXPECT_EQ(dialog->edPassword->text(), "Plover-77");
    EXPECT_EQ(dialog->edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->edUserName->text(), "administrator");
    // These controls exist on the form but are hidden for both store kinds.
    for (QWidget* hidden : std::initializer_list<QWidget*>{dialog->cbConfirmProcessOut, dialog->cbConfirmProcessIn,
                                                           dialog->cbConfirmExchange, dialog->seDeleteToDay,
                                                           dialog->cbAllPriceLevel})
      EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(dialog->cbSupplierLink->isEnabled(), c.processOut);
    EXPECT_EQ(dialog->cbAllPriceLevel->isEnabled(), c.processOut);
    EXPECT_EQ(dialog->cbPosSales->isEnabled(), c.sales);
    EXPECT_EQ(dialog->rgClearDataFirst->isEnabled(), c.processIn);
    EXPECT_EQ(dialog->rgClearChild->isEnabled(), c.processIn);
    // Screenshots are taken only for the main store; index 5 is the FTP Setup page.
    if (c.identity.isMainStore()) {
      test::saveScreenshot(*dialog, "preferences_dialog.png");
      dialog->pages->setCurrentIndex(5);
      test::saveScreenshot(*dialog, "preferences_dialog_ftp.png");
    }
  }
}

TEST_F(PreferencesDialogTest, TheConnectionTypeChosenOrTypedMapsToItsStoredValue) {
  const struct {
    const char* typed;  // nullptr: the item picked from the list
    int item;
    const char* stored;
    const char* filter;
  } cases[] = {
      {nullptr, 2, "FTP", "All files (*.*)|*.*"},
      {nullptr, 0, "PCANY", "CHF files (*.chf)|*.chf"},
      {nullptr, 1, "VORIVI", "EXE files (*.exe)|*.exe"},
      {"ftp", -1, "", "All files (*.*)|*.*"},
      {"fTp SeRvEr", -1, "FTP", "All files (*.*)|*.*"},
      {"pc anywhere", -1, "PCANY", "CHF files (*.chf)|*.chf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : std::to_string(c.item));
    // CONNECTION_TYPE is emptied before each open, so every case starts with no type and the "All
    // Files" filter checked next.
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "");
    auto dialog = open(kMain);
    EXPECT_EQ(dialog->connectionFileFilter(), "All Files (*.*)|*.*");
    if (c.typed) {
      typeConnectionType(*dialog, c.typed);
    } else {
      dialog->pages->setCurrentIndex(2);
      dialog->cbConnectionType->setFocus(Qt::TabFocusReason);
      // Only the index is set here; the Tab after it makes focus leave the box, as typing does in
      // the other branch.
      dialog->cbConnectionType->setCurrentIndex(c.item);
      QTest::keyClick(dialog->cbConnectionType, Qt::Key_Tab);
    }
    EXPECT_EQ(dialog->connectionFileFilter(), c.filter);
    bool pollingEnabled = false;
    // The applied signal reports whether polling ends up enabled. It is connected before OK
    // because the value is emitted while OK is handled.
    QObject::connect(dialog.get(), &PreferencesDialog::applied, [&](bool enabled) { pollingEnabled = enabled; });
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(setting("CONNECTION", "CONNECTION_TYPE"), c.stored);
    // At a main store "Polling" goes with the web server and FTP.
    EXPECT_EQ(pollingEnabled, std::string(c.stored) == "FTP" || std::string(c.stored) == "VORIVI");
  }
}

TEST_F(PreferencesDialogTest, AMissingDirectoryAsksAndIsSavedOnNoOrCreatedOnYes) {
  const struct {
    const char* what;
    bool answer;
  } cases[] = {{"No: saved although missing", false}, {"Yes: created", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses its own path under home, so the directory made in the Yes case cannot satisfy
    // the No case. The parent Missing* directory is missing too, so creating the path takes more
    // than one level.
    const std::string path = home.file(std::string("Missing") + (c.answer ? "Yes" : "No") + "/Polling/");
    prompter.answer = c.answer;
    // Cleared so that the size check below counts only the question asked in this case.
    prompter.questions.clear();
    auto dialog = open(kMain);
    dialog->dePollingPath->setFocus(Qt::TabFocusReason);
    dialog->dePollingPath->selectAll();
    // Typing over the selected text replaces the current path with the new one.
    QTest::keyClicks(dialog->dePollingPath, QString::fromStdString(path));
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    // Apply keeps the dialog open even after the question, unlike OK.
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0], "Directory Not Found !\nAre you sure to create new directory ?");
    // Answering No leaves the directory missing, and yet the path is saved in both cases.
    EXPECT_EQ(fs::is_directory(path), c.answer);
    EXPECT_EQ(setting("GENERAL", "POLLING_PATH"), path);
  }
  // Yes, but the directory cannot be made: the error, and nothing written.
  std::ofstream(home.file("plain")) << "x";
  prompter.answer = true;
  auto dialog = open(kMain);
  const std::string before = settingsFile();
  dialog->dePollingPath->setText(QString::fromStdString(home.file("plain/Polling")));
  // A second change is ticked, so an unchanged file shows that this change was dropped as well as
  // the path.
  dialog->cbConfirmRemove->setChecked(true);
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  // Exactly one error, naming the full path that could not be created.
  EXPECT_EQ(prompter.errors, std::vector<std::string>{"Cannot create " + home.file("plain/Polling")});
  EXPECT_EQ(settingsFile(), before);
  // The dialog is expected to close after OK even though nothing was written.
  EXPECT_FALSE(dialog->isVisible());
}

// A line break in a text box would start sections and keys of its own in Polling.ini
// (a server of someone else's, plain packages accepted): Apply refuses it, names the key,
// and writes nothing.
TEST_F(PreferencesDialogTest, ALineBreakInATextBoxIsRefusedAndNothingIsWritten) {
  // Each case pairs the key as the error must name it with a pointer to the dialog member that
  // holds its text box, so one loop can drive all four boxes.
  struct Case {
    const char* key;
    QLineEdit* PreferencesDialog::*box;
  };
  const Case cases[] = {
      {"[FTP] SERVER_HOSTNAME", &PreferencesDialog::edServerHostname},
      {"[FTP] USER_NAME", &PreferencesDialog::edUserName},
      {"[FTP] PASSWORD", &PreferencesDialog::edPassword},
      {"[GENERAL] PACKAGE_KEY", &PreferencesDialog::edPackageKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared on each pass so that the size check counts only this case's error.
    prompter.errors.clear();
    auto dialog = open(kMain);
    const std::string before = settingsFile();
    ((*dialog).*c.box)->setText("x\r\n[FTP]\nSERVER_HOSTNAME=evil.example:21\n[GENERAL]\nACCEPT_PLAIN_PACKAGES=1");
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    ASSERT_EQ(prompter.errors.size(), 1u);
    // The error must name the key in "[SECTION] KEY" form and mention the line break.
    EXPECT_NE(prompter.errors[0].find(c.key), std::string::npos) << prompter.errors[0];
    EXPECT_NE(prompter.errors[0].find("line break"), std::string::npos) << prompter.errors[0];
    // The file stays byte for byte the same, so none of the dialog's other fields were written
    // either.
    EXPECT_EQ(settingsFile(), before);
  }
}

// The CA file is checked as `preferences set` checks it: one that is not there is
// refused by Apply with what to do, and nothing is written.
TEST_F(PreferencesDialogTest, ACaFileThatIsNotThereIsRefused) {
  auto dialog = open(kMain);
  const std::string before = settingsFile();
  // The Keys directory and the file are never created, so this absolute path under home does not
  // exist.
  const std::string missing = home.file("Keys/chain-ca.pem");
  dialog->edTlsCaFile->setText(QString::fromStdString(missing));
  QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
  // The whole message is compared, including the advice and the note that an empty value selects
  // the system's CAs.
  EXPECT_EQ(prompter.errors,
            std::vector<std::string>{"[FTP] TLS_CA_FILE: " + missing +
                                     " does not exist: copy the certificate (PEM) of the CA that signed the FTP "
                                     "server's certificate there, or give the file that holds it ('' uses the "
                                     "system's CAs)"});
  EXPECT_EQ(settingsFile(), before);
}

TEST_F(PreferencesDialogTest, CancelWritesNothingAndOkWritesWhatWasSet) {
  auto dialog = open(kMain);
  // The snapshot is taken after the opening's writes, so Cancel is judged against that state.
  const std::string opened = settingsFile();
  dialog->pages->setCurrentIndex(5);
  dialog->edServerHostname->setFocus(Qt::TabFocusReason);
  dialog->edServerHostname->selectAll();
  QTest::keyClicks(dialog->edServerHostname, "ftp.example.com");
  // The click toggles the passive box; in the second open it ends up stored as "1".
  QTest::mouseClick(dialog->cbUsedPassive, Qt::LeftButton);
  dialog->cbAllowToChange->setCurrentIndex(0);
  // Cancel after three changes: none of them may reach the file.
  QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  EXPECT_EQ(settingsFile(), opened);

  // The file is still as opened, so the second dialog starts from the same state as the first.
  dialog = open(kMain);
  dialog->edServerHostname->setText("ftp.example.com");
  QTest::mouseClick(dialog->cbUsedPassive, Qt::LeftButton);
  // Item 0 of this box is expected to be stored as CHANGED_DAYS_TF "0".
  dialog->cbAllowToChange->setCurrentIndex(0);
  // A bounded spinner brings a value into range when it is left.
  dialog->pages->setCurrentIndex(0);
  dialog->sePollingLogFileSize->setFocus(Qt::TabFocusReason);
  dialog->sePollingLogFileSize->selectAll();
  // 2000 is above the spinner's maximum of 1024. Leaving with Tab clamps it, so 1024 is stored.
  QTest::keyClicks(dialog->sePollingLogFileSize, "2000");
  QTest::keyClick(dialog->sePollingLogFileSize, Qt::Key_Tab);
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_EQ(setting("FTP", "SERVER_HOSTNAME"), "ftp.example.com");
  EXPECT_EQ(setting("FTP", "USED_PASSIVE"), "1");
  EXPECT_EQ(setting("GENERAL", "CHANGED_DAYS_TF"), "0");
  EXPECT_EQ(setting("GENERAL", "POLLINGLOG_FILESIZE"), "1024");
  // A key the test did not touch is still expected in the file after OK, with the value
  // 1234567890.
  EXPECT_EQ(setting("FTP", "PASSWORD"), "1234567890");
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(PreferencesDialogTest, OkAndApplyKeepEveryKeyTheyDoNotShowAndTheEncryptionSettings) {
  // Keys of other dialogs, of the window, of later versions, and the encryption settings,
  // each as a store may hold it.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } kept[] = {
      {"FTP", "USE_TLS", "2"},
      {"FTP", "TLS_VERIFY", "0"},
      {"FTP", "TLS_CA_FILE", "/etc/polling/chain-ca.pem"},
      {"FTP", "TLS_MAX_VERSION", "1.2"},
      {"GENERAL", "PACKAGE_KEY", "Plover tan 42"},
      {"LAYOUT", "TOOL_BAR", "LEFT"},
      {"LAYOUT", "VIEW_STYLE", "LIST"},
      {"HISTORY", "LAST_PROCESS_OUT", "11/12/2026"},
      {"HISTORY", "LAST_PROCESS_IN", "10/12/2026"},
      {"SCHEDULE", "AUTO", "T"},
      {"SCHEDULE", "PROCESS_OUT_TF", "T"},
      {"SCHEDULE", "PROCESS_OUT_TIME", "22:00"},
      {"SCHEDULE", "CONTINUE_IN", ""},
      {"SCHEDULE", "SEQUENCE_FTP_UPLOAD", "3"},
      {"GENERAL", "SITE_NOTE", "back office"},
      {"ELSEWHERE", "ANY_KEY", "any value"},
  };
  // The two buttons are reached through member pointers, so OK and Apply go through the same
  // checks.
  const struct {
    const char* button;
    QPushButton* PreferencesDialog::*member;
  } buttons[] = {{"OK", &PreferencesDialog::btnOK}, {"Apply", &PreferencesDialog::btnApply}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    fresh();
    // The kept keys are written after fresh(), so they are in the file for each button's run.
    for (const auto& k : kept) writeIni("Polling.ini", k.section, k.key, k.value);
    auto dialog = open(kMain);
    // One shown setting is changed so the click has something to write. CONFIRM_REMOVE "Y" proves
    // the write happened while the kept keys stayed.
    dialog->cbConfirmRemove->setChecked(true);
    // ->* applies the member pointer to the dialog to get the button to click.
    QTest::mouseClick(dialog.get()->*b.member, Qt::LeftButton);
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_EQ(setting("CONFIRMATION", "CONFIRM_REMOVE"), "Y");
    // Each kept key must come back exactly, including the empty CONTINUE_IN and values the dialog
    // has no control for, such as TLS_MAX_VERSION.
    for (const auto& k : kept) EXPECT_EQ(setting(k.section, k.key), k.value) << "[" << k.section << "] " << k.key;
  }
}

TEST_F(PreferencesDialogTest, TheEncryptionControlsShowAndWriteTheirKeys) {
  writeIni("Polling.ini", "FTP", "USE_TLS", "1");
  writeIni("Polling.ini", "GENERAL", "PACKAGE_KEY", "Plover tan 42");
  auto dialog = open(kMain);
  // A stored USE_TLS of 1 selects item 1 of the box.
  EXPECT_EQ(dialog->cbUseTls->currentText(), "When the server offers it");
  EXPECT_TRUE(dialog->cbTlsVerify->isChecked());
  EXPECT_EQ(dialog->edTlsCaFile->text(), "");
  EXPECT_EQ(dialog->edPackageKey->text(), "Plover tan 42");
  // The key is masked until "Show" is ticked, and masked again after.
  EXPECT_EQ(dialog->edPackageKey->echoMode(), QLineEdit::Password);
  // Each click toggles the box, and the echo mode follows it.
  QTest::mouseClick(dialog->cbShowPackageKey, Qt::LeftButton);
  EXPECT_EQ(dialog->edPackageKey->echoMode(), QLineEdit::Normal);
  QTest::mouseClick(dialog->cbShowPackageKey, Qt::LeftButton);
  EXPECT_EQ(dialog->edPackageKey->echoMode(), QLineEdit::Password);
  // The item order makes an item's index equal to its stored value (0 Off, 1 when offered, 2
  // Required); the cases below rely on this.
  EXPECT_EQ(QStringList({dialog->cbUseTls->itemText(0), dialog->cbUseTls->itemText(1), dialog->cbUseTls->itemText(2)}),
            (QStringList{"Off", "When the server offers it", "Required"}));

  const std::string caFile = home.file("chain-ca.pem");
  // The CA file is created, with a header line, so the existence check that refused a missing file
  // lets this one through.
  std::ofstream(caFile) << "-----BEGIN CERTIFICATE-----\n";
  const struct {
    int useTls;
    bool verify;
    std::string caFile;
    const char* packageKey;
  } cases[] = {{2, false, caFile, "k'ey; with = signs"}, {0, true, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.useTls);
    dialog = open(kMain);
    dialog->pages->setCurrentIndex(5);
    dialog->cbUseTls->setCurrentIndex(c.useTls);
    dialog->cbTlsVerify->setChecked(c.verify);
    dialog->edTlsCaFile->setText(QString::fromStdString(c.caFile));
    // The package key is on the General page, index 0.
    dialog->pages->setCurrentIndex(0);
    dialog->edPackageKey->setFocus(Qt::TabFocusReason);
    dialog->edPackageKey->selectAll();
    // Delete clears the old key while it is selected; in the second case nothing is typed after
    // it, so the key stays empty.
    QTest::keyClick(dialog->edPackageKey, Qt::Key_Delete);
    QTest::keyClicks(dialog->edPackageKey, c.packageKey);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    // USE_TLS is stored as the decimal index, and TLS_VERIFY as "1" or "0".
    EXPECT_EQ(setting("FTP", "USE_TLS"), std::to_string(c.useTls));
    EXPECT_EQ(setting("FTP", "TLS_VERIFY"), c.verify ? "1" : "0");
    EXPECT_EQ(setting("FTP", "TLS_CA_FILE"), c.caFile);
    EXPECT_EQ(setting("GENERAL", "PACKAGE_KEY"), c.packageKey);
    // Opened again, the dialog shows what it wrote.
    dialog = open(kMain);
    EXPECT_EQ(dialog->cbUseTls->currentIndex(), c.useTls);
    EXPECT_EQ(dialog->cbTlsVerify->isChecked(), c.verify);
    EXPECT_EQ(dialog->edTlsCaFile->text().toStdString(), c.caFile);
    EXPECT_EQ(dialog->edPackageKey->text().toStdString(), c.packageKey);
  }
  // A USE_TLS the box has no item for shows none and stays as it is.
  writeIni("Polling.ini", "FTP", "USE_TLS", "7");
  dialog = open(kMain);
  EXPECT_EQ(dialog->cbUseTls->currentIndex(), -1);
  QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
  EXPECT_EQ(setting("FTP", "USE_TLS"), "7");
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(PreferencesDialogTest, TheOptionMenuOpensItAndApplySetsTheStatusBarAndPolling) {
  // The window and its core share their own prompter; the dialog opened from the menu gets no
  // fixture prompter, so errors are checked on this one.
  test::RecordingPrompter windowPrompter;
  app::MainCore core(windowPrompter);
  MainWindow window(core, windowPrompter);
  window.show();
  auto* polling = window.findChild<QToolButton*>("btnPolling");
  ASSERT_NE(polling, nullptr);
  // The Polling tool button starts disabled before the dialog is used.
  EXPECT_FALSE(polling->isEnabled());
  const std::string elsewhere = home.file("Elsewhere");
  // The target directory exists, so OK raises no question about creating it.
  fs::create_directories(elsewhere);
  std::string opened;
  auto* item = window.findChild<QAction*>("mnuPreferences");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  // inModalDialog runs the first callback, which opens the dialog through the menu action, and
  // drives the dialog that comes up with the second callback.
  test::inModalDialog<PreferencesDialog>([&] { item->trigger(); }, [&](PreferencesDialog& dialog) {
    opened = dialog.windowTitle().toStdString();
    // Item 2 maps to FTP, which the connection-type test shows enables polling at a main store.
    dialog.cbConnectionType->setCurrentIndex(2);
    dialog.dePollingPath->setText(QString::fromStdString(elsewhere));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(opened, "Preferences");
  // The status bar label shows the new path after its "Polling Path : " prefix.
  EXPECT_EQ(window.findChild<QLabel*>("pnlPath")->text().toStdString(), "Polling Path : " + elsewhere);
  EXPECT_TRUE(polling->isEnabled());
  EXPECT_TRUE(windowPrompter.errors.empty());
}

}  // namespace
}  // namespace polling::gui
