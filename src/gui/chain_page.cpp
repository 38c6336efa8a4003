/*
 * Builds the Chain page: a summary label, a legend with a coloured swatch and caption for each day
 * event, and a read-only grid. refresh reads the recorded events since the history start and the
 * exchange status, combines them into a chain history and hands both to showHistory; whatever that
 * reading throws goes to the prompter. showHistory rebuilds the grid on each call, one row per
 * station and one column per history day, each cell taking its letter and colours from the same
 * look table as the legend.
 */
#include "gui/chain_page.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/font_scale.hpp"
#include "gui/window_support.hpp"
#include "platform/clock.hpp"

namespace polling::gui {

ChainPage::ChainPage(app::MainCore& core, app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), core_(core), prompter_(prompter) {
  setObjectName(QStringLiteral("tsChain"));
  auto* layout = new QVBoxLayout(this);
  lblSummary_ = new QLabel(this);
  lblSummary_->setObjectName(QStringLiteral("lblChainSummary"));
  layout->addWidget(lblSummary_);
  auto* legend = new QHBoxLayout;
  // The legend walks kDayEvents through dayEventLook, the same lookup the cells use, so its
  // letters and colours match the grid.
  for (const app::DayEvent event : app::kDayEvents) {
    const app::DayEventLook& look = app::dayEventLook(event);
    auto* swatch = new QLabel(QString::fromLatin1(look.letter), this);
    swatch->setAlignment(Qt::AlignCenter);
    // 18 Tahoma pixels scaled to this font, so the letter still fits its square with a larger
    // font.
    swatch->setFixedSize(fontScaled(swatch, 18), fontScaled(swatch, 18));
    // look.background and look.foreground go into the style sheet as colour values.
    swatch->setStyleSheet(QStringLiteral("background:%1;color:%2;font-weight:bold")
                              .arg(QString::fromLatin1(look.background), QString::fromLatin1(look.foreground)));
    legend->addWidget(swatch);
    legend->addWidget(new QLabel(QString::fromLatin1(look.caption), this));
    legend->addSpacing(fontScaled(swatch, 8));
  }
  legend->addStretch();
  layout->addLayout(legend);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("chainGrid"));
  // No edit triggers keep the grid display-only.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed, font-scaled 26-pixel columns keep every day equally wide.
  grid_->horizontalHeader()->setDefaultSectionSize(fontScaled(grid_, 26));
  // Stretch factor 1 gives the grid all the extra height.
  layout->addWidget(grid_, 1);
}

void ChainPage::refresh() {
  reportErrors(prompter_, [this] {
    const std::vector<app::ChainEvent> recorded =
        app::recordedEvents(core_.dm, app::historyStart(localDay(clock().now())));
    const app::ExchangeStatus status = app::exchangeStatus(core_.dm, core_.settings);
    showHistory(status, app::chainHistory(status, core_.settings, recorded));
  });
}

void ChainPage::showHistory(const app::ExchangeStatus& status, const app::ChainHistory& history) {
  lblSummary_->setText(tr("%1 station(s), the last %2 days: %3")
                           .arg(status.stations.size())
                           .arg(app::kHistoryDays)
                           .arg(QString::fromLatin1(app::verdictText(status.overall()))));
  // clear removes the items and header items; the row and column counts are set again below.
  grid_->clear();
  grid_->setRowCount(static_cast<int>(history.stations.size()));
  grid_->setColumnCount(app::kHistoryDays);
  for (int column = 0; column < app::kHistoryDays; ++column) {
    // Column n is firstDay plus n days: with firstDay 28 March, column 4 is 1 April and its header
    // reads "1".
    const auto day = std::chrono::sys_days(history.firstDay) + std::chrono::days(column);
    auto* header = new QTableWidgetItem(QString::number(static_cast<unsigned>(std::chrono::year_month_day(day).day())));
    grid_->setHorizontalHeaderItem(column, header);
  }
  for (size_t row = 0; row < history.stations.size(); ++row) {
    const app::StationHistory& station = history.stations[row];
    auto* header = new QTableWidgetItem(qs(station.store));
    // Stations of the history and of the status are paired by index; a history row beyond the
    // status list gets its name without a verdict tooltip.
    if (row < status.stations.size())
      header->setToolTip(qs(station.store + ": " + app::verdictText(status.stations[row].verdict)));
    grid_->setVerticalHeaderItem(static_cast<int>(row), header);
    // A station with fewer days than kHistoryDays leaves its trailing cells empty.
    for (size_t column = 0; column < station.days.size(); ++column) {
      const app::StationDay& day = station.days[column];
      const app::DayEventLook& look = app::dayEventLook(day.state());
      auto* cell = new QTableWidgetItem(QString::fromLatin1(look.letter));
      cell->setTextAlignment(Qt::AlignCenter);
      cell->setBackground(QColor(QString::fromLatin1(look.background)));
      cell->setForeground(QColor(QString::fromLatin1(look.foreground)));
      cell->setToolTip(qs(day.detail()));
      // The look's name under Qt::UserRole lets a cell's state be read back without decoding its
      // letter or colours.
      cell->setData(Qt::UserRole, QString::fromLatin1(look.name));
      grid_->setItem(static_cast<int>(row), static_cast<int>(column), cell);
    }
  }
}

}  // namespace polling::gui
