/*
 * Builds the Summaries splitter: at the left a vertical splitter with the station tree and, on a
 * tab below it, the schedule tree; at the right a tab widget holding two panes of partner package
 * lists. Picking a station, or moving a package between partner lists, calls showFiles through
 * reportErrors, so a thrown error reaches the prompter and does not escape the Qt slot. listRows
 * refills the station tree from the data module and then showFiles. showFiles points the four
 * lists at the picked station's folders and rescans them.
 */
#include "gui/summaries_page.hpp"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/station_list.hpp"
#include "gui/font_scale.hpp"
#include "gui/list_widgets.hpp"
#include "gui/package_list.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {

SummariesPage::SummariesPage(app::MainCore& core, app::Prompter& prompter, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), core_(core), prompter_(prompter) {
  setObjectName(QStringLiteral("tsSummaries"));
  // Parented to this splitter first, so the left side is pane 0 for the stretch factors set at the
  // end.
  auto* left = new QSplitter(Qt::Vertical, this);
  lvSummary_ = makeTree(QStringLiteral("lvSummary"), {tr("Store"), tr("Description")}, left);
  lvSummary_->setColumnWidth(0, fontScaled(lvSummary_, 65));
  connect(lvSummary_, &QTreeWidget::itemSelectionChanged, this,
          [this] { reportErrors(prompter_, [this] { showFiles(); }); });
  auto* scheduleTabs = new QTabWidget(left);
  lvSchedule_ = makeTree(QStringLiteral("lvSchedule"), {tr("Job Description"), tr("Next Schedule Run")}, scheduleTabs);
  lvSchedule_->setColumnWidth(0, fontScaled(lvSchedule_, 150));
  lvSchedule_->setColumnWidth(1, fontScaled(lvSchedule_, 350));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A fixed-pitch font keeps the next-run texts of all rows the same width.
  lvSchedule_->setFont(fixed);
  // Wide enough for a job's next run beside its description.
  left->setMinimumWidth(fontScaled(lvSchedule_, 150) +
                        lvSchedule_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 40);
  // Starts from the tree's own palette so only the text colour changes.
  QPalette blue = lvSchedule_->palette();
  blue.setColor(QPalette::Text, Qt::blue);
  lvSchedule_->setPalette(blue);
  scheduleTabs->addTab(lvSchedule_, tr("Schedule"));

  // Added after the left splitter, so it is pane 1 and gets twice the stretch of pane 0.
  pcFiles_ = new QTabWidget(this);
  pcFiles_->setObjectName(QStringLiteral("pcFiles"));
  pcFiles_->setDocumentMode(true);
  // Process In is added first; showProcessInTab relies on it being index 0.
  pcFiles_->addTab(makeFilePane(lbInFiles_, "lbInFiles", lbUpdated_, "lbUpdated", tr("UPDATED")), tr("Process In  "));
  pcFiles_->addTab(makeFilePane(lbOutFiles_, "lbOutFiles", lbSent_, "lbSent", tr("SENT")), tr("Process Out"));
  setStretchFactor(0, 1);
  setStretchFactor(1, 2);
}

// A tab of two partner lists: FILES at the left, `secondTitle` at the right.
QWidget* SummariesPage::makeFilePane(PackageList*& first, const char* firstName, PackageList*& second,
                                     const char* secondName, const QString& secondTitle) {
  auto* pane = new QWidget(pcFiles_);
  auto* grid = new QGridLayout(pane);
  first = new PackageList(QString::fromLatin1(firstName), pane);
  second = new PackageList(QString::fromLatin1(secondName), pane);
  // Both lists must exist before either is linked, since each is told of the other.
  first->setPartner(second);
  second->setPartner(first);
  for (PackageList* list : {first, second})
    list->onMoved = [this] { reportErrors(prompter_, [this] { showFiles(); }); };
  grid->addWidget(new QLabel(tr("FILES"), pane), 0, 0);
  grid->addWidget(new QLabel(secondTitle, pane), 0, 1);
  grid->addWidget(first, 1, 0);
  grid->addWidget(second, 1, 1);
  return pane;
}

void SummariesPage::listRows() {
  lvSummary_->clear();
  for (const app::SummaryRow& row : app::listSummaryRows(core_.dm))
    new QTreeWidgetItem(lvSummary_, QStringList{qs(row.store), qs(row.description)});
  // The tree was just cleared and nothing is selected, so the lists keep the folders of the
  // station picked before and are only rescanned.
  showFiles();
}

void SummariesPage::showFiles() {
  const auto selected = lvSummary_->selectedItems();
  if (!selected.isEmpty()) {
    // Column 0 holds the store code, from which summaryDirs derives all four folders.
    const app::SummaryDirs dirs = app::summaryDirs(core_.settings, selected.front()->text(0).toStdString());
    lbInFiles_->setDirectory(dirs.inFiles);
    lbOutFiles_->setDirectory(dirs.outFiles);
    lbUpdated_->setDirectory(dirs.updated);
    lbSent_->setDirectory(dirs.sent);
  }
  // All four lists are rescanned even when their folders did not change, so files added or removed
  // on disk show up.
  for (PackageList* list : {lbInFiles_, lbOutFiles_, lbUpdated_, lbSent_}) list->rescan();
}

void SummariesPage::showSchedule(const std::vector<scheduler::ScheduleRow>& rows) {
  lvSchedule_->clear();
  for (const scheduler::ScheduleRow& row : rows)
    new QTreeWidgetItem(lvSchedule_, QStringList{qs(row.caption()), qs(row.nextRun())});
}

void SummariesPage::showProcessInTab() { pcFiles_->setCurrentIndex(0); }

std::optional<std::string> SummariesPage::pickedInPackage() const {
  const QListWidgetItem* picked = lbInFiles_->currentItem();
  // A current item can stay set after its selection is cleared, so both are checked; either
  // failing yields nullopt.
  if (!picked || !picked->isSelected()) return std::nullopt;
  return picked->text().toStdString();
}

}  // namespace polling::gui
