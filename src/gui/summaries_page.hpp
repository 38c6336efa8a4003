#pragma once
// The Summaries page: the stations with package folders (lvSummary) and under them the
// schedule list (lvSchedule); beside them the package lists of the station picked, Process
// In's FILES and UPDATED on one tab, Process Out's FILES and SENT on the other.
#include <QSplitter>
#include <optional>
#include <string>
#include <vector>

#include "app/start_up.hpp"
#include "scheduler/schedule_runner.hpp"

class QTabWidget;
class QTreeWidget;

namespace polling::gui {

class PackageList;

class SummariesPage final : public QSplitter {
  Q_OBJECT

 public:
  // `prompter` shows what picking a station and dropping a package throw.
  SummariesPage(app::MainCore& core, app::Prompter& prompter, QWidget* parent);

  // The station list read again from the data module, then the package lists.
  void listRows();
  // The package lists read again from the folders of the station picked; while none is
  // picked, from those of the one picked last.
  void showFiles();
  void showSchedule(const std::vector<scheduler::ScheduleRow>& rows);
  void showProcessInTab();
  // The name of the package picked in Process In's FILES list.
  std::optional<std::string> pickedInPackage() const;

 private:
  QWidget* makeFilePane(PackageList*& first, const char* firstName, PackageList*& second, const char* secondName,
                        const QString& secondTitle);

  app::MainCore& core_;
  app::Prompter& prompter_;
  QTreeWidget* lvSummary_ = nullptr;
  QTreeWidget* lvSchedule_ = nullptr;
  QTabWidget* pcFiles_ = nullptr;
  PackageList* lbInFiles_ = nullptr;
  PackageList* lbUpdated_ = nullptr;
  PackageList* lbOutFiles_ = nullptr;
  PackageList* lbSent_ = nullptr;
};

}  // namespace polling::gui
