#pragma once
// The Chain page: the grid of the chain history, a row per station and a column per day
// of the last 30, each cell coloured by what happened that day with the day's events as
// its tooltip; the row header tells the station's verdict. Read when the page is shown.
#include <QWidget>

#include "app/chain_history.hpp"
#include "app/start_up.hpp"

class QTableWidget;
class QLabel;

namespace polling::gui {

class ChainPage final : public QWidget {
  Q_OBJECT

 public:
  // `prompter` shows what reading the status throws.
  ChainPage(app::MainCore& core, app::Prompter& prompter, QWidget* parent);

  // The status and the history read again from the data module, the folders and logs.
  void refresh();
  void showHistory(const app::ExchangeStatus& status, const app::ChainHistory& history);

 private:
  app::MainCore& core_;
  app::Prompter& prompter_;
  QLabel* lblSummary_;
  QTableWidget* grid_;
};

}  // namespace polling::gui
