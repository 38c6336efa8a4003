#include "process_in/package_reader.hpp"

#include <filesystem>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/kill_point.hpp"
#include "platform/sha256.hpp"
#include "platform/zip_archive.hpp"
#include "process_out/package_manifest.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using process_out::PackageManifest;
using process_out::PackageNames;
using process_out::PackageStation;

const std::string kActivity = "De-Compressing";
// Packages without a package key are not encrypted, but one that is, with ZIP's standard
// encryption under this password, is read as well.
const std::string kPackagePassword = "plovertan";

constexpr const char* kPartDescriptions[] = {"Received Sys File", "Received App File", "Received Stk File",
                                             "Received His File"};
// What each part archive must yield.
constexpr const char* kPartDatabases[] = {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"};

// The combined archive and the four parts: the gauge moves in fifths.
constexpr int kSteps = 5;

// A fault of the package itself, as opposed to one of this machine.
class PackageFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// WinZip AES entries open with the chain's package key `key`, the others as they always
// did: a station that has its key already still reads the plain packages of one that
// has not.
void extractArchive(const std::string& archive, const std::string& dir, const std::string& key) {
  try {
    ZipArchive zip = ZipArchive::open(archive);
    zip.setPassword(kPackagePassword);
    zip.setAesPassword(key);
    zip.extractAll(dir);
  } catch (const WrongPassword&) {
    throw PackageFault(key.empty() ? "The package is encrypted and no package key (PACKAGE_KEY) is set"
                                   : "The package key (PACKAGE_KEY) does not open this package");
  } catch (const std::runtime_error& e) {
    throw PackageFault(e.what());
  }
}

void emptyDirectory(const std::string& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

void showProgress(app::RunView& view, int step) {
  view.setProgress(RunGauge::Gauge2, app::percentOf(step, kSteps));
  view.repaint();
}

// The manifest must describe this package: from the station, to this store, of this
// day, with every part it names intact.
void checkManifest(const PackageManifest& m, const PackageStation& station, const std::string& day,
                   const PackageNames& names, const std::string& received) {
  if (m.sender != station.station) throw PackageFault("Package sent by " + m.sender + ", not " + station.station);
  if (m.receiver != station.ownStore) throw PackageFault("Package addressed to " + m.receiver);
  if (m.fileDate != day) throw PackageFault("Package of " + m.fileDate + ", not " + day);
  for (const std::string& part : names.parts)
    if (std::none_of(m.parts.begin(), m.parts.end(), [&](const auto& p) { return p.name == part; }))
      throw PackageFault("Manifest names no part " + part);
  for (const process_out::ManifestPart& part : m.parts) {
    const fs::path file = received + part.name;
    if (!fs::is_regular_file(file)) throw PackageFault("Part " + part.name + " is missing");
    if (process_out::describePart(file) != part) throw PackageFault("Part " + part.name + " is damaged");
  }
}

RestoreResult unpackParts(const PackageStation& station, const PackageNames& names, std::chrono::year_month_day fileDate,
                          const std::string& combined, app::RunView& view, Restore& restore) {
  const std::string in = process_out::inDir(station);
  const std::string received = in + "Received/";
  const std::string process = in + "Process/";
  showProgress(view, 1);
  extractArchive(combined, received, station.packageKey);
  process_out::logPackingStep(station.station, combined, "Done");
  if (fs::exists(received + process_out::kManifestName)) {
    PackageManifest manifest;
    try {
      manifest = process_out::readManifest(received + process_out::kManifestName);
    } catch (const std::runtime_error& e) {
      throw PackageFault(e.what());
    }
    checkManifest(manifest, station, packageDate(localMidnight(fileDate)), names, received);
    restore.packageId = manifest.packageId;
  }
  killPoint("unpacking");
  for (size_t k = 0; k < names.parts.size(); ++k) {
    const std::string description = kPartDescriptions[k];
    view.setText(RunLabel::lblFiles, names.parts[k]);
    view.setText(RunLabel::lblDesc, description);
    view.repaint();
    const std::string part = received + names.parts[k];
    if (!fs::exists(part)) {
      view.setText(RunLabel::lblDesc, description + " Not Found");
      view.repaint();
      process_out::logPackingStep(station.station, part, "Not Found");
      throw PackageFault(description + " Not Found");
    }
    showProgress(view, static_cast<int>(k) + 2);
    extractArchive(part, process, station.packageKey);
    if (!fs::is_regular_file(process + kPartDatabases[k]))
      throw PackageFault(names.parts[k] + " holds no " + kPartDatabases[k]);
    process_out::logPackingStep(station.station, part, "Done");
    fs::remove(part);
  }
  return RestoreResult::Restored;
}

RestoreResult unpackStation(const PackageStation& station, const PackageNames& names,
                            std::chrono::year_month_day fileDate, app::RunView& view,
                            const std::function<bool(const std::string&)>& takenIn, Restore& restore) {
  const std::string in = process_out::inDir(station);
  for (const char* dir : {"Received/", "Process/", "Updated/", "Files/"})
    process_out::createDirectoryLevel(in + dir);

  const std::string combined = in + "Files/" + names.combined;
  if (!fs::exists(combined)) {
    view.setText(RunLabel::lblDesc, "Combine File Not Found");
    view.repaint();
    process_out::logPackingStep(station.station, combined, "Not Found");
    return RestoreResult::Missing;
  }
  restore.sha256 = sha256OfFile(combined);
  if (takenIn(restore.sha256)) {
    process_out::logPackingStep(station.station, combined, "Already Taken In");
    acceptPackage(station, names.combined);
    return RestoreResult::TakenIn;
  }
  emptyDirectory(in + "Received/");
  emptyDirectory(in + "Process/");
  try {
    return unpackParts(station, names, fileDate, combined, view, restore);
  } catch (const PackageFault& fault) {
    rejectPackage(station, names.combined, fault.what());
    return RestoreResult::Rejected;
  }
}

}  // namespace

Restore ExecRestore(const PackageStation& station, char storeRole, std::chrono::year_month_day fileDate,
                    app::RunView& view, const std::function<bool(const std::string&)>& takenIn) {
  process_out::showPackingStart(view, "De-Compress In Progress ...");
  const PackageNames names = process_out::receivedPackageNames(storeRole, station, fileDate);
  view.setText(RunLabel::lblFiles, names.combined);
  view.setText(RunLabel::lblDesc, "Received Combine File");
  view.repaint();
  process_out::logPackingStart(station.station, kActivity);
  Restore restore;
  restore.archive = names.combined;
  try {
    restore.result = unpackStation(station, names, fileDate, view, takenIn, restore);
  } catch (const std::exception& e) {
    process_out::logPackingStep(station.station, e.what(), "Error");
    restore.result = RestoreResult::Failed;
  }
  const bool sound = restore.result != RestoreResult::Rejected && restore.result != RestoreResult::Failed;
  process_out::logPackingEnd(station.station, kActivity, sound ? "End" : "Error");
  return restore;
}

void acceptPackage(const PackageStation& station, const std::string& archive) {
  const std::string in = process_out::inDir(station);
  moveFile(in + "Files/" + archive, in + "Updated/" + archive);
}

void rejectPackage(const PackageStation& station, const std::string& archive, const std::string& reason) {
  const std::string in = process_out::inDir(station);
  try {
    process_out::createDirectoryLevel(in + "Rejected/");
    moveFile(in + "Files/" + archive, in + "Rejected/" + archive);
  } catch (const std::runtime_error& e) {
    process_out::logPackingStep(station.station, e.what(), "Error");
  }
  const std::string text = in + "Files/" + archive + ": " + reason + "   (Rejected)";
  logs::WriteStationLog(logs::kStep, station.station, text);
  logs::WritePollingLog(logs::kStep, station.station, text);
}

}  // namespace polling::process_in
