#pragma once
// An installation (main store 0000) with stations, for the transfer tests.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "db/sql.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/temp_dir.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::test {

class TransferTest : public InstallationTest {
 protected:
  void TearDown() override { setClock(nullptr); }

  // POL_STATION rows in this order, with their P_ACTIVE.
  void addStations(std::initializer_list<std::pair<std::string, std::string>> stations) {
    for (const auto& [store, active] : stations)
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES (" + db::quote(store) + ", " +
                       db::quote(active) + ")"});
  }
  std::string connectStamp(const std::string& store) {
    return scalar("ZorvStk", "SELECT P_CONNECT FROM POL_STATION WHERE P_STORE = " + db::quote(store)).value_or("");
  }
  // The engine the build puts beside the executable.
  static std::string enginePath() { return (std::filesystem::path(POLLING_EXE).parent_path() / "libFtpE.so").string(); }
  std::string root() { return home.file("DB/Polling"); }
  void ftp(const std::string& key, const std::string& value) { writeIni("Polling.ini", "FTP", key, value); }
  static void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Runs one FTP command in-process as the store `own` ("Y" main store, else remote),
  // showing the packages on `view` when one is given.
  transfer::CommandResult command(transfer::FtpJob job, const std::string& own, const std::string& mainStore,
                                  app::RunView* view = nullptr) {
    stations::PollingData dm;
    settings::Settings settings(home.file("Polling.ini"));
    const app::StoreIdentity identity{mainStore, false, "N", own};
    transfer::FtpContext context{dm, settings, identity, prompter, enginePath(), std::chrono::milliseconds(0)};
    context.view = view;
    return job == transfer::FtpJob::Send ? transfer::ftpUpload(context, false, false)
                                         : transfer::ftpDownload(context, false, false);
  }

  // A package of the main store 0000 for station 0001, and the server folder it goes to.
  static inline const std::string kPackage = "M-2024-03-05-0001.#ZV";
  static inline const std::string kOutbox = "Polling/Out/0001/Files/0000/";

  RecordingPrompter prompter;
  std::string pollingLog() { return readFile(home.file("Log/Polling/Polling.Log")); }
  std::string stationLog(const std::string& store) { return readFile(home.file("Log/Polling/Polling-" + store + ".Log")); }
};

}  // namespace polling::test
