#pragma once
// The headless commands. Each returns the process exit code: 0 when the command
// completed, 1 when it stopped on an error or a refusal. The system's messages go through
// the prompter; errors reach the caller as exceptions carrying the system's message.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/init_store.hpp"
#include "app/station_list.hpp"
#include "platform/prompter.hpp"
#include "settings/settings.hpp"
#include "stations/catalogue.hpp"

namespace polling::cli {

int runInit(const app::InitOptions& options);

// `stations`: the station list. The caller holds the installation's lock; when another
// copy of the program holds it, runStationsFromFiles shows the list from the logs and
// folders instead, opening no database, and says so.
int runStations(app::Prompter& prompter);
int runStationsFromFiles();
void printStationRows(const std::vector<app::StationRow>& rows);
// `status [--json | --check]`: the health of the exchange (app/exchange_status.hpp), from
// the databases when `databasesFree` (the caller holds the installation's lock), else
// from the logs and folders. Check prints one line and returns 0 all O.K., 1 a station
// late, 2 a station in error, 3 when it could not look.
enum class StatusOutput { Table, Json, Check };
int runStatus(app::Prompter& prompter, bool databasesFree, StatusOutput output);
// `status --html FILE --metrics FILE`: the status with the chain's history of the last
// days as a page (app/status_page.hpp) and as Prometheus metrics (app/status_metrics.hpp),
// each file replaced whole; an empty name writes none. Prints nothing.
int runStatusFiles(app::Prompter& prompter, bool databasesFree, const std::string& htmlFile,
                   const std::string& metricsFile);
// `stores`, `stores add`, `stores remove`: the stores that stations may be.
int runStores(app::Prompter& prompter);
int runStoreAdd(app::Prompter& prompter, const std::string& code, const std::string& desc);
int runStoreRemove(app::Prompter& prompter, const std::string& code);

struct StationSetOptions {
  std::string code;
  std::optional<std::string> active;  // "T", "O", "I" or "F"
  std::optional<int> role;            // 0 to 3, 9 for none
  std::optional<int> price;           // 0 to 3, 9 for none
  std::vector<std::string> modes;     // FILECODE=N|C|A|I
  std::vector<std::string> addStores;
};
// "FILECODE=N|C|A|I" as a catalogue entry and a mode; nothing when it is not one.
std::optional<std::pair<const stations::CatalogueEntry*, stations::Mode>> parseModeArgument(
    const std::string& text);
// The help text of `station set`: every file code with the modes it offers, its row and
// its page, and what the role and price numbers mean.
std::string fileCodeHelp();
// `station set`: the station properties dialog's Apply without the window.
int runStationSet(app::Prompter& prompter, const StationSetOptions& options);
// `station remove`: the Remove command on the station.
int runStationRemove(app::Prompter& prompter, const std::string& code);
// `log`: the polling log's tree, or a station log's tree. Only reads: the window's size
// warning, whose Yes deletes the log, is no question for a command that shows it.
// With `clear`: the Clear button, "Are You Sure To Clear ?" and the file deleted on Yes
// (exit 1 on No).
int runLog(app::Prompter& prompter, const std::optional<std::string>& station, bool clear);

// `preferences`: every key of the Preferences and Schedule Setup dialogs as they would
// show it, the FTP password masked; nothing is written. `preferences set`: one key set as
// its dialog's OK sets it (1 with the message when the value is refused, the key unknown
// or a missing polling path given is not to be created). Throws settings::InvalidValue
// for a value that does not fit its key.
int runPreferences();
int runPreferencesSet(app::Prompter& prompter, const std::string& section, const std::string& key,
                      const std::string& value);
// The help text of `preferences set`: the keys and what each takes.
std::string preferencesHelp();

// `ftp-upload`, `ftp-download`: the FTP commands; 1 when CONNECTION_TYPE is not "FTP"
// or a transfer failed (logged "(Error)").
int runFtpUpload(app::Prompter& prompter);
int runFtpDownload(app::Prompter& prompter);
// `poll`: the "Polling" command; 1 when it is not available here, refused or failed.
int runPoll(app::Prompter& prompter);
// `ftp-check`: the FTP engine's connection check on the server of the FTP keys, one line
// per step with OK or FAILED and what to do; 0 when every step passed, else 1. Reads the
// settings only: it needs neither the databases nor the installation's lock.
int runFtpCheck();
// `schedule [--once]`: the schedule with today's date for every job; `once` runs one tick,
// prints only what ran and what was pruned, and returns 1 when a job did not complete.
int runSchedule(app::Prompter& prompter, bool once);
// `tidy [--keep-days N]`: moveOldFiles, then, with N, the files older than N days
// removed from the sent, taken-in and rejected packages and the working copies
// (housekeeping/prune.hpp). `clear-customer-points`: 1 at a main store (refused).
int runTidy(app::Prompter& prompter, std::optional<int> keepDays);
// Removes what is older than `keepDays` days below the polling root and prints, per
// folder and in all, what went; with WhenRemoved nothing when nothing went (the
// schedule, which cron may start every minute).
enum class PruneReport { Always, WhenRemoved };
void pruneOldFiles(const settings::Settings& settings, int keepDays, PruneReport report);
int runClearCustomerPoints(app::Prompter& prompter);

// `backup DIR`: an online backup of the four central databases with the settings files,
// in a dated folder below DIR, each file printed as it is written. The caller holds the
// installation's lock unless every central database is on a Firebird server. When the
// backup is written it ends the process with exit 0; it returns only by throwing.
int runBackup(const std::string& directory);

// `keys show`: this store's public signing key (made first when missing) as
// "Store <code> signing key", "Fingerprint <groups>" and its PEM block. `keys trust STORE
// FILE|-`: records a station's key from that text or a plain PEM public key (a file, or
// standard input for "-"), replacing the one recorded; 1 with the reason when the text
// names another store, or the key is this store's own or recorded for another station. `keys list`: the recorded keys with
// their fingerprints. Throw std::runtime_error when a file cannot be read or holds no key.
std::string keysHelp();
int runKeysShow();
int runKeysTrust(app::Prompter& prompter, const std::string& store, const std::string& source);
int runKeysList();

// `process-in [--date DD/MM/YYYY]`: takes in the packages of the given File Date (today
// without one); 1 after a refusal or when a package could not be unpacked (logged).
// `process-out`: the Process Out command and its run over [from, to] (the dialog's
// dates when not given).
int runProcessOut(app::Prompter& prompter, const std::optional<std::string>& from,
                  const std::optional<std::string>& to);
// `packages`: per station the packages to send, waiting, rejected and taken in.
// `packages retry FILE`: a rejected package back to Files/. `packages discard FILE`:
// removes it after asking (1 on No). Both throw std::runtime_error when no station has
// the file in Rejected/.
int runPackages();
int runPackagesRetry(const std::string& file);
int runPackagesDiscard(app::Prompter& prompter, const std::string& file);
// Each warning as a line "Warning: ..." on stderr.
void printWarnings(const std::vector<std::string>& warnings);
// `process-in`: the packages of the File Date (default today); packages of other days
// that wait are named on stderr and in the logs. With `waiting` they are taken in first,
// oldest day first, each as its own unit.
int runProcessIn(app::Prompter& prompter, const std::optional<std::string>& fileDate, bool waiting);

}  // namespace polling::cli
