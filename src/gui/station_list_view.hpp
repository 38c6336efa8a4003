#pragma once
// The Station page: the stations as a report (lvStation) or as icons (lvStationIcons),
// two views of the same rows and the same selection. The station picked becomes the data
// module's current station; a double click or Return on it asks for its properties.
#include <QStackedWidget>
#include <vector>

#include "app/start_up.hpp"
#include "app/station_list.hpp"

class QListView;
class QTreeWidget;

namespace polling::gui {

// The styles of the "View Station" menu.
enum class StationViewStyle { Large, Small, List, Details };

class StationListView final : public QStackedWidget {
  Q_OBJECT

 public:
  // `prompter` shows what picking a station throws.
  StationListView(app::MainCore& core, app::Prompter& prompter, QWidget* parent);

  // Fills the views from the station table; returns the rows shown.
  std::vector<app::StationRow> list();
  void setViewStyle(StationViewStyle style);
  bool hasSelection() const;

 signals:
  void openRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void locateSelected();

  app::MainCore& core_;
  app::Prompter& prompter_;
  QTreeWidget* lvStation_;
  QListView* lvStationIcons_;
};

}  // namespace polling::gui
