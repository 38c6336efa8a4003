#pragma once
// The package reader of Process In, run once per station before any merging.
#include <functional>
#include <string>

#include "platform/run_view.hpp"
#include "process_out/package_format.hpp"

namespace polling::process_in {

// What the run does with the station afterwards: it merges it only when Restored.
enum class RestoreResult {
  Restored,  // every archive found, checked and unpacked
  Missing,   // no package arrived: logged "(Not Found)"; an ordinary outcome
  TakenIn,   // this very package was taken in before: logged, moved to Updated/
  Rejected,  // the package is damaged, incomplete or not for us: moved to Rejected/
  Failed,    // the working folders could not be prepared: logged "(Error)"; the
             // package stays in Files/ for the next run
};

struct Restore {
  RestoreResult result = RestoreResult::Missing;
  std::string archive;    // the combined archive's file name
  std::string sha256;     // its digest, once found
  std::string packageId;  // from its manifest; empty without one
};

// Unpacks the package of `station` dated `fileDate` (the File Date of the run) below
// <root>/In/<station>/, with the names that a sender of store role `storeRole` uses:
//  1. creates Received/, Process/, Updated/ and Files/ where missing (one level each);
//  2. finds the combined archive in Files/; when `takenIn` knows its digest, moves it to
//     Updated/ and stops;
//  3. empties Received/ and Process/, so nothing of an earlier package is merged again;
//  4. extracts the combined archive into Received/ and checks its manifest, when it has
//     one: sender, receiver, file date, and each part's size and digest;
//  5. extracts each part archive into Process/, checks that it gave its package
//     database, and deletes it.
// The combined archive stays in Files/: the run moves it to Updated/ (acceptPackage)
// once the package is merged. A package that cannot be unpacked, fails a check or lacks
// a part is moved to Rejected/ (rejectPackage), so that a later download can bring a
// sound copy.
// Entries are written under their bare names inside the target directory, replacing
// files of the same name; entries with ZIP's standard encryption are read with the
// package password, WinZip AES entries with the station's package key. A package that
// the key does not open, or an encrypted one without a key, is rejected with that reason.
// Shows Gauge2 (yellow), lblStatus, lblFiles and lblDesc; logs the "De-Compressing"
// lines and one line per archive: its path and "   (Done)", "   (Not Found)",
// "   (Already Taken In)", or the reason and "   (Rejected)" or "   (Error)"; after a
// rejection or an error the end lines read "De-Compressing   (Error)".
// The caller closes its connections to the package databases first: Process/ is
// emptied. Throws only what the log writers throw.
[[nodiscard]] Restore ExecRestore(const process_out::PackageStation& station, char storeRole,
                                  std::chrono::year_month_day fileDate, app::RunView& view,
                                  const std::function<bool(const std::string& sha256)>& takenIn);

// Moves the combined archive `archive` of Files/ to Updated/, replacing a file of that
// name: the package is taken in. Throws std::runtime_error.
void acceptPackage(const process_out::PackageStation& station, const std::string& archive);
// Moves the combined archive `archive` of Files/ to Rejected/ and writes `reason`
// followed by "   (Rejected)" to the station log and the polling log. Throws only what
// the log writers throw; a package that cannot be moved stays where it is.
void rejectPackage(const process_out::PackageStation& station, const std::string& archive, const std::string& reason);

}  // namespace polling::process_in
