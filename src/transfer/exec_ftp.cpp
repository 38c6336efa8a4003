#include "transfer/exec_ftp.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/program_dir.hpp"
#include "platform/root_guard.hpp"
#include "settings/polling_tree.hpp"
#include "transfer/engine/ftpe_api.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;

// One section of the job file.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::string text(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    out += "[" + s.name + "]\n";
    for (const auto& [key, value] : s.keys) out += key + "=" + value + "\n";
  }
  return out;
}

// The TLS keys follow only when TLS is asked for, so that a job without it is the job
// file as it always was.
Section systemSection(const settings::Settings& settings) {
  Section system{"SYSTEM",
                 {{"SERVER_HOSTNAME", settings.read(settings::kJobServerHostname)},
                  {"USER_NAME", settings.read(settings::kJobUserName)},
                  {"PASSWORD", settings.read(settings::kJobPassword)},
                  {"USED_PASSIVE", settings.read(settings::kJobUsedPassive)},
                  {"CREATE_LOG_FILE", settings.read(settings::kJobCreateLogFile)}}};
  const std::string tls = settings.read(settings::kUseTls);
  if (tls == settings::kUseTls.defaultValue) return system;
  system.keys.insert(system.keys.end(), {{"USE_TLS", tls},
                                         {"TLS_VERIFY", settings.read(settings::kTlsVerify)},
                                         {"TLS_CA_FILE", settings.read(settings::kTlsCaFile)},
                                         {"TLS_MAX_VERSION", settings.read(settings::kTlsMaxVersion)}});
  return system;
}

// The server folder that holds what `sender` sent to `recipient`.
std::string serverFolder(const std::string& recipient, const std::string& sender) {
  return "/Polling/Out/" + recipient + "/Files/" + sender + "/";
}

// The station's folder that a job works in: what is sent lies under Out/<store>/, what is
// received goes to In/<store>/.
std::string localFolder(const settings::Settings& settings, FtpJob job, const std::string& store) {
  return settings::pollingRoot(settings) + "/" + (job == FtpJob::Send ? "Out/" : "In/") + store + "/";
}

// A station whose folder, Files/ or Sent/ leads out of the polling root through a
// symbolic link is left out of the job, and named in the logs.
bool foldersInsideRoot(const settings::Settings& settings, FtpJob job, const std::string& store) {
  const std::string local = localFolder(settings, job, store);
  try {
    const RootGuard guard(settings::pollingRoot(settings));
    for (const char* dir : {"", "Files/", "Sent/"}) guard.require(local + dir);
    return true;
  } catch (const LinkOutOfRoot& e) {
    logs::logSkipped(store, std::string(activityOf(job)) + " : " + e.what());
    return false;
  }
}

// What is sent goes to the station's folder on the server; what is received comes from
// this store's folder.
Section stationSection(const settings::Settings& settings, const std::string& own, FtpJob job,
                       const JobStation& station) {
  const bool send = job == FtpJob::Send;
  const std::string local = localFolder(settings, job, station.store);
  const std::string remote = send ? serverFolder(station.store, own) : serverFolder(own, station.store);
  return {station.store,
          {{"LOCATION_NAME", station.desc},
           {"JOB", std::string(1, static_cast<char>(job))},
           {"LOCAL_FILE", local + "Files/"},
           {"SENT_FILE", local + "Sent/"},
           {"FTP_FILE", remote},
           {"REPLACE_LOCAL_EXISTS_FILE", settings.read(settings::kJobReplaceLocalExistsFile)},
           {"DELETE_FTP_FILE_AFTER_RECEIVED", settings.read(settings::kJobDeleteFtpFileAfterReceived)}}};
}

// Replaces the file with `content`, readable by its owner alone from the start.
void writeOwnerOnly(const std::string& file, const std::string& content) {
  writeFileAtomically(file, content, S_IRUSR | S_IWUSR);
}

void logFailure(FtpJob job, const std::string& store, const std::string& text) {
  const std::string line = std::string(activityOf(job)) + " : " + text + "   (Error)";
  logs::writePollingLog(logs::kStep, store, line);
  if (!store.empty()) logs::writeStationLog(logs::kTop, store, line);
}

// A package sent or fetched, in the station's log: what follows a failed transfer.
void logTransferred(FtpJob job, const EngineFile& file) {
  if (file.store.empty() || (file.outcome != "Sent" && file.outcome != "Fetched")) return;
  logs::writeStationLog(logs::kTop, file.store,
                        std::string(activityOf(job)) + " : " + file.name + "   (" + file.outcome + ")");
}

// Shows on `view` how the engine moves the packages: the station and its place among
// the stations, the package and its per cent. Repaints only when something shown changes.
EngineProgress progressOn(app::RunView& view, FtpJob job, const std::vector<JobStation>& stations) {
  return [&view, job, &stations, shown = std::string()](const std::string& store, const std::string& name,
                                                        long long done, long long total) mutable {
    const auto at = std::find_if(stations.begin(), stations.end(), [&](const JobStation& s) { return s.store == store; });
    const int stationPercent = app::percentOf(static_cast<int>(at - stations.begin()), static_cast<int>(stations.size()));
    const int packagePercent = total > 0 ? static_cast<int>(std::min(done, total) * 100 / total) : 0;
    const std::string now = store + '\t' + name + '\t' + std::to_string(packagePercent);
    if (now == shown) return;
    shown = now;
    view.setText(app::RunLabel::lblStation, store);
    view.setText(app::RunLabel::lblStatus, job == FtpJob::Send ? "Sending" : "Receiving");
    view.setText(app::RunLabel::lblFiles, name);
    view.setProgress(app::RunGauge::Gauge1, stationPercent);
    view.setProgress(app::RunGauge::Gauge2, packagePercent);
    view.repaint();
  };
}

}  // namespace

const char* activityOf(FtpJob job) { return job == FtpJob::Send ? "FTP Upload" : "FTP Download"; }

std::string ftpJobText(const settings::Settings& settings, const std::string& ownStore, FtpJob job,
                       const std::vector<JobStation>& stations) {
  std::vector<Section> sections{systemSection(settings),
                                {"LOCATION", {{"NO_LOCATION", std::to_string(stations.size())}}}};
  for (size_t i = 0; i < stations.size(); ++i) sections[1].keys.emplace_back(std::to_string(i + 1), stations[i].store);
  for (const JobStation& station : stations) sections.push_back(stationSection(settings, ownStore, job, station));
  return text(sections);
}

std::string ftpJobFile() { return programDir() + "/FtpE.ini"; }

std::vector<EngineCheckStep> checkFtpServer(const settings::Settings& settings, const std::string& enginePath) {
  // A job file of its own, so that a check never rewrites the one of a transfer that
  // the schedule or the window runs meanwhile; it holds the password, so it goes after.
  const std::string file = programDir() + "/" + ftpe::kCheckJobFile;
  writeOwnerOnly(file, ftpJobText(settings, "", FtpJob::Send, {}));
  struct Remove {
    std::string file;
    ~Remove() {
      std::error_code ec;
      fs::remove(file, ec);
    }
  } remove{file};
  return checkWithFtpEngine(enginePath);
}

void stampConnect(stations::PollingData& dm) {
  auto& station = dm.stationTable;
  if (station.isEmpty() || station.eof()) return;
  station.edit();
  station.setField("P_CONNECT", dbTimestamp(clock().now()));
  station.post();
}

bool runFtpJob(FtpContext& context, FtpJob job) {
  auto& table = context.dm.stationTable;
  std::vector<JobStation> stations;
  bool allInside = true;
  for (table.first(); !table.eof() && !table.isEmpty(); table.next()) {
    const std::string store = table.text("P_STORE");
    if (!foldersInsideRoot(context.settings, job, store)) {
      allInside = false;
      continue;
    }
    stations.push_back({store, context.dm.lookupStation(store).desc});
    stampConnect(context.dm);
  }
  table.first();
  writeOwnerOnly(ftpJobFile(), ftpJobText(context.settings, context.identity.defaultStore, job, stations));
  EngineRun run;
  try {
    run = runFtpEngine(context.enginePath, context.view ? progressOn(*context.view, job, stations) : EngineProgress{});
  } catch (const EngineError& e) {
    context.prompter.error(e.what());
    logFailure(job, "", e.what());
    return false;
  }
  for (const EngineFailure& f : run.failures) logFailure(job, f.store, f.text);
  for (const EngineFile& f : run.files) logTransferred(job, f);
  context.files.insert(context.files.end(), run.files.begin(), run.files.end());
  return run.failures.empty() && allInside;
}

}  // namespace polling::transfer
