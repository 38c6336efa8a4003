// The package reader takes archives from the FTP server: each input is the combined
// archive of station S002 for store HQ01, read once without and once with a package
// key. Whatever the bytes, the reader returns an outcome, writes nothing outside the
// station's folders and leaves its working folders empty.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_file.hpp"
#include "platform/run_view.hpp"
#include "process_in/package_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace polling;

constexpr std::chrono::year_month_day kDate{std::chrono::year(2024), std::chrono::March, std::chrono::day(5)};

bool isEmptyDirectory(const fs::path& dir) { return !fs::exists(dir) || fs::is_empty(dir); }

void readPackage(const std::uint8_t* data, std::size_t size, const std::string& key) {
  const fs::path home = fuzz::scratchDir() / "home";
  const process_out::PackageStation station{(home / "Polling").string(), "S002", "HQ01", key};
  const fs::path in = process_out::inDir(station);
  fs::remove_all(in);
  fs::remove_all(home / "Log");
  fs::create_directories(in / "Files");
  const process_out::PackageNames names = process_out::receivedPackageNames('0', station, kDate);
  fuzz::writeInput(in / "Files" / names.combined, data, size);
  app::NullRunView view;
  static_cast<void>(process_in::ExecRestore(station, '0', kDate, view,
                                            [](const process_in::PackageIdentity&) { return process_in::Recorded::None; }));
  if (!isEmptyDirectory(in / "Received")) std::abort();
  for (const fs::directory_entry& entry : fs::directory_iterator(home))
    if (entry.path().filename() != "Polling" && entry.path().filename() != "Log") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZORVAN_POLLING_HOME", (fuzz::scratchDir() / "home").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readPackage(data, size, "");
  readPackage(data, size, "fuzz key");
  return 0;
}
