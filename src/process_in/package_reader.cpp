#include "process_in/package_reader.hpp"

#include <filesystem>
#include <stdexcept>

#include "platform/zip_archive.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using process_out::PackageNames;
using process_out::PackageStation;

const std::string kActivity = "De-Compressing";
// Packages are not encrypted, but one that is, with ZIP's standard encryption under
// this password, is read as well.
const std::string kPackagePassword = "plovertan";

constexpr const char* kPartDescriptions[] = {"Received Sys File", "Received App File", "Received Stk File",
                                             "Received His File"};

// The combined archive and the four parts: the gauge moves in fifths.
constexpr int kSteps = 5;

void extractArchive(const std::string& archive, const std::string& dir) {
  ZipArchive zip = ZipArchive::open(archive);
  zip.setPassword(kPackagePassword);
  zip.extractAll(dir);
}

void moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::remove(from, ec);
  if (ec) throw std::runtime_error("Cannot move " + from + " to " + to + ": " + ec.message());
}

void showProgress(app::RunView& view, int step) {
  view.setProgress(RunGauge::Gauge2, app::percentOf(step, kSteps));
  view.repaint();
}

RestoreResult reportMissing(app::RunView& view, const std::string& station, const std::string& description,
                            const std::string& path) {
  view.setText(RunLabel::lblDesc, description);
  view.repaint();
  process_out::logPackingStep(station, path, "Not Found");
  return RestoreResult::Missing;
}

RestoreResult unpackStation(const PackageStation& station, const PackageNames& names, app::RunView& view) {
  const std::string in = process_out::inDir(station);
  const std::string received = in + "Received/";
  const std::string process = in + "Process/";
  for (const char* dir : {"Received/", "Process/", "Updated/", "Files/"})
    process_out::createDirectoryLevel(in + dir);

  const std::string combined = in + "Files/" + names.combined;
  if (!fs::exists(combined)) return reportMissing(view, station.station, "Combine File Not Found", combined);
  showProgress(view, 1);
  extractArchive(combined, received);
  process_out::logPackingStep(station.station, combined, "Done");
  moveFile(combined, in + "Updated/" + names.combined);

  for (size_t k = 0; k < names.parts.size(); ++k) {
    const std::string description = kPartDescriptions[k];
    view.setText(RunLabel::lblFiles, names.parts[k]);
    view.setText(RunLabel::lblDesc, description);
    view.repaint();
    const std::string part = received + names.parts[k];
    if (!fs::exists(part)) return reportMissing(view, station.station, description + " Not Found", part);
    fs::remove(process + names.parts[k]);
    showProgress(view, static_cast<int>(k) + 2);
    extractArchive(part, process);
    process_out::logPackingStep(station.station, part, "Done");
    fs::remove(part);
  }
  return RestoreResult::Restored;
}

}  // namespace

RestoreResult ExecRestore(const PackageStation& station, char storeRole, std::chrono::year_month_day fileDate,
                          app::RunView& view) {
  process_out::showPackingStart(view, "De-Compress In Progress ...");
  const PackageNames names = process_out::receivedPackageNames(storeRole, station, fileDate);
  view.setText(RunLabel::lblFiles, names.combined);
  view.setText(RunLabel::lblDesc, "Received Combine File");
  view.repaint();
  process_out::logPackingStart(station.station, kActivity);
  RestoreResult result;
  try {
    result = unpackStation(station, names, view);
  } catch (const std::exception& e) {
    process_out::logPackingStep(station.station, e.what(), "Error");
    process_out::logPackingEnd(station.station, kActivity, "Error");
    return RestoreResult::Failed;
  }
  process_out::logPackingEnd(station.station, kActivity, "End");
  return result;
}

}  // namespace polling::process_in
