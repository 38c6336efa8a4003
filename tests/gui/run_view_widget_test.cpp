// The labels and gauges the run dialogs share, driven as a run drives them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include "gui/run_view_widget.hpp"

namespace polling::gui {
namespace {

using app::GaugeColour;
using app::RunGauge;
using app::RunLabel;

TEST(RunViewWidget, ShowsWhatTheRunSets) {
  RunViewWidget view("Process In Date/Time :");
  for (RunLabel l : {RunLabel::lblStation, RunLabel::lblCategory, RunLabel::lblFiles, RunLabel::lblDesc,
                     RunLabel::lblDateTime, RunLabel::lblStatus})
    EXPECT_EQ(view.label(l)->text(), "<None>");
  // The captions stand before their labels.
  QStringList captions;
  for (QLabel* label : view.findChildren<QLabel*>())
    if (label->objectName().isEmpty()) captions << label->text();
  EXPECT_EQ(captions, (QStringList{"Station :", "Transmission Options :", "DatabaseTable :", "Table Description :",
                                   "Process In Date/Time :", "Status Of Progress :"}));

  view.setText(RunLabel::lblFiles, "MAS_Brand");
  view.setText(RunLabel::lblStatus, "Completed");
  view.setProgress(RunGauge::Gauge1, 50);
  EXPECT_EQ(view.label(RunLabel::lblFiles)->text(), "MAS_Brand");
  EXPECT_EQ(view.label(RunLabel::lblStatus)->text(), "Completed");
  EXPECT_EQ(view.gauge(RunGauge::Gauge1)->value(), 50);
  EXPECT_EQ(view.gauge(RunGauge::Gauge2)->value(), 0);

  // A table description that is markup for Qt is shown as the text it is.
  view.setText(RunLabel::lblDesc, "<b>Brand</b>");
  EXPECT_EQ(view.label(RunLabel::lblDesc)->textFormat(), Qt::PlainText);

  // Without a memo the trace lines go nowhere; with one they are appended.
  view.traceLine("lost");
  QPlainTextEdit memo;
  view.setTraceMemo(&memo);
  view.traceLine("0000 [App3]");
  view.traceLine("MAS_STOCK [C] : Begin");
  EXPECT_EQ(memo.toPlainText(), "0000 [App3]\nMAS_STOCK [C] : Begin");
}

TEST(RunViewWidget, ALongPathLeavesOutItsMiddleAndKeepsBothEnds) {
  RunViewWidget view("Process Out Date/Time :");
  view.resize(300, 200);
  view.show();
  const std::string path = "/srv/polling/store0001/DB/Polling/Out/0002/Process/with/a/long/way/to/M-2024-03-05-0002.#ZV";
  view.setText(RunLabel::lblDesc, path);
  QLabel* label = view.label(RunLabel::lblDesc);
  EXPECT_EQ(label->text().toStdString(), path);
  EXPECT_LT(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  label->grab();
  // Painted elided, the whole text is the tool tip; both ends stay in view.
  EXPECT_EQ(label->toolTip().toStdString(), path);
  const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, label->contentsRect().width());
  EXPECT_TRUE(shown.startsWith("/srv")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(".#ZV")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST(RunViewWidget, GaugesTakeTheColoursTheRunNames) {
  const struct {
    GaugeColour colour;
    const char* name;
  } cases[] = {{GaugeColour::Blue, "#0000ff"},
               {GaugeColour::Maroon, "#800000"},
               {GaugeColour::Aqua, "#00ffff"},
               {GaugeColour::Yellow, "#ffff00"}};
  RunViewWidget view("Process Out Date/Time :");
  EXPECT_EQ(view.colour(RunGauge::Gauge1).name(), "#0000ff");
  EXPECT_EQ(view.colour(RunGauge::Gauge2).name(), "#00ffff");
  for (const auto& c : cases)
    for (RunGauge g : {RunGauge::Gauge1, RunGauge::Gauge2}) {
      view.setColour(g, c.colour);
      EXPECT_EQ(view.colour(g).name(), c.name);
      // The colour reaches the painted bar.
      EXPECT_TRUE(view.gauge(g)->styleSheet().contains(QString("::chunk { background-color: ") + c.name));
    }
}

// A run stays on the user-interface thread: its repaints let timers and paint events
// through, so the main window's clock ticks while the run works.
TEST(RunViewWidget, RepaintLetsTimersTick) {
  RunViewWidget view("Process Out Date/Time :");
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  view.repaint();
  EXPECT_TRUE(ticked);
}

}  // namespace
}  // namespace polling::gui
