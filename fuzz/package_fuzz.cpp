// The package reader takes archives from the FTP server: each input is the combined
// archive of station S002 for store HQ01, read once as Process In reads it (without a
// package key, each database unpacked when asked for) and once with a key, unpacked at
// once. Whatever the bytes, the reader returns an outcome, writes nothing outside the
// station's folders and the installation's key folder, and leaves its working folders
// empty.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fuzz_file.hpp"
#include "platform/run_view.hpp"
#include "process_in/package_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace polling;

constexpr std::chrono::year_month_day kDate{std::chrono::year(2024), std::chrono::March, std::chrono::day(5)};

bool isEmptyDirectory(const fs::path& dir) { return !fs::exists(dir) || fs::is_empty(dir); }

// Asks for each package database as the merge would; a fault of the package is thrown.
void unpackDatabases(const package::PackageStation& station, process_in::Restore& restore) {
  for (std::size_t part = 0; part < restore.packedParts.size(); ++part) {
    try {
      process_in::unpackDatabase(station, restore, part);
    } catch (const std::runtime_error&) {
    }
  }
}

void readPackage(const std::uint8_t* data, std::size_t size, const std::string& key, bool deferred) {
  const fs::path home = fuzz::scratchDir() / "home";
  const package::PackageStation station{(home / "Polling").string(), "S002", "HQ01", key};
  const fs::path in = package::inDir(station);
  fs::remove_all(in);
  fs::remove_all(home / "Log");
  fs::create_directories(in / "Files");
  const package::PackageNames names = package::receivedPackageNames('0', station, kDate);
  fuzz::writeInput(in / "Files" / names.combined, data, size);
  app::NullRunView view;
  process_in::Restore restore = process_in::readPackage(
      station, '0', kDate, view, [](const process_in::PackageIdentity&) { return process_in::Recorded::None; },
      {.deferDatabases = deferred});
  if (restore.result == process_in::RestoreResult::Restored) {
    unpackDatabases(station, restore);
    process_in::clearWorkingFolders(station);
  }
  if (!isEmptyDirectory(in / "Received") || !isEmptyDirectory(in / "Process")) std::abort();
  for (const fs::directory_entry& entry : fs::directory_iterator(home))
    if (entry.path().filename() != "Polling" && entry.path().filename() != "Log" && entry.path().filename() != "Keys")
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZORVAN_POLLING_HOME", (fuzz::scratchDir() / "home").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readPackage(data, size, "", true);
  readPackage(data, size, "fuzz key", false);
  return 0;
}
