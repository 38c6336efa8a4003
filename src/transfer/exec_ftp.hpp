#pragma once
// runFtpJob: the job file FtpE.ini for all stations, and one run of the FTP engine on it.
#include <chrono>
#include <string>
#include <vector>

#include "platform/prompter.hpp"
#include "platform/run_view.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"
#include "transfer/ftp_engine.hpp"

namespace polling::transfer {

// What the transfer commands work with; everything given must outlive the calls.
struct FtpContext {
  stations::PollingData& dm;
  settings::Settings& settings;
  const app::StoreIdentity& identity;
  app::Prompter& prompter;
  std::string enginePath = defaultEnginePath();
  // The rest after each engine run of a command.
  std::chrono::milliseconds pause{1000};
  // What became of each file in the engine runs of the last transfer command, in the
  // order of the runs; emptied when a transfer command starts.
  std::vector<EngineFile> files{};
  // Where the packages are shown as they move (the station among the stations on Gauge1,
  // the package's per cent on Gauge2); none when null. Must outlive the calls.
  app::RunView* view = nullptr;
};

// The job letter: "S" puts this store's packages on the server, "R" fetches the
// packages addressed to it.
enum class FtpJob : char { Send = 'S', Receive = 'R' };

// "FTP Upload" for Send, "FTP Download" for Receive: how the logs name a transfer.
const char* activityOf(FtpJob job);

struct JobStation {
  std::string store;  // P_STORE
  std::string desc;   // StationDesc, empty when the store has no MAS_STORE row
};

// The job file's text: section SYSTEM from the FTP keys (with the job writer's
// defaults; USE_TLS, TLS_VERIFY, TLS_CA_FILE and TLS_MAX_VERSION only when USE_TLS is
// not "0"),
// LOCATION, and one section per station in the order given, with the station's folders
// below POLLING_PATH + "/". Lines end in "\n".
std::string ftpJobText(const settings::Settings& settings, const std::string& ownStore, FtpJob job,
                       const std::vector<JobStation>& stations);

// Program directory + "/FtpE.ini".
std::string ftpJobFile();

// Deletes the job file, writes it anew (owner-only: it holds the password) for every row
// of POL_STATION, stamping each row's P_CONNECT with the current date and time, and runs
// the engine once. Every failure the engine reports is written to the polling log
// ("#12 ") and the station's log ("#1  ") as the activity, " : ", the engine's text and
// "   (Error)". An engine that cannot be loaded is shown through the prompter ("Load
// Library Failed", "GetProcAddress Failed") and logged the same way; the job file and
// the stamps stay. A station whose folder, Files/ or Sent/ leads out of the polling root
// through a symbolic link is left out (not stamped) and logged as the activity, " : ",
// the link and "   (Skipped)".
// What the engine reports of each file is added to context.files; each package sent or
// fetched is written to its station's log ("#1  ") as the activity, " : ", the file name
// and "   (Sent)" or "   (Fetched)".
// Returns true when the engine ran, reported no failure and no station was left out.
// Throws DbError when a stamp
// cannot be posted, std::runtime_error when the job file or a log cannot be written.
bool runFtpJob(FtpContext& context, FtpJob job);

// The connection check of the FTP engine on the server of the FTP keys: writes the
// check's job file (section SYSTEM, no station; removed afterwards), stamps nothing and
// runs the check. Throws
// EngineError when the engine cannot be loaded, std::runtime_error when the job file
// cannot be written.
std::vector<EngineCheckStep> checkFtpServer(const settings::Settings& settings, const std::string& enginePath);

// Sets P_CONNECT of stationTable's current row to now and posts it; nothing when the
// table has no rows.
void stampConnect(stations::PollingData& dm);

}  // namespace polling::transfer
