/*
 * Carries out the window's commands. runCommand clears the transfer panel and sends each Command
 * through guarded to its handler, so an error thrown by any of them is shown instead of leaving
 * the slot. The station handlers ask commands_ first and refresh only when it yields something: a
 * properties object opens the modal dialog, and a true result relists stations and summary rows.
 * Process Out and Process In check the station count and the schedule flag before opening their
 * dialogs. The three transfers report into pnlTransfer_ through showTransferResult, then
 * transferDone relists the stations and the polling log.
 */
#include "gui/main_window.hpp"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <optional>

#include "app/station_list.hpp"
#include "gui/process_in_dialog.hpp"
#include "gui/process_out_dialog.hpp"
#include "gui/station_properties_dialog.hpp"
#include "gui/summaries_page.hpp"
#include "gui/window_support.hpp"
#include "housekeeping/housekeeping.hpp"
#include "platform/clock.hpp"
#include "platform/stop_signals.hpp"
#include "scheduler/scheduled_jobs.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::gui {

void MainWindow::runCommand(Command command) {
  // What the last transfer did stays in view until the next command.
  pnlTransfer_->clear();
  guarded([this, command] {
    switch (command) {
      case Command::Add: stationAdd(); break;
      case Command::Copy: stationCopy(); break;
      case Command::Paste: stationPaste(); break;
      case Command::Remove: stationRemove(); break;
      case Command::Properties: stationProperties(); break;
      case Command::ProcessOut: processOut(); break;
      case Command::ProcessIn: processIn(); break;
      case Command::Polling:
        // Started as a fresh program: the stop signals this program holds back are not held
        // back in what the desktop opens.
        showTransferResult(tr("Polling"),
                           transfer::runPolling(ftp_, core_.scheduleRunning, [this](const std::string& file) {
                             // A failed start of the opener is reported through the prompter
                             // rather than thrown, so it does not end the command through guarded.
                             if (!spawnDetached("xdg-open", file))
                               prompter_.error("xdg-open could not be started for " + file);
                           }));
        // Each transfer command is followed by transferDone whatever its result, so the station
        // list and polling log are reread even after a failed or refused run.
        transferDone();
        break;
      case Command::FtpUpload:
        showTransferResult(tr("FTP Upload"), transfer::ftpUpload(ftp_, core_.scheduleRunning, false));
        transferDone();
        break;
      case Command::FtpDownload:
        showTransferResult(tr("FTP Download"), transfer::ftpDownload(ftp_, core_.scheduleRunning, false));
        transferDone();
        break;
      // close() goes through closeEvent, the same as the window's own close button.
      case Command::Exit: close(); break;
      case Command::HideProgram: hideProgram(); break;
    }
  });
}

// ---------------------------------------------------------------- station commands

bool MainWindow::stationSelected() const {
  // A selection counts only while the first tab is current; stations still selected on a hidden
  // page count as none.
  return pages_->currentIndex() == 0 && stationList_->hasSelection();
}

void MainWindow::stationAdd() {
  // An empty optional ends the command with nothing refreshed; otherwise the dialog runs to its
  // end before the list and summary rows are reread.
  if (auto properties = commands_.add()) {
    openStationPropertiesDialog(*properties);
    listStations();
    listSummaryRows();
  }
}

void MainWindow::stationProperties() {
  // commands_ gets whether a station is selected and decides from it; only a returned properties
  // object opens the dialog.
  if (auto properties = commands_.properties(stationSelected())) {
    openStationPropertiesDialog(*properties);
    listStations();
    listSummaryRows();
  }
}

void MainWindow::stationRemove() {
  // A false result means nothing changed, so the refresh is skipped.
  if (!commands_.remove(stationSelected())) return;
  listStations();
  listSummaryRows();
}

void MainWindow::stationCopy() {
  if (!commands_.copy(stationSelected())) return;
  // After a copy, Paste is enabled or disabled as commands_ reports, and both buttons take their
  // tool tips from its hints.
  setCommandEnabled(Command::Paste, commands_.pasteEnabled());
  commandWidgets_[Command::Copy].button->setToolTip(qs(commands_.copyHint()));
  commandWidgets_[Command::Paste].button->setToolTip(qs(commands_.pasteHint()));
}

void MainWindow::stationPaste() {
  // Paste keeps its enabled state here; only its tool tip is refreshed.
  if (!commands_.paste(stationSelected())) return;
  commandWidgets_[Command::Paste].button->setToolTip(qs(commands_.pasteHint()));
}

void MainWindow::openStationPropertiesDialog(stations::StationProperties& properties) {
  // The properties get a callback so they can have the window relist stations while the modal
  // dialog is still open.
  properties.setStationListRefresh([this] { listStations(); });
  StationPropertiesDialog dialog(properties, prompter_, this);
  dialog.exec();
}

// ---------------------------------------------------------------- runs

void MainWindow::processOut() {
  // The station-count check, which gets the prompter, runs before the schedule flag; while the
  // schedule runs the command then stops without a word.
  if (!scheduler::stationCountAllowed("Process Out", core_.identity, core_.dm.stationTable.recordCount(), prompter_))
    return;
  if (core_.scheduleRunning) return;
  openProcessOutDialog();
  listStations();
  showPollingLog();
}

std::chrono::year_month_day MainWindow::deriveProcessInPreset() {
  TimePoint preset = clock().now();
  if (const std::optional<std::string> picked = summaries_->pickedInPackage()) preset = app::packageFileDate(*picked);
  // The result is kept as a local calendar day and returned as well, so processInPreset() gives
  // other windows the date the dialog got.
  processInPreset_ = localDay(preset);
  return processInPreset_;
}

void MainWindow::processIn() {
  // The preset is derived before any check, so processInPreset_ changes even when the command is
  // then refused.
  deriveProcessInPreset();
  if (!scheduler::stationCountAllowed("Process In", core_.identity, core_.dm.stationTable.recordCount(), prompter_))
    return;
  if (core_.scheduleRunning) return;
  // Only Process In makes this further check, after the schedule flag.
  if (!scheduler::processInAllowed(core_.dm, core_.identity, prompter_)) return;
  openProcessInDialog(processInPreset_);
  listStations();
  showPollingLog();
}

void MainWindow::openProcessOutDialog() {
  ProcessOutDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, this);
  dialog.exec();
  // The summaries are shown only when a run started; a dialog closed without one changes nothing
  // here.
  if (dialog.runStarted()) showSummaries();
}

void MainWindow::openProcessInDialog(std::chrono::year_month_day fileDate) {
  ProcessInDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, fileDate, this);
  dialog.exec();
  // As for Process Out, the summaries follow only a pressed OK.
  if (dialog.okPressed()) showSummaries();
}

void MainWindow::showTransferResult(const QString& command, transfer::CommandResult result) {
  using transfer::CommandResult;
  // The summary is built from ftp_.files, and the connection type, read fresh from the settings,
  // picks the wording of a completed run.
  const QString summary = qs(transfer::transferSummary(ftp_.files));
  const bool ftp = core_.settings.read(settings::kConnectionType) == "FTP";
  switch (result) {
    case CommandResult::Completed:
      // For example a completed "FTP Upload" under connection type FTP reads "FTP Upload
      // completed: " and the summary; under any other type the text says the connection file was
      // opened.
      pnlTransfer_->setText(ftp ? tr("%1 completed: %2").arg(command, summary)
                                : tr("%1: the connection file was opened").arg(command));
      break;
    case CommandResult::Failed:
      // An empty file list drops the summary from the failure text.
      pnlTransfer_->setText(ftp_.files.empty() ? tr("%1 failed (see the polling log)").arg(command)
                                               : tr("%1 failed: %2 (see the polling log)").arg(command, summary));
      break;
    case CommandResult::Skipped:
      // While the schedule runs, the commands of the window say nothing.
      if (!core_.scheduleRunning)
        pnlTransfer_->setText(tr("%1 did nothing: the connection type is not FTP").arg(command));
      break;
    case CommandResult::Refused: break;  // its message was shown
  }
}

void MainWindow::transferDone() {
  listStations();
  showPollingLog();
}

// Reached from the Tools menu through guarded but not runCommand, so the transfer panel keeps its
// text.
void MainWindow::clearCustomerPoints() { housekeeping::clearCustomerPoints(core_.dm, core_.identity, prompter_); }

}  // namespace polling::gui
