// The date dialog, answered as a person answers it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "gui/date_field.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/font_scale.hpp"
#include "gui/screenshot.hpp"
#include "gui/select_date_dialog.hpp"
#include "platform/date_text.hpp"
#include "support/fixed_clock.hpp"

namespace polling::gui {
namespace {

// Runs `answer` on the date dialog once it is shown modally, and asks.
std::optional<TimePoint> askAndAnswer(const QString& caption, TimePoint initial,
                                      std::function<void(SelectDateDialog&)> answer) {
  // inModalDialog runs the first function, which shows the dialog modally through ask, and calls
  // answer on the dialog once it is up; ask's result is handed back: a date after OK, nothing
  // otherwise.
  return test::inModalDialog<SelectDateDialog>([&] { return SelectDateDialog::ask(nullptr, caption, initial); },
                                             std::move(answer));
}

TEST(SelectDateDialog, AnswersAsTheButtonsSay) {
  // Today is given a time of day other than midnight, so a chosen date shows that the answer is
  // cut to the day.
  const TimePoint today = test::localTime(2024, 3, 10, 14, 25);
  const struct {
    const char* what;
    const char* typed;  // nothing typed: the preset date
    bool ok;
    std::optional<std::string> chosen;
  } cases[] = {
      {"OK without a change", nullptr, true, "10/03/2024"},
      {"OK after typing a date", "17/04/2024", true, "17/04/2024"},
      {"Cancel", "17/04/2024", false, std::nullopt},
  };
  // Each case reads the dialog before answering, so the shown date is always the preset
  // "10/03/2024", even in the cases that then type another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string title, label, shownDate;
    const auto chosen = askAndAnswer("Select Date - Process In", today, [&](SelectDateDialog& dialog) {
      title = dialog.windowTitle().toStdString();
      label = dialog.dateLabel->text().toStdString();
      shownDate = test::shown(*dialog.dateField);
      if (c.typed) test::typeDate(*dialog.dateField, c.typed);
      // Both OK cases save the picture to the same file; the second, with 17/04/2024 typed, is the
      // one left.
      if (c.ok) test::saveScreenshot(dialog, "select_date_dialog.png");
      QTest::mouseClick(c.ok ? dialog.okButton : dialog.cancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(title, "Select Date - Process In");
    EXPECT_EQ(label, "Select Date : ");
    EXPECT_EQ(shownDate, "10/03/2024");
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
      EXPECT_EQ(shortDate(*chosen), *c.chosen);
      // A day: its local midnight, as the schedule reads a date text.
      EXPECT_EQ(*chosen, localMidnight(localDay(*chosen)));
    }
  }
}

// The dialog is made wide enough for its caption in the title bar; titleBarWidth gives the width
// that caption needs, checked for a short and a long caption.
TEST(SelectDateDialog, IsAsWideAsItsTitleNeeds) {
  const TimePoint today = test::localTime(2024, 3, 10, 14, 25);
  for (const char* caption : {"Select Date - FTP Download", "Select Date - A Job Whose Caption Runs Long"}) {
    SCOPED_TRACE(caption);
    int width = 0, needed = 0;
    askAndAnswer(caption, today, [&](SelectDateDialog& dialog) {
      width = dialog.width();
      needed = titleBarWidth(&dialog, dialog.windowTitle());
      dialog.reject();
    });
    EXPECT_GE(width, needed);
  }
}

TEST(SelectDateDialog, CloseBoxCountsAsCancel) {
  // An empty caption gives the plain title "Select Date"; closing the window returns nothing, as
  // Cancel does.
  const auto chosen = askAndAnswer("", test::localTime(2024, 3, 10), [](SelectDateDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Select Date");
    EXPECT_EQ(dialog.okButton->text(), "OK");
    EXPECT_EQ(dialog.cancelButton->text(), "Cancel");
    dialog.close();
  });
  EXPECT_FALSE(chosen.has_value());
}

}  // namespace
}  // namespace polling::gui
