#pragma once
// The signing keys of an installation, in the folder Keys/ of the program directory
// (owner-only, as every file in it):
//   Keys/Store.key            this store's own key pair (PKCS#8 PEM): it signs every package
//   Keys/Stations/<code>.pem  the public key recorded for each station, which its
//                             packages must be signed with
// The own key is made by `init`, or on first use by an installation made before.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "package/signature.hpp"
#include "platform/date_text.hpp"

namespace polling::package {

std::filesystem::path keysFolder();
std::filesystem::path ownKeyFile();
// Throws std::runtime_error when `store` is no store code (1 to 4 characters, no "/").
std::filesystem::path stationKeyFile(const std::string& store);

// Makes this store's key pair when it has none (when two processes do so at once, one
// key wins and both use it). Returns the public key of a key made, nothing when there
// was one. Throws std::runtime_error.
std::optional<PublicKey> makeOwnKeyIfMissing();
// This store's key, made first when missing (logged in the polling log). Throws
// std::runtime_error when the key file does not read.
SigningKey ownSigningKey();

// True when `key` is this store's own (an installation without a key has none).
bool isOwnKey(const PublicKey& key);

// The key recorded for `store`; nothing when none is. Throws std::runtime_error when its
// file does not read.
std::optional<PublicKey> recordedKey(const std::string& store);
// Records `key` for `store`, replacing the key recorded before. Throws std::runtime_error.
void recordKey(const std::string& store, const PublicKey& key);

// The station `key` is recorded for; nothing when it is none's. A key signs for one store
// only: recorded for two, either could pose as the other.
std::optional<std::string> stationOfKey(const PublicKey& key);

struct RecordedKeyFile {
  std::string store;
  std::filesystem::path file;
  TimePoint recorded;
};
// Every station key file, by store code.
std::vector<RecordedKeyFile> recordedKeyFiles();

// What `keys show` prints and `keys trust` reads: the store, the fingerprint and the PEM block.
std::string keyText(const std::string& store, const PublicKey& key);
// The store a key text names ("Store <code> signing key"); nothing for a plain PEM block.
std::optional<std::string> keyTextStore(const std::string& text);

}  // namespace polling::package
