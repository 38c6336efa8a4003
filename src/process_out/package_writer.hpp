#pragma once
// The package writer of Process Out, run once per station after its last export step.
#include "platform/run_view.hpp"
#include <optional>

#include "package/health_record.hpp"
#include "package/package_format.hpp"
#include "process_out/package_reuse.hpp"

namespace polling::process_out {

// Part archives shared by the stations of one run: `built` remembers the part archives
// written so far, `databaseKeys` say what this station's package databases hold. A part
// whose database key and other files equal those of a part written earlier in the run
// is linked to it (or copied) instead of packed again. Without `built` every part is packed.
struct PartReuse {
  BuiltPackages* built = nullptr;
  DatabaseKeys databaseKeys;
};

// Packs the package of `station` dated `toDate` (the To date of the run), below
// <root>/Out/<station>/:
//  1. gives each packing name Process/Zero???.gdb the content of its working database
//     Process/Zero???1.gdb (a hard link where the file system allows, else a copy);
//  2. creates Resume/ when missing and writes the four part archives there: the system
//     archive holds the "*.ini" files of Process/ and ZeroSys.gdb, the application,
//     stock and history archives ZeroApp.gdb, ZeroStk.gdb and ZeroHis.gdb;
//  3. writes every "*.#ZV" of Resume/ and their manifest ("Manifest.txt": sender,
//     receiver, file date, a new package id, each part's size and SHA-256, `health`
//     (this store's health record, when given), signed with
//     this store's key, made first when the installation has none) into the combined
//     archive, built in Process/ and renamed into Files/ when complete.
// Part entries are deflated, the combined archive stores its entries as they are (the
// parts are compressed already); all under their bare names, unencrypted but for the
// combined archive's when the station carries a package key: those are encrypted with
// WinZip AES-256 under it. Patterns match without regard to case. Each archive is written
// afresh, replacing the one of the same name only when it is complete. Shows Gauge2
// (yellow, in fifths), lblStatus, lblFiles
// and lblDesc; logs the "Compressing" lines and one "(Done)" line per archive.
// The caller closes its connections to the working databases first.
//
// Returns true when the package is packed. Returns false after a packing failure (a
// working database missing, a directory or an archive that cannot be written): the
// station log gets the reason followed by "   (Error)", both end lines read
// "Compressing   (Error)", and no combined archive is written; the caller goes on with
// the next station and ends the command non-zero. Throws only what the log writers
// throw.
[[nodiscard]] bool writePackage(const package::PackageStation& station, bool mainStore,
                              std::chrono::year_month_day toDate, app::RunView& view,
                              const PartReuse& reuse = {},
                              const std::optional<package::HealthRecord>& health = std::nullopt);

}  // namespace polling::process_out
