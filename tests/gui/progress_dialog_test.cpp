// The "Please Wait ..." dialog as Process In drives it through the core's refreshScreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "gui/progress_dialog.hpp"
#include "support/temp_dir.hpp"
#include "gui/screenshot.hpp"

namespace polling::gui {
namespace {

TEST(ProgressDialog, OpensOnItsInitialTexts) {
  ProgressDialogView view;
  EXPECT_EQ(view.dialog(), nullptr);
  view.open();
  ProgressDialog* dialog = view.dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Please Wait ...");
  EXPECT_EQ(dialog->lblMessage->text(), "Please Wait ...");
  EXPECT_EQ(dialog->lblCounter->text(), "0 / 0");
  EXPECT_EQ(dialog->percentBar->value(), 0);
  EXPECT_TRUE(dialog->percentBar->styleSheet().contains("#008000"));  // green
  view.close();
  EXPECT_EQ(view.dialog(), nullptr);
}

TEST(ProgressDialog, RefreshShowsMessageCounterAndBar) {
  const struct {
    int n, total;
    const char* counter;
    int bar;
  } cases[] = {
      {1, 3, "1 / 3", 33},
      {2, 3, "2 / 3", 67},
      {3, 3, "3 / 3", 100},
      {1, 8, "1 / 8", 12},   // 12.5: halves to the even number
      {3, 8, "3 / 8", 38},   // 37.5
      {0, 0, "0 / 0", 0},    // never passed by a walk; shows an empty bar
  };
  ProgressDialogView view;
  process_in::ProgressWalk walk(view);
  for (const auto& c : cases) {
    walk.refresh("Database Table : SAL_CUSTOMER_BAL", c.n, c.total);
    EXPECT_EQ(view.dialog()->lblMessage->text(), "Database Table : SAL_CUSTOMER_BAL");
    EXPECT_EQ(view.dialog()->lblCounter->text(), c.counter) << c.n << "/" << c.total;
    EXPECT_EQ(view.dialog()->percentBar->value(), c.bar) << c.n << "/" << c.total;
  }
  walk.refresh("Database Table : POS_SALES", 2, 5);
  test::saveScreenshot(*view.dialog(), "progress_dialog.png");
}

// Each walk gets a fresh dialog, also after a walk that failed midway, and every
// refresh lets the timers of the program run.
TEST(ProgressDialog, EachWalkHasItsOwnDialog) {
  ProgressDialogView view;
  try {
    process_in::ProgressWalk walk(view);
    walk.refresh("first", 5, 10);
    throw std::runtime_error("merge failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(view.dialog(), nullptr);
  process_in::ProgressWalk walk(view);
  EXPECT_EQ(view.dialog()->lblCounter->text(), "0 / 0");
  EXPECT_EQ(view.dialog()->percentBar->value(), 0);
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  walk.refresh("second", 1, 2);
  EXPECT_TRUE(ticked);
}

}  // namespace
}  // namespace polling::gui
