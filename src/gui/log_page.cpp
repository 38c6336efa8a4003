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

void fillLogTree(QTreeWidget* tree, const std::string& file) {
  tree->clear();
  std::vector<QTreeWidgetItem*> items;
  for (const logs::LogNode& node : logs::loadLogTree(file)) {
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
  auto* pollingPane = new QWidget(logSplit);
  auto* pollingHead = new QHBoxLayout;
  pollingHead->addWidget(new QLabel(tr("Polling Log"), pollingPane));
  pollingHead->addStretch(1);
  auto* clearPolling = new QPushButton(tr("Clear"), pollingPane);
  clearPolling->setObjectName(QStringLiteral("btnClearPollingLog"));
  connect(clearPolling, &QPushButton::clicked, this,
          [this] { reportErrors(prompter_, [this] { clearPollingLog(); }); });
  pollingHead->addWidget(clearPolling);
  tvLog_ = new QTreeWidget(pollingPane);
  tvLog_->setObjectName(QStringLiteral("tvLog"));
  tvLog_->setHeaderHidden(true);
  auto* pollingLayout = new QVBoxLayout(pollingPane);
  pollingLayout->addLayout(pollingHead);
  pollingLayout->addWidget(tvLog_);

  auto* stationPane = new QWidget(logSplit);
  auto* stationHead = new QHBoxLayout;
  stationHead->addWidget(new QLabel(tr("Station Log"), stationPane));
  cbStation_ = new QComboBox(stationPane);
  cbStation_->setObjectName(QStringLiteral("cbStation"));
  cbStation_->setMinimumWidth(fontScaled(cbStation_, 100));
  connect(cbStation_, &QComboBox::activated, this,
          [this] { reportErrors(prompter_, [this] { showStationLog(); }); });
  stationHead->addWidget(cbStation_);
  stationHead->addStretch(1);
  auto* clearStation = new QPushButton(tr("Clear"), stationPane);
  clearStation->setObjectName(QStringLiteral("btnClearStationLog"));
  connect(clearStation, &QPushButton::clicked, this,
          [this] { reportErrors(prompter_, [this] { clearStationLog(); }); });
  stationHead->addWidget(clearStation);
  tvStationLog_ = new QTreeWidget(stationPane);
  tvStationLog_->setObjectName(QStringLiteral("tvStationLog"));
  tvStationLog_->setHeaderHidden(true);
  auto* stationLayout = new QVBoxLayout(stationPane);
  stationLayout->addLayout(stationHead);
  stationLayout->addWidget(tvStationLog_);
  (new QVBoxLayout(this))->addWidget(logSplit);
}

void LogPage::offerStations(const std::vector<app::StationRow>& rows) {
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
  if (cbStation_->currentIndex() < 0) {
    tvStationLog_->clear();
    return;
  }
  fillLogTree(tvStationLog_, logs::stationLogFile(store));
  logs::checkLogSize(logs::stationLogFile(store), settings_, settings::kStationLogFileSize, prompter_);
}

void LogPage::refresh() {
  showPollingLog();
  if (cbStation_->currentIndex() >= 0) showStationLog();
}

void LogPage::clearPollingLog() {
  if (logs::clearLog(logs::pollingLogFile(), prompter_)) showPollingLog();
}

void LogPage::clearStationLog() {
  if (cbStation_->currentIndex() < 0) return;
  if (logs::clearLog(logs::stationLogFile(cbStation_->currentText().toStdString()), prompter_)) showStationLog();
}

}  // namespace polling::gui
