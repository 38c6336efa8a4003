#pragma once
// The station package, as both sides see it. A package is four part archives, one per
// package database, and the combined archive that holds them and is the only file that
// travels; all are ZIP archives named "*.#ZV". The names tell who wrote them: a main
// store names a package after the station it goes to ("M"), a remote store after
// itself ("R"). Process Out writes packages with these names and entries, Process In
// reads nothing else out of them.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace polling::package {

// The four databases, central ("From") and package ("To") alike.
enum class Db { Sys, App, Stk, His };

// The package database of `db` as the run dialogs name it, and its file name without
// ".gdb": "ZeroSys", "ZeroApp", "ZeroStk", "ZeroHis".
const char* packageLabel(Db db);
// The part archives, in packing order, hold one package database each: Sys, App, Stk,
// His. The first one also carries the package's preference files.
inline constexpr size_t kPartCount = 4;
inline constexpr size_t kPreferencePart = 0;
// The file the part archive `part` (0 Sys, 1 App, 2 Stk, 3 His) must yield: "ZeroSys.gdb" ...
std::string partDatabase(size_t part);

// Whose package is packed or unpacked, where, and under which key.
struct PackageStation {
  std::string pollingRoot;  // POLLING_PATH as stored; the station paths are appended to it
  std::string station;      // P_STORE of the station being processed
  std::string ownStore;     // DEFAULT_STORE of this installation
  std::string packageKey{};  // PACKAGE_KEY: the chain's key for encrypted packages; empty: none
};

struct PackageNames {
  std::array<std::string, kPartCount> parts;  // system, application, stock, history: "M01-S002.#ZV" ...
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

// What a reader takes out of each archive, by an entry's bare name (without any folder
// part): the file name it is written under, or none for an entry outside the format.
// The combined archive holds the four parts of `names` and the manifest.
std::optional<std::string> combinedEntryFile(const PackageNames& names, const std::string& bareName);
// A part archive holds its package database; the first one the preference files too,
// written under the catalogue's spelling.
std::optional<std::string> partEntryFile(size_t part, const std::string& bareName);

}  // namespace polling::package
