#pragma once
// The package reader of Process In, run once per station before any merging.
#include "app/run_view.hpp"
#include "process_out/package_format.hpp"

namespace polling::process_in {

// What the run does with the station afterwards: it merges it only when Restored.
enum class RestoreResult {
  Restored,  // every archive found and unpacked
  Missing,   // an archive was not there: logged "(Not Found)"; an ordinary outcome
  Failed,    // an archive could not be read, unpacked or moved: logged "(Error)"; the
             // run goes on with the next station and the command ends non-zero
};

// Unpacks the package of `station` dated `fileDate` (the File Date of the run) below
// <root>/In/<station>/, with the names that a sender of store role `storeRole` uses:
//  1. creates Received/, Process/, Updated/ and Files/ where missing (one level each);
//  2. extracts the combined archive of Files/ into Received/, then moves it to Updated/,
//     so that it is taken in once;
//  3. for each part archive in turn: extracts it from Received/ into Process/ and
//     deletes it. A missing part stops here, leaving the parts before it unpacked and
//     those after it in Received/.
// Entries are written under their bare names inside the target directory, replacing
// files of the same name; encrypted entries are read with the package password.
// Shows Gauge2 (yellow), lblStatus, lblFiles and lblDesc; logs the "De-Compressing"
// lines and one line per archive: its path and "   (Done)", "   (Not Found)" or, with
// the reason, "   (Error)". After an error the end lines read "De-Compressing   (Error)"
// and a combined archive that could not be unpacked stays in Files/.
// The caller closes its connections to the package databases first: Process/ is
// overwritten. Throws only what the log writers throw.
[[nodiscard]] RestoreResult ExecRestore(const process_out::PackageStation& station, char storeRole,
                                        std::chrono::year_month_day fileDate, app::RunView& view);

}  // namespace polling::process_in
