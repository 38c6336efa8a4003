#include "package/store_keys.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/file_replace.hpp"
#include "platform/program_dir.hpp"

namespace polling::package {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// A key file is a few hundred bytes: anything much larger is no key file.
constexpr std::uintmax_t kMostKeyFileBytes = 64 * 1024;
const std::string kStationKeyExtension = ".pem";
const std::string kStoreLinePrefix = "Store ";
const std::string kStoreLineSuffix = " signing key";

fs::path stationsFolder() { return keysFolder() / "Stations"; }

// Creates `dir` (and its parents) where missing, readable by its owner alone.
void makeOwnerOnlyFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  fs::create_directories(dir, ec);
  if (!ec) fs::permissions(dir, fs::perms::owner_all, ec);
  if (ec) throw std::runtime_error("Cannot create " + dir.string() + ": " + ec.message());
}

std::string readKeyFile(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw std::runtime_error("Cannot read " + file.string() + ": " + ec.message());
  if (size > kMostKeyFileBytes) throw std::runtime_error(file.string() + " is too large for a key file");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("Cannot read " + file.string());
  return text.str();
}

template <class Key>
Key keyOfFile(const fs::path& file) {
  try {
    return Key::fromPem(readKeyFile(file));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace

fs::path keysFolder() { return fs::path(programDir()) / "Keys"; }

fs::path ownKeyFile() { return keysFolder() / "Store.key"; }

fs::path stationKeyFile(const std::string& store) {
  if (store.empty() || store.size() > 4 || store.find_first_of(std::string("/\0", 2)) != std::string::npos ||
      store == "." || store == "..")
    throw std::runtime_error("'" + store + "' is no store code: it has 1 to 4 characters, none of them \"/\"");
  return stationsFolder() / (store + kStationKeyExtension);
}

std::optional<PublicKey> makeOwnKeyIfMissing() {
  const fs::path file = ownKeyFile();
  std::error_code ec;
  if (fs::exists(file, ec)) return std::nullopt;
  makeOwnerOnlyFolder(keysFolder());
  const SigningKey key = SigningKey::generate();
  // Written whole under a name of this process, then given the key's name only while
  // that is free: a key made at the same moment by another process is never replaced.
  const fs::path made = keysFolder() / (".Store.key." + std::to_string(::getpid()));
  writeFileAtomically(made, key.pem(), kOwnerOnly);
  if (moveIfAbsent(made, file)) return key.publicKey();
  fs::remove(made, ec);
  return std::nullopt;
}

SigningKey ownSigningKey() {
  if (const std::optional<PublicKey> made = makeOwnKeyIfMissing())
    logs::writePollingLog(logs::kStep, "",
                          "Signing key " + made->fingerprint() + " made for this store in " + ownKeyFile().string() +
                              ": give it to the stations with keys show");
  return keyOfFile<SigningKey>(ownKeyFile());
}

bool isOwnKey(const PublicKey& key) {
  std::error_code ec;
  return fs::exists(ownKeyFile(), ec) && keyOfFile<SigningKey>(ownKeyFile()).publicKey() == key;
}

std::optional<PublicKey> recordedKey(const std::string& store) {
  const fs::path file = stationKeyFile(store);
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  return keyOfFile<PublicKey>(file);
}

void recordKey(const std::string& store, const PublicKey& key) {
  const fs::path file = stationKeyFile(store);
  makeOwnerOnlyFolder(stationsFolder());
  writeFileAtomically(file, keyText(store, key), kOwnerOnly);
}

std::vector<RecordedKeyFile> recordedKeyFiles() {
  std::vector<RecordedKeyFile> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(stationsFolder(), ec)) {
    const fs::path& file = entry.path();
    if (!entry.is_regular_file(ec) || file.extension() != kStationKeyExtension) continue;
    const auto written = fs::file_time_type::clock::to_sys(entry.last_write_time(ec));
    files.push_back({file.stem().string(), file, std::chrono::time_point_cast<TimePoint::duration>(written)});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.store < b.store; });
  return files;
}

std::optional<std::string> stationOfKey(const PublicKey& key) {
  for (const RecordedKeyFile& file : recordedKeyFiles()) {
    try {
      if (recordedKey(file.store) == key) return file.store;
    } catch (const std::runtime_error&) {
      // A file that does not read holds no key to match; keys list names it.
    }
  }
  return std::nullopt;
}

std::string keyText(const std::string& store, const PublicKey& key) {
  return kStoreLinePrefix + store + kStoreLineSuffix + "\nFingerprint " + key.fingerprint() + "\n" + key.pem();
}

std::optional<std::string> keyTextStore(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kStoreLinePrefix.size() + kStoreLineSuffix.size() && line.starts_with(kStoreLinePrefix) &&
        line.ends_with(kStoreLineSuffix))
      return line.substr(kStoreLinePrefix.size(), line.size() - kStoreLinePrefix.size() - kStoreLineSuffix.size());
  }
  return std::nullopt;
}

}  // namespace polling::package
