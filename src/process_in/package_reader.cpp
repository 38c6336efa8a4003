#include "process_in/package_reader.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "logs/log_writer.hpp"
#include "logs/run_record.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/kill_point.hpp"
#include "platform/root_guard.hpp"
#include "platform/sha256.hpp"
#include "platform/zip_archive.hpp"
#include "package/manifest.hpp"
#include "package/packing_log.hpp"
#include "package/store_keys.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using package::PackageManifest;
using package::PackageNames;
using package::PackageStation;
using package::partDatabase;

const std::string kActivity = "De-Compressing";
// Packages without a package key are not encrypted, but one that is, with ZIP's standard
// encryption under this password, is read as well.
const std::string kPackagePassword = "plovertan";

constexpr const char* kPartDescriptions[] = {"Received Sys File", "Received App File", "Received Stk File",
                                             "Received His File"};

// The combined archive and the four parts: the gauge moves in fifths.
constexpr int kSteps = 5;

// What unpacking leaves free on the polling root's file system at the least: the
// databases and logs that the run writes next need room too.
constexpr std::uint64_t kFreeSpaceMargin = std::uint64_t{64} << 20;
// The entries left out that the log line names; the others are counted.
constexpr size_t kNamedLeftOut = 10;

// A fault of the package itself, as opposed to one of this machine.
class PackageFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole MB, rounded up.
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MB"; }

// Declared sizes come from the package: their sum must not wrap around.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t freeSpace(const std::string& dir) {
  struct statvfs info;
  if (::statvfs(dir.c_str(), &info) != 0)
    throw LocalFileError("Cannot read the free space of " + dir + ": " + std::strerror(errno));
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// What the package may still unpack to.
class UnpackBudget {
 public:
  explicit UnpackBudget(std::uint64_t limit) : limit_(limit) {}
  // Counts what an archive declares, `declared` bytes in all, of which `bytes` are to go
  // into `dir`: past the limit the package is refused, past the free space of `dir` less
  // the margin it is left for a run with more room.
  void take(std::uint64_t declared, std::uint64_t bytes, const std::string& dir, const std::string& archive) {
    used_ = saturatingAdd(used_, declared);
    if (used_ > limit_)
      throw PackageFault("The package unpacks to more than MAX_PACKAGE_MB (" + megabytes(limit_) + ")");
    const std::uint64_t free = freeSpace(dir);
    if (bytes + kFreeSpaceMargin > free)
      throw LocalFileError("Not enough free space in " + dir + " to unpack " + archive + ": " + megabytes(bytes) +
                           " and " + megabytes(kFreeSpaceMargin) + " to spare needed, " + megabytes(free) + " free");
  }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

// An entry the format names, with the file name it is written under.
struct Wanted {
  ZipEntry entry;
  std::string name;
};

// How an archive is read: which entries it may hold, and whether each must be encrypted
// under the package key.
struct ArchiveRules {
  std::function<std::optional<std::string>(const std::string& bareName)> fileName;
  bool requireAes = false;
};

ZipArchive openArchive(const std::string& archive, const std::string& key) {
  try {
    ZipArchive zip = ZipArchive::open(archive);
    zip.setPassword(kPackagePassword);
    zip.setAesPassword(key);
    return zip;
  } catch (const LocalFileError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PackageFault(e.what());
  }
}

std::vector<ZipEntry> listEntries(const ZipArchive& zip) {
  try {
    return zip.entries();
  } catch (const std::runtime_error& e) {
    throw PackageFault(e.what());
  }
}

// The entries of `entries` that `rules` name; the others are named in one log line.
std::vector<Wanted> selectEntries(const std::vector<ZipEntry>& entries, const ArchiveRules& rules,
                                  const std::string& archive, const std::string& station) {
  std::vector<Wanted> wanted;
  std::set<std::string> names;
  std::string leftOut;
  size_t leftOutCount = 0;
  for (const ZipEntry& entry : entries) {
    if (rules.requireAes && !entry.aes)
      throw PackageFault("Entry " + entry.name + " is not encrypted, and a package key (PACKAGE_KEY) is set");
    const std::string bare = bareEntryName(entry.name);
    const std::optional<std::string> name = bare.empty() ? std::nullopt : rules.fileName(bare);
    if (!name) {
      if (bare.empty()) continue;
      if (leftOutCount++ < kNamedLeftOut) leftOut += (leftOut.empty() ? "" : ", ") + entry.name;
      continue;
    }
    if (!names.insert(*name).second) throw PackageFault(archive + " holds " + *name + " twice");
    wanted.push_back({entry, *name});
  }
  if (leftOutCount > 0) {
    if (leftOutCount > kNamedLeftOut) leftOut += " and " + std::to_string(leftOutCount - kNamedLeftOut) + " more";
    package::logPackingStep(station, archive + ": entries not of the package format, left unpacked: " + leftOut,
                                "Skipped");
  }
  return wanted;
}

// WinZip AES entries open with the chain's package key `key`, the others as they always
// did: a station that has its key already still reads the plain packages of one that
// has not.
void extractEntry(ZipArchive& zip, const ZipEntry& entry, const std::string& file, const std::string& key) {
  try {
    zip.extract(entry, file);
  } catch (const WrongPassword&) {
    throw PackageFault(key.empty() ? "The package is encrypted and no package key (PACKAGE_KEY) is set"
                                   : "The package key (PACKAGE_KEY) does not open this package");
  } catch (const LocalFileError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw PackageFault(e.what());
  }
}

// Extracts the entries of `archive` that `rules` name into `dir`, but for the one named
// `deferred`, which is counted and left in the archive.
std::vector<Wanted> unpackArchive(const std::string& archive, const std::string& dir, const std::string& key,
                                  const ArchiveRules& rules, UnpackBudget& budget, const std::string& station,
                                  std::string_view deferred = {}) {
  ZipArchive zip = openArchive(archive, key);
  const std::vector<ZipEntry> entries = listEntries(zip);
  const std::vector<Wanted> wanted = selectEntries(entries, rules, archive, station);
  std::uint64_t declared = 0, extracted = 0;
  for (const ZipEntry& e : entries) declared = saturatingAdd(declared, e.size);
  for (const Wanted& w : wanted) extracted = saturatingAdd(extracted, w.entry.size);
  budget.take(declared, extracted, dir, archive);
  for (const Wanted& w : wanted)
    if (w.name != deferred) extractEntry(zip, w.entry, dir + w.name, key);
  return wanted;
}

// Empties a working folder of the station; one that leads out of the polling root is
// refused (LinkOutOfRoot) before anything in it is touched.
void emptyDirectory(const PackageStation& station, const std::string& dir) {
  RootGuard(station.pollingRoot).require(dir);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

// The station's folders of Process In and its package: a station whose folder leads out
// of the polling root is skipped (LinkOutOfRoot), as is a package linked from outside.
void requireInsideRoot(const PackageStation& station, const PackageNames& names) {
  const RootGuard guard(station.pollingRoot);
  const std::string in = package::inDir(station);
  for (const char* dir : {"", "Received/", "Process/", "Updated/", "Files/", "Rejected/"}) guard.require(in + dir);
  guard.require(in + "Files/" + names.combined);
}

void showProgress(app::RunView& view, int step) {
  view.setProgress(RunGauge::Gauge2, app::percentOf(step, kSteps));
  view.repaint();
}

ArchiveRules combinedRules(const PackageNames& names, bool requireAes) {
  return {[&names](const std::string& bare) { return package::combinedEntryFile(names, bare); }, requireAes};
}

ArchiveRules partRules(size_t part) {
  return {[part](const std::string& bare) { return package::partEntryFile(part, bare); }, false};
}

void logBoth(const std::string& station, const std::string& text) {
  logs::writeStationLog(logs::kStep, station, text);
  logs::writePollingLog(logs::kStep, station, text);
}

// Reads and checks the manifest that the combined archive gave; none when it gave none.
std::optional<PackageManifest> readManifest(const PackageStation& station, const PackageNames& names,
                                            std::chrono::year_month_day fileDate, const std::string& received,
                                            Restore& restore) {
  if (!fs::exists(received + package::kManifestName)) return std::nullopt;
  PackageManifest manifest;
  try {
    manifest = package::readManifest(received + package::kManifestName);
  } catch (const std::runtime_error& e) {
    throw PackageFault(e.what());
  }
  try {
    package::checkManifest(manifest, station.station, station.ownStore, packageDate(localMidnight(fileDate)),
                           names.parts, received);
  } catch (const package::ManifestMismatch& e) {
    throw PackageFault(e.what());
  }
  restore.identity.packageId = manifest.packageId;
  restore.health = manifest.health;
  if (!manifest.healthError.empty())
    logBoth(station.station, received + package::kManifestName + ": " + manifest.healthError +
                                 "; the package is taken in without its health record   (Warning)");
  return manifest;
}

// A package not signed with a key recorded for its station: refused when signatures are
// required, else what the warning says.
std::string unverified(const PackageStation& station, const IntakeRules& rules, const std::string& reason) {
  if (rules.requireSigned)
    throw PackageFault(reason + ", and REQUIRE_SIGNED_PACKAGES is 1: record " + station.station +
                       "'s key with keys trust " + station.station + " FILE (keys show prints it there)");
  return reason + "; taken in all the same, as REQUIRE_SIGNED_PACKAGES is 0";
}

// Checks the manifest's signature against the key recorded for the station, recording
// the signer's key first when `rules` trust a station's first key. Returns the warning
// to log when the package is taken in unverified. Throws PackageFault when it is refused,
// std::runtime_error when the recorded key does not read.
std::optional<std::string> checkSigner(const PackageStation& station, const PackageManifest* manifest,
                                       const IntakeRules& rules, const std::string& combined, Restore& restore) {
  const std::optional<package::PublicKey> recorded = package::recordedKey(station.station);
  const package::SignatureCheck check = package::checkSignature(manifest, recorded);
  const std::string signer = check.signer ? check.signer->fingerprint() : std::string();
  switch (check.state) {
    case package::SignatureState::Verified: break;
    case package::SignatureState::Broken:
      throw PackageFault("The manifest's signature does not verify: the package was changed after it was signed");
    case package::SignatureState::OtherKey:
      throw PackageFault("The package is signed with key " + signer + ", not with the key recorded for " +
                         station.station + " (" + recorded->fingerprint() + "): if " + station.station +
                         " has a new key, record it with keys trust " + station.station + " FILE");
    case package::SignatureState::NewKey:
      // A key of another store of the chain is never taken for this station's.
      if (const std::optional<std::string> holder = package::stationOfKey(*check.signer))
        throw PackageFault("The package is signed with the key recorded for " + *holder + ", not by " +
                           station.station);
      if (package::isOwnKey(*check.signer))
        throw PackageFault("The package is signed with this store's own key, not by " + station.station);
      if (!rules.trustFirstKey)
        return unverified(station, rules,
                          "The package is signed with key " + signer + ", which is not recorded for " + station.station);
      package::recordKey(station.station, *check.signer);
      logBoth(station.station, combined + ": signing key " + signer + " recorded for " + station.station +
                                   ", the first it signed with (TRUST_FIRST_KEY is 1)   (Key Recorded)");
      break;
    case package::SignatureState::Unsigned: return unverified(station, rules, "The package is not signed");
  }
  restore.signatureVerified = true;
  return std::nullopt;
}

void describeParts(const PackageNames& names, const std::string& received, PackageIdentity& identity) {
  for (const std::string& part : names.parts)
    if (fs::is_regular_file(received + part)) identity.partDigests.push_back(sha256OfFile(received + part));
}

RestoreResult unpackParts(const PackageStation& station, const PackageNames& names, std::chrono::year_month_day fileDate,
                          const std::string& combined, app::RunView& view, const IntakeLookup& recorded,
                          const IntakeRules& rules, Restore& restore) {
  const std::string in = package::inDir(station);
  const std::string received = in + "Received/";
  const std::string process = in + "Process/";
  const bool keyed = !station.packageKey.empty() && !rules.acceptPlain;
  UnpackBudget budget(rules.maxUnpackedBytes);
  showProgress(view, 1);
  const std::vector<Wanted> contents =
      unpackArchive(combined, received, station.packageKey, combinedRules(names, keyed), budget, station.station);
  if (keyed && std::none_of(contents.begin(), contents.end(),
                            [](const Wanted& w) { return w.name == package::kManifestName; }))
    throw PackageFault("The package has no manifest, and a package key (PACKAGE_KEY) is set");
  package::logPackingStep(station.station, combined, "Done");
  const std::optional<PackageManifest> manifest = readManifest(station, names, fileDate, received, restore);
  const std::optional<std::string> warning =
      checkSigner(station, manifest ? &*manifest : nullptr, rules, combined, restore);
  describeParts(names, received, restore.identity);
  switch (recorded(restore.identity)) {
    case Recorded::Whole:
      package::logPackingStep(station.station, combined, "Already Taken In");
      acceptPackage(station, names.combined);
      return RestoreResult::TakenIn;
    case Recorded::SomeParts:
      throw PackageFault("Some parts of the package were taken in before, with another package");
    case Recorded::None: break;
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
      package::logPackingStep(station.station, part, "Not Found");
      throw PackageFault(description + " Not Found");
    }
    showProgress(view, static_cast<int>(k) + 2);
    const std::string deferred = rules.deferDatabases ? partDatabase(k) : std::string();
    const std::vector<Wanted> unpacked =
        unpackArchive(part, process, station.packageKey, partRules(k), budget, station.station, deferred);
    const bool holdsDatabase = rules.deferDatabases
                                   ? std::any_of(unpacked.begin(), unpacked.end(),
                                                 [&](const Wanted& w) { return w.name == partDatabase(k); })
                                   : fs::is_regular_file(process + partDatabase(k));
    if (!holdsDatabase) throw PackageFault(names.parts[k] + " holds no " + partDatabase(k));
    package::logPackingStep(station.station, part, "Done");
    if (rules.deferDatabases)
      restore.packedParts[k] = part;
    else
      fs::remove(part);
  }
  if (warning) logBoth(station.station, combined + ": " + *warning + "   (Warning)");
  return RestoreResult::Restored;
}

RestoreResult unpackStation(const PackageStation& station, const PackageNames& names,
                            std::chrono::year_month_day fileDate, app::RunView& view, const IntakeLookup& recorded,
                            const IntakeRules& rules, Restore& restore) {
  const std::string in = package::inDir(station);
  for (const char* dir : {"Received/", "Process/", "Updated/", "Files/"})
    package::createDirectoryLevel(in + dir);

  const std::string combined = in + "Files/" + names.combined;
  if (!fs::exists(combined)) {
    view.setText(RunLabel::lblDesc, "Combine File Not Found");
    view.repaint();
    package::logPackingStep(station.station, combined, "Not Found");
    return RestoreResult::Missing;
  }
  restore.identity.sha256 = sha256OfFile(combined);
  restore.arrived = std::chrono::file_clock::to_sys(fs::last_write_time(combined));
  if (recorded(restore.identity) == Recorded::Whole) {
    package::logPackingStep(station.station, combined, "Already Taken In");
    acceptPackage(station, names.combined);
    return RestoreResult::TakenIn;
  }
  clearWorkingFolders(station);
  try {
    return unpackParts(station, names, fileDate, combined, view, recorded, rules, restore);
  } catch (const PackageFault& fault) {
    rejectPackage(station, names.combined, fault.what());
    return RestoreResult::Rejected;
  }
}

// Empties Received/ unless it holds the databases still packed, and Process/ unless its
// databases are to be merged; a package whose working folders cannot be emptied is not
// merged.
void clearAfterUnpacking(const PackageStation& station, Restore& restore) {
  const std::string in = package::inDir(station);
  const bool restored = restore.result == RestoreResult::Restored;
  if (!restored) restore.packedParts = {};
  const bool partsKept = std::any_of(restore.packedParts.begin(), restore.packedParts.end(),
                                     [](const std::string& part) { return !part.empty(); });
  try {
    if (!partsKept && fs::is_directory(in + "Received/")) emptyDirectory(station, in + "Received/");
    if (!restored && fs::is_directory(in + "Process/")) emptyDirectory(station, in + "Process/");
  } catch (const std::exception& e) {
    package::logPackingStep(station.station, e.what(), "Error");
    if (restore.result == RestoreResult::Restored) restore.result = RestoreResult::Failed;
  }
}

}  // namespace

Restore readPackage(const PackageStation& station, char storeRole, std::chrono::year_month_day fileDate,
                    app::RunView& view, const IntakeLookup& recorded, const IntakeRules& rules) {
  package::showPackingStart(view, "De-Compress In Progress ...");
  const PackageNames names = package::receivedPackageNames(storeRole, station, fileDate);
  view.setText(RunLabel::lblFiles, names.combined);
  view.setText(RunLabel::lblDesc, "Received Combine File");
  view.repaint();
  package::logPackingStart(station.station, kActivity);
  Restore restore;
  restore.archive = names.combined;
  try {
    requireInsideRoot(station, names);
  } catch (const LinkOutOfRoot& e) {
    // Nothing of the station is touched: its package waits until the link is mended.
    package::logPackingStep(station.station, e.what(), "Skipped");
    package::logPackingEnd(station.station, kActivity, "Error");
    restore.result = RestoreResult::Failed;
    return restore;
  }
  try {
    restore.result = unpackStation(station, names, fileDate, view, recorded, rules, restore);
  } catch (const std::exception& e) {
    package::logPackingStep(station.station, e.what(), "Error");
    restore.result = RestoreResult::Failed;
  }
  clearAfterUnpacking(station, restore);
  const bool sound = restore.result != RestoreResult::Rejected && restore.result != RestoreResult::Failed;
  package::logPackingEnd(station.station, kActivity, sound ? "End" : "Error");
  return restore;
}

void unpackDatabase(const PackageStation& station, Restore& restore, size_t part) {
  std::string& archive = restore.packedParts.at(part);
  if (archive.empty()) return;
  ZipArchive zip = openArchive(archive, station.packageKey);
  for (const ZipEntry& entry : listEntries(zip))
    if (bareEntryName(entry.name) == package::partDatabase(part)) {
      extractEntry(zip, entry, package::inDir(station) + "Process/" + package::partDatabase(part), station.packageKey);
      archive.clear();
      return;
    }
  throw PackageFault(archive + " holds no " + package::partDatabase(part));
}

void clearWorkingFolders(const PackageStation& station) {
  const std::string in = package::inDir(station);
  emptyDirectory(station, in + "Received/");
  emptyDirectory(station, in + "Process/");
}

void acceptPackage(const PackageStation& station, const std::string& archive) {
  const std::string in = package::inDir(station);
  moveKeepingBoth(in + "Files/" + archive, in + "Updated/");
}

void rejectPackage(const PackageStation& station, const std::string& archive, const std::string& reason) {
  const std::string in = package::inDir(station);
  std::string keptAs;
  try {
    package::createDirectoryLevel(in + "Rejected/");
    const fs::path kept = moveKeepingBoth(in + "Files/" + archive, in + "Rejected/");
    if (kept.filename() != archive) keptAs = " (kept in Rejected/ as " + kept.filename().string() + ")";
  } catch (const std::runtime_error& e) {
    package::logPackingStep(station.station, e.what(), "Error");
  }
  logBoth(station.station, in + "Files/" + archive + ": " + reason + keptAs + "   (Rejected)");
  logs::recordRejection(station.station, archive, reason);
}

}  // namespace polling::process_in
