// zorvan-polling: the desktop program without a command, the headless front end with one.
#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>

#include "app/init_store.hpp"
#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "cli/headless_prompter.hpp"
#include "housekeeping/backup.hpp"
#include "platform/date_text.hpp"
#include "platform/program_dir.hpp"
#include "stations/catalogue.hpp"

#ifdef POLLING_HAVE_GUI
#include "gui/main_window.hpp"
#endif

// Parses the command line, then dispatches. With no subcommand, a build with the desktop program
// starts it; otherwise the single subcommand runs after the installation check and, for most
// commands, the instance lock. Parse errors give 2, a missing installation 1 (3 for status
// --check), and an exception 1; otherwise the exit code is the command's own result.
int main(int argc, char** argv) {
  CLI::App cli{"Zorvan POS Polling Module"};
  // At most one top-level subcommand may be given; none at all is allowed so the desktop program
  // can start.
  cli.require_subcommand(0, 1);
  std::string home;
  bool yes = false;
  // The value takes effect only after parsing, through setProgramDir, before anything reads
  // programDir.
  cli.add_option("--home", home, "Program directory (default: the executable's directory)");
  cli.add_flag("--yes", yes, "Answer Yes to every confirmation");

  // Store codes are four characters in every table that holds them: a longer one is
  // refused here, before any SQL sees it.
  const auto storeCode = CLI::Validator(
      [](std::string& text) {
        // An empty code, or one of five or more characters, fails: "ABCDE" is rejected with this
        // message and "0001" passes.
        return !text.empty() && text.size() <= 4 ? std::string() : "a store code has 1 to 4 characters: " + text;
      },
      "CODE");

  polling::app::InitOptions init;
  // Kept as text for the IsMember check, and turned into a StoreRole only when init runs.
  std::string role = "main";
  auto* initCmd = cli.add_subcommand("init", "Create the databases and settings of an installation");
  initCmd->add_option("--store", init.store, "Own store code")->required()->check(storeCode);
  initCmd->add_option("--desc", init.desc, "Own store description");
  initCmd->add_option("--role", role, "main, remote or infocenter")
      ->check(CLI::IsMember({"main", "remote", "infocenter"}));
  initCmd->add_flag("--stock-post", init.stockPost, "A remote store that posts stock");
  initCmd->add_option("--polling-path", init.pollingPath, "Polling root directory");

  auto* stationsCmd = cli.add_subcommand("stations", "List the stations");

  auto* statusCmd = cli.add_subcommand("status", "The health of the exchange: per station its last runs, "
                                                 "waiting and rejected packages, last error and verdict");
  bool statusJson = false, statusCheck = false;
  auto* statusJsonOpt = statusCmd->add_flag("--json", statusJson, "Print it as JSON");
  // --check excludes --json, so CLI11 rejects a command line that gives both.
  auto* statusCheckOpt =
      statusCmd->add_flag("--check", statusCheck, "One line; exit 0 all O.K., 1 a station late, 2 a station in error")
          ->excludes(statusJsonOpt);
  std::string statusHtml, statusMetrics;
  // --html and --metrics each exclude --json and --check, but both may be given together; either
  // one sends status to runStatusFiles.
  for (auto* fileOpt :
       {statusCmd->add_option("--html", statusHtml,
                              "Write the status and the last 30 days of every station as one HTML page to FILE"),
        statusCmd->add_option("--metrics", statusMetrics,
                              "Write the status as Prometheus metrics to FILE (node_exporter's textfile collector)")})
    fileOpt->type_name("FILE")->excludes(statusJsonOpt)->excludes(statusCheckOpt);

  auto* storesCmd = cli.add_subcommand("stores", "List the stores; add or remove one");
  std::string storeCodeArg, storeDesc;
  auto* storeAddCmd = storesCmd->add_subcommand("add", "Add a store that stations may be");
  storeAddCmd->add_option("CODE", storeCodeArg, "Store code")->required()->check(storeCode);
  storeAddCmd->add_option("--desc", storeDesc, "Store description")->required();
  auto* storeRemoveCmd = storesCmd->add_subcommand("remove", "Remove a store that no station uses");
  storeRemoveCmd->add_option("CODE", storeCodeArg, "Store code")->required()->check(storeCode);

  polling::cli::StationSetOptions set;
  std::string active;
  // The 9 defaults never reach set on their own: a value is copied into set only when its option
  // was given.
  int stationRole = 9, price = 9;
  auto* stationCmd = cli.add_subcommand("station", "Set or remove a station");
  // A bare station is a parse error; set or remove must follow it.
  stationCmd->require_subcommand(1);
  auto* setCmd = stationCmd->add_subcommand("set", "Apply a station's properties");
  setCmd->footer(polling::cli::fileCodeHelp());
  setCmd->add_option("CODE", set.code, "Station store code")->required()->check(storeCode);
  std::vector<std::string> activeFlags;
  // --active accepts exactly the flags of the catalogue's active choices.
  for (const polling::stations::ActiveChoice& choice : polling::stations::kActiveChoices)
    activeFlags.push_back(choice.flag);
  auto* activeOpt = setCmd->add_option("--active", active, "T both ways, O out, I in, F none")
                        ->check(CLI::IsMember(activeFlags));
  auto* roleOpt = setCmd->add_option("--role", stationRole, "Store status 0 to 3, 9 none")
                      ->check(CLI::IsMember({0, 1, 2, 3, 9}));
  auto* priceOpt = setCmd->add_option("--price", price, "Price level option 0 to 3, 9 none")
                       ->check(CLI::IsMember({0, 1, 2, 3, 9}));
  // --mode may be repeated, and each text is checked at parse time, so runStationSet receives only
  // texts that parseModeArgument accepts.
  setCmd->add_option("--mode", set.modes, "FILECODE=N|C|A|I")
      ->check(CLI::Validator(
          [](std::string& text) {
            return polling::cli::parseModeArgument(text) ? std::string()
                                                         : "not a FILECODE=N|C|A|I: " + text;
          },
          "FILECODE=N|C|A|I"));
  setCmd->add_option("--add-store", set.addStores, "Additional store code")->check(storeCode);
  std::string removeCode;
  auto* removeCmd = stationCmd->add_subcommand("remove", "Remove a station and its job rows");
  removeCmd->add_option("CODE", removeCode, "Station store code")->required()->check(storeCode);

  std::string logStation;
  auto* logCmd = cli.add_subcommand("log", "Show the polling log, or a station log");
  auto* logStationOpt = logCmd->add_option("--station", logStation, "Station store code")->check(storeCode);
  bool logClear = false;
  logCmd->add_flag("--clear", logClear, "Clear the log (asks \"Are You Sure To Clear ?\"; --yes answers Yes)");

  auto* preferencesCmd =
      cli.add_subcommand("preferences", "Show the preferences and schedule settings of Polling.ini");
  std::string prefSection, prefKey, prefValue;
  auto* preferencesSetCmd = preferencesCmd->add_subcommand("set", "Set one key of the preferences or the schedule");
  preferencesSetCmd->footer(polling::cli::preferencesHelp());
  preferencesSetCmd->add_option("SECTION", prefSection, "Section, e.g. FTP")->required();
  preferencesSetCmd->add_option("KEY", prefKey, "Key, e.g. SERVER_HOSTNAME")->required();
  preferencesSetCmd->add_option("VALUE", prefValue, "Value; \"\" for an empty one")->required();

  auto* packagesCmd = cli.add_subcommand(
      "packages", "List each station's packages: to send, waiting, rejected and taken in");
  std::string packageFile;
  auto* packagesRetryCmd =
      packagesCmd->add_subcommand("retry", "Move a rejected package back to Files for the next Process In");
  packagesRetryCmd->add_option("FILE", packageFile, "The rejected package (its name or path)")->required();
  auto* packagesDiscardCmd = packagesCmd->add_subcommand("discard", "Remove a rejected package (asks; --yes)");
  // retry and discard write the same variable, which is safe because only one subcommand of
  // packages can be given.
  packagesDiscardCmd->add_option("FILE", packageFile, "The rejected package (its name or path)")->required();

  auto* keysCmd = cli.add_subcommand("keys", "Show this store's signing key; record and list its stations' keys");
  keysCmd->require_subcommand(1);
  auto* keysShowCmd = keysCmd->add_subcommand(
      "show", "Print this store's public signing key with its fingerprint, for keys trust at its stations");
  std::string keyStore, keySource;
  auto* keysTrustCmd = keysCmd->add_subcommand(
      "trust", "Record the key a station's packages must be signed with (replaces the one recorded)");
  keysTrustCmd->add_option("STORE", keyStore, "The station's store code")->required()->check(storeCode);
  keysTrustCmd->add_option("FILE", keySource, "What keys show printed at the station, or a PEM public key; - for "
                                              "standard input")
      ->required();
  auto* keysListCmd = keysCmd->add_subcommand("list", "List the stations' recorded keys with their fingerprints");
  // Set after the subcommands, which would inherit it.
  keysCmd->footer(polling::cli::keysHelp());

  auto* ftpUploadCmd = cli.add_subcommand("ftp-upload", "Send the packages of every station through FTP");
  auto* ftpDownloadCmd = cli.add_subcommand("ftp-download", "Fetch the packages addressed to this store through FTP");
  auto* pollCmd = cli.add_subcommand("poll", "Connect by the connection type of the preferences");
  auto* ftpCheckCmd = cli.add_subcommand(
      "ftp-check", "Check the FTP server of the preferences: connect, TLS, login, /Polling, a probe file");
  bool scheduleOnce = false;
  auto* scheduleCmd = cli.add_subcommand("schedule", "Run the schedule with today's date until stopped");
  scheduleCmd->add_flag("--once", scheduleOnce, "Run one tick at the current minute");
  auto* tidyCmd = cli.add_subcommand("tidy", "Move old packages of the first station from Files to Sent");
  int keepDays = 0;
  // A value of 0 never reaches runTidy: the range starts at 1, and the count is passed only when
  // the option was given.
  auto* keepDaysOpt = tidyCmd->add_option("--keep-days", keepDays,
                                          "Then remove sent, taken-in and rejected packages and working "
                                          "copies older than N days (never those waiting in Files)")
                          ->check(CLI::Range(1, 36500));
  std::string backupDir;
  auto* backupCmd = cli.add_subcommand("backup", "Back up the central databases (online, as gbak does) with "
                                                 "Polling.ini, Register.ini and Database.ini into a dated folder");
  backupCmd->add_option("DIR", backupDir, "Folder that receives the dated backup folder")->required();
  auto* clearPointsCmd = cli.add_subcommand("clear-customer-points", "Clear the outlet customer-point records");

  // Dates are checked only for their form here; the commands receive the text, not a parsed date.
  const auto dateCheck = CLI::Validator(
      [](std::string& text) {
        return polling::parseShortDate(text) ? std::string() : "not a date DD/MM/YYYY: " + text;
      },
      "DD/MM/YYYY");
  std::string processOutFrom, processOutTo;
  auto* processOutCmd = cli.add_subcommand("process-out", "Build a package for every station active for sending");
  auto* fromOpt = processOutCmd->add_option("--from", processOutFrom, "From date DD/MM/YYYY")->check(dateCheck);
  auto* toOpt = processOutCmd->add_option("--to", processOutTo, "To date (file date) DD/MM/YYYY")->check(dateCheck);

  std::string processInDate;
  auto* processInCmd = cli.add_subcommand("process-in", "Take in the packages received from the stations");
  auto* processInDateOpt =
      processInCmd->add_option("--date", processInDate, "File Date DD/MM/YYYY (default: today)")->check(dateCheck);
  bool processInWaiting = false;
  processInCmd->add_flag("--waiting", processInWaiting,
                         "First take in the packages of other days waiting in each station's Files, oldest first");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // cli.exit prints the help or the error; a help request returns 0, and any real parse error
    // becomes 2.
    const int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (!home.empty()) polling::setProgramDir(home);
  // Message boxes go to stderr, which leaves stdout for each command's own output.
  polling::cli::HeadlessPrompter prompter(yes, std::cerr);

  try {
#ifdef POLLING_HAVE_GUI
    // The desktop program takes the installation's lock itself, so that a second copy
    // is told in a message box.
    if (cli.get_subcommands().empty()) return polling::gui::runDesktop(argc, argv);
#endif
    // A fresh installation starts with its program directory; every other command needs
    // one that init has made.
    if (*initCmd) std::filesystem::create_directories(polling::programDir());
    // Any command other than init stops here when there is no installation, before any lock is
    // taken.
    if (!*initCmd && !cli.get_subcommands().empty() && !polling::app::installationExists(polling::programDir())) {
      const std::string why = "No installation in " + polling::programDir() + ": run init";
      // A monitoring plugin that cannot look reports UNKNOWN.
      if (*statusCmd && statusCheck) {
        // A status --check reports this as a one-line UNKNOWN with exit code 3.
        std::cout << "POLLING UNKNOWN - " << why << "\n";
        return 3;
      }
      std::cerr << why << "\n";
      return 1;
    }
    // Looking must not stop the schedule: `log` reads files only and takes no lock, nor
    // does `preferences` without `set` need it (it reads the settings files only), nor
    // `ftp-check` (its job file is its own), nor `keys show` and `keys list` (key files
    // only; a missing own key is made without replacing one made at the same moment);
    // `stations` and `status` take the lock when it is free (and then may open the
    // databases), else they read the logs and folders. Every other command needs it.
    const bool looksOnly = *stationsCmd || *statusCmd || (*logCmd && !logClear) ||
                           (*preferencesCmd && !*preferencesSetCmd) || *ftpCheckCmd ||
                           (*packagesCmd && !*packagesRetryCmd && !*packagesDiscardCmd) || *keysShowCmd ||
                           *keysListCmd;
    std::optional<polling::InstanceLock> lock;
    // backup is decided before the general lock: with the central databases on a server it runs
    // with no lock at all.
    if (*backupCmd) {
      // Databases on a server are backed up beside the schedule; embedded ones only while
      // no other copy of the program has them open.
      if (!polling::housekeeping::centralDatabasesOnServer()) {
        // When acquire returns nothing, the backup is refused with exit 1.
        lock = polling::InstanceLock::acquire(polling::programDir(), polling::app::kInstanceName);
        if (!lock) {
          std::cerr << "The schedule or another copy of the program holds the embedded databases: stop it "
                       "for the backup, or put the central databases on a Firebird server to back them up "
                       "while it runs\n";
          return 1;
        }
      }
      return polling::cli::runBackup(backupDir);
    }
    if (!looksOnly) {
      // Every command that changes something goes through checkPreviousInstance with the prompter;
      // getting no lock ends the run with exit 1.
      lock = polling::app::checkPreviousInstance(polling::app::kInstanceName, prompter);
      if (!lock) return 1;
    } else if (*stationsCmd || *statusCmd) {
      // stations and status only try the lock, and do not fail without it; whether they got it
      // picks between the database and file-based variants below.
      lock = polling::InstanceLock::acquire(polling::programDir(), polling::app::kInstanceName);
    }
    if (*initCmd) {
      static const std::map<std::string, polling::app::StoreRole> roles{
          {"main", polling::app::StoreRole::Main},
          {"remote", polling::app::StoreRole::Remote},
          {"infocenter", polling::app::StoreRole::InfoCenter}};
      // at cannot throw here, because IsMember has already limited role to this map's keys.
      init.role = roles.at(role);
      return polling::cli::runInit(init);
    }
    // Without the lock, stations lists from files instead of the databases.
    if (*stationsCmd) return lock ? polling::cli::runStations(prompter) : polling::cli::runStationsFromFiles();
    // With --html or --metrics the files are written, in place of the table, JSON or check output.
    if (*statusCmd && !(statusHtml.empty() && statusMetrics.empty()))
      return polling::cli::runStatusFiles(prompter, lock.has_value(), statusHtml, statusMetrics);
    if (*statusCmd)
      return polling::cli::runStatus(prompter, lock.has_value(),
                                     statusJson    ? polling::cli::StatusOutput::Json
                                     : statusCheck ? polling::cli::StatusOutput::Check
                                                   : polling::cli::StatusOutput::Table);
    // Each nested subcommand is tested before its parent, so a bare stores lists the stores while
    // stores add and stores remove are handled first.
    if (*storeAddCmd) return polling::cli::runStoreAdd(prompter, storeCodeArg, storeDesc);
    if (*storeRemoveCmd) return polling::cli::runStoreRemove(prompter, storeCodeArg);
    if (*storesCmd) return polling::cli::runStores(prompter);
    if (*setCmd) {
      // Only options that were given are copied, so absent ones stay unset in set instead of
      // taking the 9 defaults.
      if (*activeOpt) set.active = active;
      if (*roleOpt) set.role = stationRole;
      if (*priceOpt) set.price = price;
      return polling::cli::runStationSet(prompter, set);
    }
    if (*removeCmd) return polling::cli::runStationRemove(prompter, removeCode);
    if (*preferencesSetCmd) return polling::cli::runPreferencesSet(prompter, prefSection, prefKey, prefValue);
    if (*preferencesCmd) return polling::cli::runPreferences();
    // packages retry and discard come before the bare packages listing for the same reason as
    // stores.
    if (*packagesRetryCmd) return polling::cli::runPackagesRetry(packageFile);
    if (*packagesDiscardCmd) return polling::cli::runPackagesDiscard(prompter, packageFile);
    if (*packagesCmd) return polling::cli::runPackages();
    if (*keysShowCmd) return polling::cli::runKeysShow();
    if (*keysTrustCmd) return polling::cli::runKeysTrust(prompter, keyStore, keySource);
    if (*keysListCmd) return polling::cli::runKeysList();
    if (*ftpUploadCmd) return polling::cli::runFtpUpload(prompter);
    if (*ftpDownloadCmd) return polling::cli::runFtpDownload(prompter);
    if (*pollCmd) return polling::cli::runPoll(prompter);
    if (*ftpCheckCmd) return polling::cli::runFtpCheck();
    if (*scheduleCmd) return polling::cli::runSchedule(prompter, scheduleOnce);
    // The day count is passed only when --keep-days was given; otherwise tidy only moves packages.
    if (*tidyCmd) return polling::cli::runTidy(prompter, *keepDaysOpt ? std::optional(keepDays) : std::nullopt);
    if (*clearPointsCmd) return polling::cli::runClearCustomerPoints(prompter);
    if (*processOutCmd)
      return polling::cli::runProcessOut(prompter, *fromOpt ? std::optional(processOutFrom) : std::nullopt,
                                         *toOpt ? std::optional(processOutTo) : std::nullopt);
    if (*processInCmd)
      return polling::cli::runProcessIn(prompter,
                                        *processInDateOpt ? std::optional(processInDate) : std::nullopt,
                                        processInWaiting);
    // Reached only for log, the last command, with or without --clear.
    if (*logCmd)
      return polling::cli::runLog(prompter, *logStationOpt ? std::optional(logStation) : std::nullopt, logClear);
#ifndef POLLING_HAVE_GUI
    // Only a run without a command gets here, and only in a build without the desktop program,
    // where that case has not already returned.
    std::cerr << "This build has no desktop program; give a command (see --help)\n";
#endif
    return 2;
  } catch (const std::exception& e) {
    // An exception from any command, or from create_directories, prints as one line on stderr with
    // exit code 1.
    std::cerr << e.what() << "\n";
    return 1;
  }
}
