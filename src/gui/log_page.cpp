/*
 * Builds the Log page from two panes in a vertical splitter, each laid out by addLogPane with a
 * title, a Clear button and a headerless tree. Both trees are filled by fillLogTree from the node
 * list logs::loadLogTree returns for a file. offerStations stocks the station chooser, whose
 * current entry decides which file showStationLog and clearStationLog use; button and chooser
 * handlers run through reportErrors so failures reach the prompter. Showing a station's log also
 * checks its size against the station limit.
 */
#include "gui/log_page.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/font_scale.hpp"
#include "gui/window_support.hpp"
#include "logs/log_tree.hpp"
#include "logs/log_writer.hpp"

namespace polling::gui {
namespace {

// Rebuilds `tree` from nothing, one item per node in the order loaded.
void fillLogTree(QTreeWidget* tree, const std::string& file) {
  tree->clear();
  std::vector<QTreeWidgetItem*> items;
  for (const logs::LogNode& node : logs::loadLogTree(file)) {
    // A negative parent starts a top-level row; otherwise the parent index points into items made
    // so far, so each parent must come before its children in the list.
    QTreeWidgetItem* item = node.parent < 0 ? new QTreeWidgetItem(tree)
                                            : new QTreeWidgetItem(items[size_t(node.parent)]);
    item->setText(0, qs(node.text));
    items.push_back(item);
  }
}

}  // namespace

LogPage::LogPage(const settings::Settings& settings, app::Prompter& prompter, QWidget* parent)
    : QWidget(parent), settings_(settings), prompter_(prompter) {
  auto* logSplit = new QSplitter(Qt::Vertical, this);
  // The polling pane has no chooser, hence nullptr.
  tvLog_ = addLogPane(new QWidget(logSplit), tr("Polling Log"), nullptr, "btnClearPollingLog", "tvLog",
                      [this] { clearPollingLog(); });

  auto* stationPane = new QWidget(logSplit);
  cbStation_ = new QComboBox(stationPane);
  cbStation_->setObjectName(QStringLiteral("cbStation"));
  cbStation_->setMinimumWidth(fontScaled(cbStation_, 100));
  // QComboBox::activated fires on the user's pick, not when offerStations sets the index.
  connect(cbStation_, &QComboBox::activated, this,
          [this] { reportErrors(prompter_, [this] { showStationLog(); }); });
  tvStationLog_ = addLogPane(stationPane, tr("Station Log"), cbStation_, "btnClearStationLog", "tvStationLog",
                             [this] { clearStationLog(); });
  (new QVBoxLayout(this))->addWidget(logSplit);
}

QTreeWidget* LogPage::addLogPane(QWidget* pane, const QString& title, QWidget* chooser, const char* clearName,
                                 const char* treeName, const std::function<void()>& clear) {
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(title, pane));
  if (chooser) head->addWidget(chooser);
  head->addStretch(1);
  auto* clearButton = new QPushButton(tr("Clear"), pane);
  clearButton->setObjectName(QString::fromLatin1(clearName));
  // `clear` is captured by value, so the handler keeps its own copy after the constructor's lambda
  // is gone.
  connect(clearButton, &QPushButton::clicked, this, [this, clear] { reportErrors(prompter_, clear); });
  head->addWidget(clearButton);
  auto* tree = new QTreeWidget(pane);
  tree->setObjectName(QString::fromLatin1(treeName));
  tree->setHeaderHidden(true);
  auto* layout = new QVBoxLayout(pane);
  layout->addLayout(head);
  layout->addWidget(tree);
  return tree;
}

void LogPage::offerStations(const std::vector<app::StationRow>& rows) {
  // The chosen text is kept across the rebuild; a station no longer offered gives findText -1,
  // leaving nothing chosen.
  const QString chosen = cbStation_->currentText();
  cbStation_->clear();
  for (const app::StationRow& row : rows) cbStation_->addItem(qs(row.store));
  cbStation_->setCurrentIndex(cbStation_->findText(chosen));
}

void LogPage::checkPollingLogSize() {
  logs::checkLogSize(logs::pollingLogFile(), settings_, settings::kPollingLogFileSize, prompter_);
}

void LogPage::showPollingLog() { fillLogTree(tvLog_, logs::pollingLogFile()); }

void LogPage::showStationLog() {
  const std::string store = cbStation_->currentText().toStdString();
  // Index -1 means no station is chosen, so the tree is emptied instead of reading a log for an
  // empty name.
  if (cbStation_->currentIndex() < 0) {
    tvStationLog_->clear();
    return;
  }
  fillLogTree(tvStationLog_, logs::stationLogFile(store));
  // The size is checked after the log is shown, so the user sees it before being offered its
  // deletion.
  logs::checkLogSize(logs::stationLogFile(store), settings_, settings::kStationLogFileSize, prompter_);
}

void LogPage::refresh() {
  showPollingLog();
  // Matches showStationLog's empty case: with nothing chosen the station tree is left as it is.
  if (cbStation_->currentIndex() >= 0) showStationLog();
}

void LogPage::clearPollingLog() {
  // The tree is refilled only when clearLog reports true.
  if (logs::clearLog(logs::pollingLogFile(), prompter_)) showPollingLog();
}

void LogPage::clearStationLog() {
  if (cbStation_->currentIndex() < 0) return;
  if (logs::clearLog(logs::stationLogFile(cbStation_->currentText().toStdString()), prompter_)) showStationLog();
}

}  // namespace polling::gui
