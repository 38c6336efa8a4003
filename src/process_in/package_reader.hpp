#pragma once
// The package reader of Process In, run once per station before any merging.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/date_text.hpp"
#include "platform/run_view.hpp"
#include "package/health_record.hpp"
#include "package/package_format.hpp"

namespace polling::process_in {

// What the run does with the station afterwards: it merges it only when Restored.
enum class RestoreResult {
  Restored,  // every archive found, checked and unpacked
  Missing,   // no package arrived: logged "(Not Found)"; an ordinary outcome
  TakenIn,   // this package was taken in before: logged, moved to Updated/
  Rejected,  // the package is damaged, incomplete, too large, not for us or not
             // protected by the key: moved to Rejected/
  Failed,    // this machine could not unpack it (no space, read-only, no permission,
             // an I/O error): logged "(Error)"; the package stays in Files/ for the
             // next run
};

// What a package is, whatever archive carries it.
struct PackageIdentity {
  std::string sha256;                    // of the combined archive
  std::string packageId;                 // from its manifest; empty without one
  std::vector<std::string> partDigests;  // SHA-256 of each part archive; empty until unpacked
};

// How much of a package the record of packages taken in knows already.
enum class Recorded {
  None,
  Whole,      // its archive, its package id or every one of its parts
  SomeParts,  // some of its parts but not all: a package put together from others
};
// Looks a package up in the record of those taken in from its station. It is asked
// twice: with the archive's digest alone, then with the package id and the parts.
using IntakeLookup = std::function<Recorded(const PackageIdentity&)>;

// What the receiving store accepts.
struct IntakeRules {
  // A package key is set, but packages without a manifest or with plain entries are
  // still taken in (ACCEPT_PLAIN_PACKAGES).
  bool acceptPlain = false;
  // The most the package may unpack to (MAX_PACKAGE_MB).
  std::uint64_t maxUnpackedBytes = std::uint64_t{16384} << 20;
  // The package databases stay in their part archives, in Received/, until
  // unpackDatabase asks for one: a package then unpacks only the databases that the run
  // opens. Their sizes count against the limits all the same.
  bool deferDatabases = false;
  // A package signed with another key than the one recorded for its station, or whose
  // signature does not verify, is always rejected. Without a key recorded:
  // REQUIRE_SIGNED_PACKAGES: an unsigned package, or one signed with a key not recorded,
  // is rejected; else it is taken in with a warning.
  bool requireSigned = false;
  // TRUST_FIRST_KEY: the key of the first signed package of a station without one is
  // recorded for it, as ssh records a new host's.
  bool trustFirstKey = false;
};

struct Restore {
  RestoreResult result = RestoreResult::Missing;
  std::string archive;  // the combined archive's file name
  PackageIdentity identity;
  // Signed with the key recorded for its station (or recorded with it, TRUST_FIRST_KEY).
  bool signatureVerified = false;
  // With deferDatabases: the part archive that still holds each package database (Sys,
  // App, Stk, His), empty once unpacked.
  std::array<std::string, 4> packedParts;
  // The sender's health record, from the manifest; none without one or when it does not
  // read (logged "(Warning)").
  std::optional<package::HealthRecord> health;
  // When the combined archive arrived in Files/ (its modification time).
  TimePoint arrived{};
};

// Unpacks the package of `station` dated `fileDate` (the File Date of the run) below
// <root>/In/<station>/, with the names that a sender of store role `storeRole` uses:
//  1. creates Received/, Process/, Updated/ and Files/ where missing (one level each);
//  2. finds the combined archive in Files/; when `recorded` knows its digest, moves it
//     to Updated/ and stops;
//  3. empties Received/ and Process/, so nothing of an earlier package is merged again;
//  4. with a package key (unless `rules` accept plain packages), refuses a combined
//     archive without a manifest or with an entry that is not encrypted under the key;
//  5. extracts the combined archive's parts and manifest into Received/ and checks the
//     manifest, when it has one: sender, receiver, file date, and each part's size and
//     digest; then its signature against the key recorded for the station
//     (store_keys.hpp), as `rules` say; asks `recorded` again with the package id and
//     the parts' digests: a package known whole is moved to Updated/, one that repeats
//     only some parts of packages taken in is rejected;
//  6. extracts each part archive's database (and, from the first part, the preference
//     files) into Process/, checks that it gave its package database, and deletes it;
//     with `rules.deferDatabases` it extracts the preference files only and keeps the
//     part archive, whose database unpackDatabase extracts later;
//  7. names a package restored without the signature of the station's recorded key in
//     the station and polling logs, "(Warning)"; the same for a health record in the
//     manifest that does not read.
// Only the entries the format names are extracted; the others are named in one log line
// and left in the archive. Before each archive is extracted, the sizes its entries
// declare are added up: past `rules.maxUnpackedBytes` the package is rejected, past the
// free space of the folder less a margin it is left for a later run ("(Error)"); an
// entry that inflates to more than it declares is rejected.
// The combined archive stays in Files/: the run moves it to Updated/ (acceptPackage)
// once the package is merged. A package that cannot be unpacked, fails a check or lacks
// a part is moved to Rejected/ (rejectPackage), so that a later download can bring a
// sound copy; one that this machine cannot unpack stays in Files/ (Failed).
// Received/ is empty when the reader returns (unless databases were deferred), and
// Process/ too unless the package was restored: the run empties both after merging
// (clearWorkingFolders).
// Entries are written under their bare names inside the target directory, replacing
// files of the same name; entries with ZIP's standard encryption are read with the
// package password, WinZip AES entries with the station's package key. A package that
// the key does not open, or an encrypted one without a key, is rejected with that reason.
// Shows Gauge2 (yellow), lblStatus, lblFiles and lblDesc; logs the "De-Compressing"
// lines and one line per archive: its path and "   (Done)", "   (Not Found)",
// "   (Already Taken In)", or the reason and "   (Rejected)" or "   (Error)"; after a
// rejection or an error the end lines read "De-Compressing   (Error)".
// A station whose In/ folders, or a package in Files/, lead out of the polling root
// through a symbolic link is not touched: the link is named in the log with "(Skipped)"
// and the result is Failed.
// The caller closes its connections to the package databases first: Process/ is
// emptied. Throws only what the log writers throw.
[[nodiscard]] Restore readPackage(const package::PackageStation& station, char storeRole,
                                  std::chrono::year_month_day fileDate, app::RunView& view,
                                  const IntakeLookup& recorded, const IntakeRules& rules = {});

// Extracts package database `part` (0 Sys, 1 App, 2 Stk, 3 His) of a package restored
// with deferDatabases into Process/, when it is not there yet. Throws LocalFileError
// when this machine cannot write it, std::runtime_error when the package is at fault (an
// entry that does not inflate to what it declares, a key that does not open it).
void unpackDatabase(const package::PackageStation& station, Restore& restore, size_t part);

// Empties the station's Received/ and Process/ folders, after a package was merged or
// when a run ends early. Throws std::runtime_error (LocalFileError) when they cannot be
// emptied, LinkOutOfRoot (nothing emptied) when one leads out of the polling root.
void clearWorkingFolders(const package::PackageStation& station);

// Moves the combined archive `archive` of Files/ to Updated/: the package is taken in. A
// file of that name there stays, the archive is kept beside it under a numbered name
// (platform/file_replace.hpp, keptName). Throws std::runtime_error.
void acceptPackage(const package::PackageStation& station, const std::string& archive);
// Moves the combined archive `archive` of Files/ to Rejected/ (beside a file of that
// name, as acceptPackage), writes `reason` followed by "   (Rejected)" to the station
// log and the polling log, and keeps the rejection in the record of runs, whence it
// travels back to the station in the health record of this store's next package. Throws only what the log writers throw; a package that cannot
// be moved stays where it is.
void rejectPackage(const package::PackageStation& station, const std::string& archive, const std::string& reason);

}  // namespace polling::process_in
