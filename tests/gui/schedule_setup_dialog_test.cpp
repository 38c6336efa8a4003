// The Schedule Setup dialog over a real Polling.ini, filled in as a person fills it in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "gui/dialog_test_support.hpp"
#include "gui/schedule_setup_dialog.hpp"
#include "gui/screenshot.hpp"
#include "platform/ini_file.hpp"
#include "support/recording_prompter.hpp"
#include "support/temp_dir.hpp"

namespace polling::gui {
namespace {

using scheduler::Job;

// Each test gets a new temporary home holding Polling.ini, a Settings over that file and a
// prompter that records its messages; every dialog under test is built on that settings and
// prompter.
class ScheduleSetupDialogTest : public ::testing::Test {
 protected:
  // Reads a [SCHEDULE] key straight from the file through IniFile, not through the Settings the
  // dialog writes with, so a check sees what really reached the file; "<absent>" marks a key that
  // was never written.
  std::string ini(const std::string& key) { return IniFile(file).readString("SCHEDULE", key, "<absent>"); }
  // Writes a [SCHEDULE] key through Settings before a dialog is built, so the dialog reads it when
  // it opens; the empty third field is the key's default.
  void setIni(const char* key, const std::string& value) { settings.write({"SCHEDULE", key, ""}, value); }

  // Types into a box from its start, as into a fresh control.
  static void typeInto(QLineEdit& box, const QString& text) {
    // Focus, select-all and Backspace clear whatever the box held, and home(false) puts the cursor
    // at position 0 without selecting, so the keystrokes land from the first position even in the
    // masked time box.
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    box.home(false);
    QTest::keyClicks(&box, text);
  }

  // Lets a line edit's text be compared with std::string literals and printed by gtest.
  static std::string text(const QLineEdit* box) { return box->text().toStdString(); }

  // The TempDir is declared first because members are built in declaration order: file names a
  // path inside it, and settings opens that file.
  test::TempDir home;
  std::string file = home.file("Polling.ini");
  settings::Settings settings{file};
  test::RecordingPrompter prompter;
};

// On a Polling.ini with nothing in it, each of the four job tabs shows its own default sequence, 1
// to 4, unticked, at "00:00", with the minutes box disabled.
TEST_F(ScheduleSetupDialogTest, FreshSettingsShowEveryJobOffAtMidnightInItsOwnPlace) {
  ScheduleSetupDialog dialog(settings, prompter);
  ASSERT_TRUE(test::showActive(dialog));
  EXPECT_EQ(dialog.windowTitle(), "Schedule Setup");
  QStringList tabs;
  for (int i = 0; i < dialog.pages->count(); ++i) tabs << dialog.pages->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"General", "Process In", "Process Out", "FTP Upload", "FTP Download"}));
  EXPECT_EQ(dialog.pages->currentIndex(), 0);
  // The General tab's controls are kept hidden.
  EXPECT_FALSE(dialog.cbProcessInOut->isVisible());
  // Hidden controls still carry values: the combo shows "Process In, Out" even though nobody can
  // see it.
  EXPECT_FALSE(dialog.cbMinimizeScreen->isVisible());
  EXPECT_EQ(dialog.cbProcessInOut->currentText(), "Process In, Out");
  EXPECT_EQ(dialog.okButton->text(), "OK");
  EXPECT_EQ(dialog.cancelButton->text(), "Cancel");

  const char* captions[] = {"Process In", "Process Out", "FTP Upload", "FTP Download"};
  const char* sequences[] = {"1", "2", "3", "4"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(captions[i]);
    // jobs is indexed in Job order, the same order as the tabs after General, which is why page
    // index is job index + 1 elsewhere.
    const ScheduleSetupDialog::JobTab& tab = dialog.jobs[i];
    EXPECT_EQ(tab.enabled->text(), captions[i]);
    EXPECT_FALSE(tab.enabled->isChecked());
    EXPECT_EQ(tab.recurrence->currentText(), "Every Day");
    EXPECT_EQ(tab.recurrence->count(), 1);
    // The recurrence box holds the single entry "Every Day" and is disabled, so it cannot be
    // changed.
    EXPECT_FALSE(tab.recurrence->isEnabled());
    EXPECT_EQ(tab.time->displayText(), "00:00");
    EXPECT_EQ(tab.continueAtEvery->text(), "Continue at every");
    EXPECT_FALSE(tab.continueAtEvery->isChecked());
    EXPECT_EQ(text(tab.minutes), "0");
    EXPECT_FALSE(tab.minutes->isEnabled());
    EXPECT_EQ(text(tab.sequence), sequences[i]);
    QStringList labels;
    // The labels under a tab's page are its captions, compared as a whole list; the Process Out
    // tab, i == 1, is the one whose interval caption ends in a blank.
    for (const QLabel* label : tab.enabled->parentWidget()->findChildren<QLabel*>()) labels << label->text();
    const QString interval = i == 1 ? "Run at Specific Time Interval : (24 hours) "
                                    : "Run at Specific Time Interval : (24 hours)";
    EXPECT_EQ(labels, (QStringList{interval, "min", "Schedule Sequence"}));
  }
  // Index 2 is the Process Out page, so the saved picture shows a job tab rather than General.
  dialog.pages->setCurrentIndex(2);
  test::saveScreenshot(dialog, "schedule_setup_dialog.png");
  // Cancel writes nothing.
  QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
  // Both keys are still absent, so neither opening the dialog nor Cancel wrote to the file.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ini("PROCESS_IN_TF"), "<absent>");
  EXPECT_EQ(ini("SEQUENCE_OUT"), "<absent>");
}

// Fills each tab by mouse and keyboard, saves with OK, checks every key in the file, then reopens
// the dialog on the same file to see the values come back.
TEST_F(ScheduleSetupDialogTest, OkSavesEveryKeyAndTheNextOpeningShowsThem) {
  struct Entry {
    Job job;
    bool enabled;
    const char* typedTime;   // typed into the time box
    const char* savedTime;   // as written
    const char* sequence;
    const char* minutes;     // typed after ticking "Continue at every"; nullptr: left unticked
    const char* savedMinutes;
  };
  // Each row checks an input rule: "0830" fills the "__:__" mask as "08:30"; "15x" drops the
  // letter; "abc" is saved as typed, so the sequence box takes any text; "12345" is cut to "1234";
  // an unticked "Continue at every" saves "0".
  const Entry entries[] = {
      {Job::ProcessIn, true, "0830", "08:30", "2", "60", "60"},
      {Job::ProcessOut, true, "2315", "23:15", "1", "15x", "15"},
      {Job::FtpUpload, false, "0700", "07:00", "abc", nullptr, "0"},
      {Job::FtpDownload, true, "1205", "12:05", "4", "12345", "1234"},
  };
  {
    // The inner block ends the dialog's life before the file is read back.
    ScheduleSetupDialog dialog(settings, prompter);
    ASSERT_TRUE(test::showActive(dialog));
    for (const Entry& e : entries) {
      ScheduleSetupDialog::JobTab& tab = dialog.jobs[static_cast<size_t>(e.job)];
      dialog.pages->setCurrentIndex(static_cast<int>(e.job) + 1);
      // A fresh file leaves every job unticked, so one click ticks it; FtpUpload gets no click and
      // is saved as "F".
      if (e.enabled) QTest::mouseClick(tab.enabled, Qt::LeftButton);
      typeInto(*tab.time, e.typedTime);
      typeInto(*tab.sequence, e.sequence);
      // The minutes box starts disabled, so "Continue at every" is ticked before typing; the
      // assertion confirms the tick opened the box.
      if (e.minutes) {
        QTest::mouseClick(tab.continueAtEvery, Qt::LeftButton);
        EXPECT_TRUE(tab.minutes->isEnabled());
        // Only digits get in, at most four.
        typeInto(*tab.minutes, e.minutes);
      }
    }
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // The hidden General values are written by OK too; from a fresh file they come out as "1" for
  // the shown "Process In, Out" and "F" for the unticked minimize box.
  EXPECT_EQ(ini("PROCESS_INOUT"), "1");
  EXPECT_EQ(ini("MINIMIZE_SCREEN"), "F");
  const char* flags[] = {"PROCESS_IN_TF", "PROCESS_OUT_TF", "FTP_UPLOAD_TF", "FTP_DOWNLOAD_TF"};
  // The two FTP jobs' time keys carry no _TIME suffix, unlike the Process In and Out keys.
  const char* times[] = {"PROCESS_IN_TIME", "PROCESS_OUT_TIME", "FTP_UPLOAD", "FTP_DOWNLOAD"};
  const char* sequences[] = {"SEQUENCE_IN", "SEQUENCE_OUT", "SEQUENCE_FTP_UPLOAD", "SEQUENCE_FTP_DOWNLOAD"};
  const char* repeats[] = {"CONTINUE_IN", "CONTINUE_OUT", "CONTINUE_UPLOAD", "CONTINUE_DOWNLOAD"};
  for (const Entry& e : entries) {
    const size_t i = static_cast<size_t>(e.job);
    SCOPED_TRACE(flags[i]);
    EXPECT_EQ(ini(flags[i]), e.enabled ? "T" : "F");
    EXPECT_EQ(ini(times[i]), e.savedTime);
    EXPECT_EQ(ini(sequences[i]), e.sequence);
    EXPECT_EQ(ini(repeats[i]), e.savedMinutes);
  }

  // The hidden General values are kept as they were read.
  setIni("PROCESS_INOUT", "0");
  // The General keys are changed behind the dialog and a new one is opened: it shows the changed
  // values, and its OK writes them back as read.
  setIni("MINIMIZE_SCREEN", "T");
  ScheduleSetupDialog reopened(settings, prompter);
  EXPECT_EQ(reopened.cbProcessInOut->currentText(), "Process Out, In");
  EXPECT_TRUE(reopened.cbMinimizeScreen->isChecked());
  for (const Entry& e : entries) {
    const ScheduleSetupDialog::JobTab& tab = reopened.jobs[static_cast<size_t>(e.job)];
    SCOPED_TRACE(flags[static_cast<size_t>(e.job)]);
    EXPECT_EQ(tab.enabled->isChecked(), e.enabled);
    EXPECT_EQ(tab.time->displayText().toStdString(), e.savedTime);
    EXPECT_EQ(text(tab.sequence), e.sequence);
    EXPECT_EQ(text(tab.minutes), e.savedMinutes);
    // The tick is rebuilt from the stored minutes: only the jobs that were given minutes come back
    // ticked with the box enabled, and a stored "0" leaves the box unticked and disabled.
    EXPECT_EQ(tab.continueAtEvery->isChecked(), e.minutes != nullptr);
    EXPECT_EQ(tab.minutes->isEnabled(), e.minutes != nullptr);
  }
  QTest::mouseClick(reopened.okButton, Qt::LeftButton);
  EXPECT_EQ(ini("PROCESS_INOUT"), "0");
  EXPECT_EQ(ini("MINIMIZE_SCREEN"), "T");
}

// Stored minutes other than zero open ticked; unticking resets the box to "0" and disables it, and
// ticking again keeps that "0", not the earlier 45; an emptied box is written empty, not as "0".
TEST_F(ScheduleSetupDialogTest, UntickingContinueWritesZeroAndEmptyMinutesAreWrittenEmpty) {
  setIni("CONTINUE_IN", "45");
  setIni("CONTINUE_OUT", "30");
  ScheduleSetupDialog dialog(settings, prompter);
  ASSERT_TRUE(test::showActive(dialog));
  ScheduleSetupDialog::JobTab& in = dialog.jobs[static_cast<size_t>(Job::ProcessIn)];
  ScheduleSetupDialog::JobTab& out = dialog.jobs[static_cast<size_t>(Job::ProcessOut)];
  EXPECT_TRUE(in.continueAtEvery->isChecked());
  EXPECT_EQ(text(in.minutes), "45");
  // Index 1 is the Process In page; the page holding a control is made current before the control
  // is clicked or typed into.
  dialog.pages->setCurrentIndex(1);
  QTest::mouseClick(in.continueAtEvery, Qt::LeftButton);
  EXPECT_EQ(text(in.minutes), "0");
  EXPECT_FALSE(in.minutes->isEnabled());
  // Ticked again, the box is open with its "0".
  QTest::mouseClick(in.continueAtEvery, Qt::LeftButton);
  EXPECT_TRUE(in.minutes->isEnabled());
  EXPECT_EQ(text(in.minutes), "0");
  dialog.pages->setCurrentIndex(2);
  // Process Out's tick stays on from its stored 30 while its box is emptied; OK writes the empty
  // text as it is.
  typeInto(*out.minutes, "");
  QTest::mouseClick(dialog.okButton, Qt::LeftButton);
  EXPECT_EQ(ini("CONTINUE_IN"), "0");
  EXPECT_EQ(ini("CONTINUE_OUT"), "");
}

// Times are kept as five-character text with a blank where a digit is missing; the box shows each
// blank as an underscore, and an empty stored time comes back as two blanks, a colon and two
// blanks.
TEST_F(ScheduleSetupDialogTest, TimesKeepTheirBlanks) {
  struct Case {
    const char* stored;   // in Polling.ini before the opening
    const char* shown;    // in the time box
    const char* written;  // by OK
  };
  const Case cases[] = {
      {"07:45", "07:45", "07:45"},
      {" 8:30", "_8:30", " 8:30"},  // a one-digit hour keeps its blank in front
      {"", "__:__", "  :  "},
  };
  // Each case stores the time, opens a new dialog on it and saves it unchanged with OK, then looks
  // for the exact line in the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    setIni("FTP_UPLOAD", c.stored);
    ScheduleSetupDialog dialog(settings, prompter);
    QLineEdit& time = *dialog.jobs[static_cast<size_t>(Job::FtpUpload)].time;
    EXPECT_EQ(time.displayText().toStdString(), c.shown);
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    // As the line stands in the file: reading it back trims the blanks, as a profile does.
    EXPECT_NE(test::readFile(file).find(std::string("FTP_UPLOAD=") + c.written + "\n"), std::string::npos)
        << test::readFile(file);
  }
  // An hour typed as one digit and left: the blank goes in front of it.
  ScheduleSetupDialog dialog(settings, prompter);
  // A shown, active dialog is needed here because this part types into the box, unlike the loop
  // above.
  ASSERT_TRUE(test::showActive(dialog));
  QLineEdit& time = *dialog.jobs[static_cast<size_t>(Job::FtpUpload)].time;
  dialog.pages->setCurrentIndex(3);
  // After "9" the hour holds one digit; the cursor is moved to position 3, past the colon, and
  // "05" fills the minutes; shownTime gives the text as it is written, with the hour behind a
  // blank.
  typeInto(time, "9");
  time.setCursorPosition(3);
  QTest::keyClicks(&time, "05");
  EXPECT_EQ(ScheduleSetupDialog::shownTime(time), " 9:05");
}

// Stored minutes that are words or empty still let the dialog open, unticked; ticking the box and
// entering 15 makes OK write a number the key can hold.
TEST_F(ScheduleSetupDialogTest, MinutesThatAreNotANumberStillOpenTheDialog) {
  const char* stored[] = {"ten", ""};
  for (const char* minutes : stored) {
    SCOPED_TRACE(minutes);
    setIni("CONTINUE_DOWNLOAD", minutes);
    ScheduleSetupDialog dialog(settings, prompter);
    const auto& tab = dialog.jobs[static_cast<size_t>(Job::FtpDownload)];
    EXPECT_FALSE(tab.continueAtEvery->isChecked());
    // Ticking and typing minutes mends the key.
    tab.continueAtEvery->click();
    // settings.read reads through the same Settings the dialog wrote with.
    tab.minutes->setText("15");
    dialog.okButton->click();
    EXPECT_EQ(settings.read(settings::kContinueDownload), "15");
  }
}

// A line break pasted into a box would start sections and keys of its own in Polling.ini:
// OK refuses it, names the key, writes nothing and keeps the dialog open.
TEST_F(ScheduleSetupDialogTest, ALineBreakInABoxIsRefusedAndNothingIsWritten) {
  // A key is written first so the file exists with content; after OK its bytes are compared with
  // this copy.
  setIni("SEQUENCE_IN", "1");
  const std::string before = test::readFile(file);
  ScheduleSetupDialog dialog(settings, prompter);
  ASSERT_TRUE(test::showActive(dialog));
  dialog.jobs[static_cast<size_t>(Job::ProcessIn)].enabled->click();
  // setText puts the line breaks into the box directly.
  dialog.jobs[static_cast<size_t>(Job::ProcessIn)].sequence->setText("1\n[FTP]\nSERVER_HOSTNAME=evil.example:21");
  QTest::mouseClick(dialog.okButton, Qt::LeftButton);
  // Exactly one error is recorded, naming the section, the key and the reason, and the dialog
  // stays shown with no accepted result.
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_NE(prompter.errors[0].find("[SCHEDULE] SEQUENCE_IN"), std::string::npos) << prompter.errors[0];
  EXPECT_NE(prompter.errors[0].find("line break"), std::string::npos) << prompter.errors[0];
  EXPECT_EQ(test::readFile(file), before);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace polling::gui
