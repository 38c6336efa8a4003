#pragma once
// The station properties dialog StationPropertiesDialog: the category tree, the General page and
// one page of transmission rows per category of the catalogue, in front of the core's
// stations::StationProperties, which holds every state and rule; the dialog shows them
// and forwards what the user does.
//
// The constructor loads the station (normalising its option string); when loading throws
// (a database error, an option string that is no number) the station row's unsaved
// changes are dropped and the error travels on: the dialog does not open. Errors of
// Apply and of the store grid are shown through the Prompter and leave the dialog open;
// OK closes the dialog whatever Apply did.
#include <QDialog>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "platform/prompter.hpp"
#include "stations/station_properties.hpp"

class QButtonGroup;
class QComboBox;
class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;

namespace polling::gui {

class StationPropertiesDialog final : public QDialog {
  Q_OBJECT

 public:
  // `properties` (opened by the station commands) and `prompter` must outlive the dialog.
  StationPropertiesDialog(stations::StationProperties& properties, app::Prompter& prompter, QWidget* parent = nullptr);

  // Cancel, the close box and Escape: the station row's unsaved changes are dropped.
  void reject() override;

  QTreeWidget* tvCategory;
  QStackedWidget* pcPages;
  QComboBox* cbStation;      // "Station": Code, Description, Other Description
  QComboBox* cbDescription;  // "Description": Description, Other Description
  QLineEdit* edODesc;
  QLineEdit* edRegion;
  QLineEdit* edType;
  QComboBox* cbActive;  // "Activate Station For Processing"
  QComboBox* cbPrice;   // "Process Out Price Level"
  QComboBox* cbStatus;  // "Store Status"
  QTableWidget* grdStore;
  QToolButton* navDelete;
  QToolButton* navPost;
  QToolButton* navCancel;
  QToolButton* navRefresh;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;

  QWidget* page(stations::Category category) const { return pages_.at(category); }
  QHeaderView* header(stations::Category category) const { return headers_.at(category); }
  QRadioButton* radio(const stations::CatalogueEntry& entry, stations::Mode mode) const;
  QLabel* rowCaption(const stations::CatalogueEntry& entry) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One transmission row: its frame, caption and the four buttons of its columns.
  struct Row {
    QFrame* frame = nullptr;
    QLabel* caption = nullptr;
    QButtonGroup* group = nullptr;
    std::array<QRadioButton*, 4> buttons{};
  };

  QWidget* makeGeneralPage();
  QWidget* makeTransmissionPage(stations::Category category);
  Row makeRow(QWidget* page, const QString& caption, stations::Modes offered);
  void fillCategoryTree();
  void fillStoreLists();

  // Runs what the user asked for; an error is shown and ends it.
  template <class F>
  void guarded(F&& handler);
  // Whether a station code other than the current one was keyed into "Station".
  bool stationTextChanged() const;

  void showCategory();
  void pickStation(const QString& code);
  void applying(const std::function<bool()>& act);
  void chooseRole(int index);
  void clickHeader(stations::Category category, int column);
  void apply();
  void ok();
  void leaveStoreGrid();

  // The controls as the core holds them.
  void showAll();
  void showStation();
  void showStates();
  void showChoices();
  void showStoreGrid();
  void raiseRow(const QFrame* hovered);

  stations::StationProperties& properties_;
  app::Prompter& prompter_;
  std::map<stations::Category, QWidget*> pages_;
  std::map<stations::Category, QHeaderView*> headers_;
  std::vector<Row> rows_;        // one per catalogue entry, in catalogue order
  std::vector<QFrame*> frames_;  // every row of every page, the hidden one included
  std::vector<stations::StationProperties::Store> stores_;
  bool resizingHeader_ = false;
};

}  // namespace polling::gui
