#include "process_out/package_writer.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/sha256.hpp"
#include "platform/zip_archive.hpp"
#include "package/manifest.hpp"
#include "package/packing_log.hpp"
#include "package/store_keys.hpp"

namespace polling::process_out {
namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;

const std::string kActivity = "Compressing";

// Four part archives and the combined one: the gauge moves in fifths.
constexpr int kSteps = 5;

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

// The files of `dir` matching "*<suffix>", by name. The patterns have always matched
// without regard to case: "*.#zv" finds "M01-S002.#ZV".
std::vector<fs::path> filesEndingIn(const std::string& dir, std::string_view suffix) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && endsWithNoCase(entry.path().filename().string(), suffix))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A missing working database is a failure: packing the copy of an earlier run instead
// would send old data as new. Nothing writes the working databases after this, so the
// packing name may share the working file.
void linkWorkingDatabases(const std::string& process) {
  for (size_t part = 0; part < package::kPartCount; ++part) {
    const std::string database = package::packageLabel(static_cast<package::Db>(part));
    linkOrCopyFile(process + database + "1.gdb", process + database + ".gdb");
  }
}

// Entries are encrypted with AES-256 under `key` unless it is empty.
void writeArchive(const std::string& archive, const std::vector<fs::path>& files, ZipArchive::Method method,
                  const std::string& key = {}) {
  ZipArchive zip = ZipArchive::create(archive);
  zip.encryptWith(key);
  for (const fs::path& file : files) zip.addFile(file, file.filename().string(), method);
  zip.commit();
}

// What part `k` holds: its database's key and the name and digest of its other files.
std::string partKey(const PartReuse& reuse, size_t k, const std::vector<fs::path>& files) {
  std::string key = reuse.databaseKeys[k];
  for (const fs::path& file : files)
    if (file.filename() != package::partDatabase(k))
      key += '\n' + file.filename().string() + '\n' + sha256OfFile(file);
  return key;
}

// The digests of the part archives the run has already read, by file name in Resume/.
using KnownDigests = std::map<std::string, std::string>;

// Writes part `k`, or links it to the same part written earlier in the run. A part that
// stations share is read for its digest once, when it is written: its links (or copies)
// hold the same bytes.
void writePart(const PartReuse& reuse, size_t k, const std::string& archive, const std::vector<fs::path>& files,
               KnownDigests& digests) {
  if (!reuse.built) return writeArchive(archive, files, ZipArchive::Method::Deflate);
  const std::string key = partKey(reuse, k, files);
  const std::string name = fs::path(archive).filename().string();
  if (const BuiltPackages::Part* packed = reuse.built->findPart(key)) {
    linkOrCopyFile(packed->archive, archive);
    digests[name] = packed->sha256;
    return;
  }
  writeArchive(archive, files, ZipArchive::Method::Deflate);
  digests[name] = sha256OfFile(archive);
  reuse.built->addPart(key, {archive, digests[name]});
}

// The size and digest of part archive `file`; the digest read again only when the run
// does not know it.
package::ManifestPart partEntry(const fs::path& file, const KnownDigests& digests) {
  const auto known = digests.find(file.filename().string());
  if (known == digests.end()) return package::describePart(file);
  return {file.filename().string(), fs::file_size(file), known->second};
}

// The manifest of the parts that go into the combined archive, signed with this store's
// key, written into Process/.
fs::path writeManifest(const package::PackageStation& station, std::chrono::year_month_day toDate,
                       const std::vector<fs::path>& parts, const KnownDigests& digests, const std::string& process,
                       const std::optional<package::HealthRecord>& health) {
  package::PackageManifest manifest{station.ownStore, station.station, packageDate(localMidnight(toDate)),
                                    package::newPackageId(), {}, health};
  for (const fs::path& part : parts) manifest.parts.push_back(partEntry(part, digests));
  const fs::path file = process + package::kManifestName;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << package::signManifest(package::formatManifest(manifest), package::ownSigningKey());
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + file.string());
  return file;
}

// The combined archive is written in Process/ and renamed into Files/ when complete:
// Files/ holds what is ready to travel, never a half-written archive or the temporary
// file of one that was interrupted.
void writeCombined(const std::string& process, const std::string& name, const std::string& target,
                   const std::vector<fs::path>& files, const std::string& key) {
  for (const fs::directory_entry& entry : fs::directory_iterator(process))
    if (entry.path().filename().string().starts_with(name)) fs::remove(entry.path());
  const std::string built = process + name;
  writeArchive(built, files, ZipArchive::Method::Store, key);
  moveFile(built, target);
}

void showStep(app::RunView& view, const std::string& archive, const char* description, int step) {
  view.setText(RunLabel::lblFiles, archive);
  view.setText(RunLabel::lblDesc, description);
  view.setProgress(RunGauge::Gauge2, app::percentOf(step, kSteps));
  view.repaint();
}

void packStation(const package::PackageStation& station, const package::PackageNames& names, std::chrono::year_month_day toDate,
                 app::RunView& view, const PartReuse& reuse, const std::optional<package::HealthRecord>& health) {
  const std::string process = package::outDir(station) + "Process/";
  const std::string resume = package::outDir(station) + "Resume/";
  linkWorkingDatabases(process);
  package::createDirectoryLevel(resume);
  KnownDigests digests;
  for (size_t k = 0; k < names.parts.size(); ++k) {
    const std::string archive = resume + names.parts[k];
    std::vector<fs::path> files;
    if (k == package::kPreferencePart) files = filesEndingIn(process, ".ini");
    files.push_back(process + package::partDatabase(k));
    showStep(view, archive, "Resume File", static_cast<int>(k) + 1);
    writePart(reuse, k, archive, files, digests);
    package::logPackingStep(station.station, archive, "Done");
  }
  const std::string combined = package::outDir(station) + "Files/" + names.combined;
  showStep(view, combined, "Resume Combine File", kSteps);
  std::vector<fs::path> files = filesEndingIn(resume, ".#zv");
  files.push_back(writeManifest(station, toDate, files, digests, process, health));
  writeCombined(process, names.combined, combined, files, station.packageKey);
  package::logPackingStep(station.station, combined, "Done");
}

}  // namespace

bool writePackage(const package::PackageStation& station, bool mainStore, std::chrono::year_month_day toDate,
                app::RunView& view, const PartReuse& reuse, const std::optional<package::HealthRecord>& health) {
  package::showPackingStart(view, "Compress In Progress ...");
  package::logPackingStart(station.station, kActivity);
  try {
    packStation(station, package::writtenPackageNames(mainStore, station, toDate), toDate, view, reuse, health);
  } catch (const std::exception& e) {
    package::logPackingStep(station.station, e.what(), "Error");
    package::logPackingEnd(station.station, kActivity, "Error");
    return false;
  }
  package::logPackingEnd(station.station, kActivity, "End");
  return true;
}

}  // namespace polling::process_out
