/*
 * Builds and recognises the file names and folders of station packages, and the entries a reader
 * takes out of the archives. namesFor gives each of the four parts a name "<side>0N-<store>.#ZV"
 * and the combined archive a name "<side>-<date>-<store>.#ZV". The writing and receiving functions
 * pick side and store so that both ends agree: a main store uses "M" and the station's code, a
 * remote store "R" and its own code. combinedEntryFile and partEntryFile accept only the entries
 * the format defines.
 */
#include "package/package_format.hpp"

#include <filesystem>
#include <stdexcept>

#include "package/manifest.hpp"
#include "platform/date_text.hpp"
#include "stations/preference_file.hpp"

namespace polling::package {
namespace {

// Side 'M', store "S002" and 2024-03-05 give "M01-S002.#ZV" through "M04-S002.#ZV" and
// "M-2024-03-05-S002.#ZV".
PackageNames namesFor(char side, const std::string& store, std::chrono::year_month_day date) {
  const std::string kind(1, side);
  return {{kind + "01-" + store + ".#ZV", kind + "02-" + store + ".#ZV", kind + "03-" + store + ".#ZV",
           kind + "04-" + store + ".#ZV"},
          kind + "-" + packageDate(localMidnight(date)) + "-" + store + ".#ZV"};
}

}  // namespace

const char* packageLabel(Db db) {
  constexpr const char* kLabels[] = {"ZeroSys", "ZeroApp", "ZeroStk", "ZeroHis"};
  // Indexed by the enum's value, so the labels follow the order Sys, App, Stk, His; `db` must be
  // one of those four.
  return kLabels[static_cast<size_t>(db)];
}

// `part` is cast to Db, so it must be below kPartCount.
std::string partDatabase(size_t part) { return std::string(packageLabel(static_cast<Db>(part))) + ".gdb"; }

PackageNames writtenPackageNames(bool mainStore, const PackageStation& station,
                                 std::chrono::year_month_day date) {
  return mainStore ? namesFor('M', station.station, date) : namesFor('R', station.ownStore, date);
}

std::optional<std::chrono::year_month_day> packageFileDate(const std::string& name) {
  // "X-YYYY-MM-DD-" before the store and ".#ZV".
  if (name.size() < 13 || name[1] != '-' || name[12] != '-' || !name.ends_with(".#ZV")) return std::nullopt;
  const std::string day = name.substr(2, 10);
  const auto t = parseDbTimestamp(day);
  // The date is parsed and formatted again, and must give back the same text, or the name is not a
  // package name.
  if (!t || packageDate(*t) != day) return std::nullopt;
  return localDay(*t);
}

PackageNames receivedPackageNames(char storeRole, const PackageStation& station,
                                  std::chrono::year_month_day date) {
  // Uses the same role digits as senderOf: '0' and '1' mean a remote store.
  const bool fromRemoteStore = storeRole == '0' || storeRole == '1';
  return fromRemoteStore ? namesFor('R', station.station, date) : namesFor('M', station.ownStore, date);
}

std::string outDir(const PackageStation& station) { return station.pollingRoot + "/Out/" + station.station + "/"; }
std::string inDir(const PackageStation& station) { return station.pollingRoot + "/In/" + station.station + "/"; }

void createDirectoryLevel(const std::string& dir) {
  std::error_code ec;
  // A folder that already exists is not an error, but one with a missing parent is.
  std::filesystem::create_directory(dir, ec);
  if (ec) throw std::runtime_error("Cannot create " + dir + ": " + ec.message());
}

std::optional<std::string> combinedEntryFile(const PackageNames& names, const std::string& bareName) {
  // The manifest is accepted under its own fixed name.
  if (bareName == kManifestName) return bareName;
  for (const std::string& part : names.parts)
    if (bareName == part) return bareName;
  return std::nullopt;
}

std::optional<std::string> partEntryFile(size_t part, const std::string& bareName) {
  if (bareName == partDatabase(part)) return bareName;
  // Preference files are taken only from part 0, and each is written under the table spelling of
  // its catalogue entry.
  const stations::CatalogueEntry* preference = part == kPreferencePart ? stations::preferenceFile(bareName) : nullptr;
  if (preference) return std::string(preference->table);
  return std::nullopt;
}

}  // namespace polling::package
