/*
 * Builds the names, station folders, first display and log lines shared by packing and unpacking a
 * station package. namesFor builds four part names and one dated combined name from a side letter
 * and a store code. The written and received functions pick the letter and code so that both ends
 * arrive at the same names. packageFileDate reads the date back out of a combined name.
 */
#include "process_out/package_format.hpp"

#include <filesystem>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/date_text.hpp"

namespace polling::process_out {
namespace {

PackageNames namesFor(char side, const std::string& store, std::chrono::year_month_day date) {
  const std::string kind(1, side);
  // 'M', "S002", 2024-03-05 give "M01-S002.#ZV" to "M04-S002.#ZV" and "M-2024-03-05-S002.#ZV".
  return {{kind + "01-" + store + ".#ZV", kind + "02-" + store + ".#ZV", kind + "03-" + store + ".#ZV",
           kind + "04-" + store + ".#ZV"},
          kind + "-" + packageDate(localMidnight(date)) + "-" + store + ".#ZV"};
}

std::string withOutcome(const std::string& text, const std::string& outcome) {
  return text + "   (" + outcome + ")";
}

}  // namespace

PackageNames writtenPackageNames(bool mainStore, const PackageStation& station,
                                 std::chrono::year_month_day date) {
  // A main store uses "M" and the station's code, and a remote store uses "R" and its own code.
  return mainStore ? namesFor('M', station.station, date) : namesFor('R', station.ownStore, date);
}

std::optional<std::chrono::year_month_day> packageFileDate(const std::string& name) {
  // "X-YYYY-MM-DD-" before the store and ".#ZV".
  if (name.size() < 13 || name[1] != '-' || name[12] != '-' || !name.ends_with(".#ZV")) return std::nullopt;
  const std::string day = name.substr(2, 10);
  const auto t = parseDbTimestamp(day);
  // The date must format back to the same ten characters, so only the exact form packageDate
  // writes is accepted.
  if (!t || packageDate(*t) != day) return std::nullopt;
  return localDay(*t);
}

PackageNames receivedPackageNames(char storeRole, const PackageStation& station,
                                  std::chrono::year_month_day date) {
  // Mirrors writtenPackageNames: a remote station used "R" with its own code, and a main store
  // used "M" with this store's code.
  const bool fromRemoteStore = storeRole == '0' || storeRole == '1';
  return fromRemoteStore ? namesFor('R', station.station, date) : namesFor('M', station.ownStore, date);
}

std::string outDir(const PackageStation& station) { return station.pollingRoot + "/Out/" + station.station + "/"; }
std::string inDir(const PackageStation& station) { return station.pollingRoot + "/In/" + station.station + "/"; }

void createDirectoryLevel(const std::string& dir) {
  std::error_code ec;
  // An existing folder sets no error. A missing parent does, and that throws.
  std::filesystem::create_directory(dir, ec);
  if (ec) throw std::runtime_error("Cannot create " + dir + ": " + ec.message());
}

void showPackingStart(app::RunView& view, const std::string& status) {
  view.setProgress(app::RunGauge::Gauge2, 0);
  view.setColour(app::RunGauge::Gauge2, app::GaugeColour::Yellow);
  view.setText(app::RunLabel::lblStatus, status);
  view.repaint();
}

// The start lines write the polling log first, and logPackingEnd writes the station log first.
void logPackingStart(const std::string& station, const std::string& activity) {
  logs::writePollingLog(logs::kPack, station, withOutcome(activity, "Start"));
  logs::writeStationLog(logs::kTop, station, withOutcome(activity, "Start"));
}

// Steps go to the station log only.
void logPackingStep(const std::string& station, const std::string& text, const std::string& outcome) {
  logs::writeStationLog(logs::kStep, station, withOutcome(text, outcome));
}

void logPackingEnd(const std::string& station, const std::string& activity, const std::string& outcome) {
  logs::writeStationLog(logs::kTop, station, withOutcome(activity, outcome));
  logs::writePollingLog(logs::kPack, station, withOutcome(activity, outcome));
}

}  // namespace polling::process_out
