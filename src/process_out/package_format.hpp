#pragma once
// The station package, as both sides see it. A package is four part archives, one per
// package database, and the combined archive that holds them and is the only file that
// travels; all are ZIP archives named "*.#ZV". The names tell who wrote them: a main
// store names a package after the station it goes to ("M"), a remote store after
// itself ("R"). Packing (writePackage) and unpacking (readPackage) share the names, the
// station directories, the first display and the log lines given here.
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "platform/run_view.hpp"

namespace polling::process_out {

// Whose package is packed or unpacked, where, and under which key.
struct PackageStation {
  std::string pollingRoot;  // POLLING_PATH as stored; the station paths are appended to it
  std::string station;      // P_STORE of the station being processed
  std::string ownStore;     // DEFAULT_STORE of this installation
  std::string packageKey{};  // PACKAGE_KEY: the chain's key for encrypted packages; empty: none
};

struct PackageNames {
  std::array<std::string, 4> parts;  // system, application, stock, history: "M01-S002.#ZV" ...
  std::string combined;               // "M-2024-03-05-S002.#ZV"
};

// The names this store writes for `station`, dated `date`.
PackageNames writtenPackageNames(bool mainStore, const PackageStation& station,
                                 std::chrono::year_month_day date);
// The names this store expects from `station`, whose store role digit is `storeRole`:
// a remote store ("0", "1") sends "R" names after itself, any other role "M" names
// after this store.
PackageNames receivedPackageNames(char storeRole, const PackageStation& station,
                                  std::chrono::year_month_day date);

// The file date in a combined archive's name ("M-2024-03-05-S002.#ZV"); none when the
// name is not one.
std::optional<std::chrono::year_month_day> packageFileDate(const std::string& name);

// <root>/Out/<station>/ and <root>/In/<station>/.
std::string outDir(const PackageStation& station);
std::string inDir(const PackageStation& station);

// Creates `dir` when it is missing, without its parents: a station tree that is not
// there is not built here. Throws std::runtime_error "Cannot create " + dir + reason.
void createDirectoryLevel(const std::string& dir);

// The first display of packing and unpacking: Gauge2 at 0 in yellow, `status` shown.
void showPackingStart(app::RunView& view, const std::string& status);

// The log lines of `activity` ("Compressing", "De-Compressing") for `station`:
// the start lines (polling log "#2  ", station log "#1  "), a station-log step line
// "#12 " of `text` and "   (" + outcome + ")", and the end lines (station log "#1  ",
// polling log "#2  ") with the outcome "End" or "Error". Throw as the log writers do.
void logPackingStart(const std::string& station, const std::string& activity);
void logPackingStep(const std::string& station, const std::string& text, const std::string& outcome);
void logPackingEnd(const std::string& station, const std::string& activity, const std::string& outcome);

}  // namespace polling::process_out
