#pragma once
// The manifest of a station package: one more entry of the combined archive,
// "Manifest.txt", that says who sent the package to whom, for which file date, under
// which id, and the size and SHA-256 digest of every part archive. The receiver checks
// the parts against it before it merges anything, so a damaged, truncated or misrouted
// package is refused instead of half taken in. Packages of older senders carry none.
//
// The text is one "Key=Value" line per item under a first line naming the format:
//   Zorvan POS Polling Package 1
//   Sender=S002
//   Receiver=HQ01
//   FileDate=2024-03-05
//   PackageId=9f0c...
//   Part=M01-S002.#ZV;123456;<sha-256 in hex>
//   Health.Version=1.0.0 ...   (the sender's health record: health_record.hpp)
//   Signer=<the sender's Ed25519 public key, base64>
//   Signature=<its signature of every byte before this line, base64>
// The last two lines sign the manifest (and through the digests, the parts) as the
// sending store's own; readers of the first version pass over items they do not know.
#include <cstdint>
#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/health_record.hpp"
#include "package/signature.hpp"

namespace polling::package {

inline constexpr const char* kManifestName = "Manifest.txt";

struct ManifestPart {
  std::string name;
  std::uintmax_t size = 0;
  std::string sha256;

  bool operator==(const ManifestPart&) const = default;
};

struct PackageManifest {
  std::string sender;     // DEFAULT_STORE of the sending store
  std::string receiver;   // the station the package is for
  std::string fileDate;   // "yyyy-mm-dd", as in the package's name
  std::string packageId;  // random, unique per package written
  std::vector<ManifestPart> parts;
  // The sender's health record; none in a package of an older sender, or when the record
  // does not read: `healthError` then says why.
  std::optional<HealthRecord> health{};
  std::string healthError{};
  // Of a signed manifest: the Signer key, the Signature (both decoded) and the text they
  // sign. Empty when unsigned.
  std::string signer{};
  std::string signature{};
  std::string signedText{};

  bool operator==(const PackageManifest&) const = default;
};

// The size and digest of `file`, under its file name. Throws std::runtime_error.
ManifestPart describePart(const std::filesystem::path& file);
// A new random package id: 32 hexadecimal digits.
std::string newPackageId();

// The manifest's text, unsigned, its health record last.
std::string formatManifest(const PackageManifest& manifest);
// `text` (a manifest) signed with `key`: the Signer and Signature lines added.
std::string signManifest(const std::string& text, const SigningKey& key);
// Reads a manifest as a receiver must: the text comes from another store. Throws
// std::runtime_error saying what is wrong (unknown format, a missing or malformed item,
// a part name with a directory, an oversized text, a Signer or Signature item that is
// malformed, twice there or alone, or anything after the Signature line). A health
// record that does not read leaves `health` empty and says why in `healthError`.
PackageManifest parseManifest(const std::string& text);
// Reads the manifest file `file` (at most 64 KiB). Throws std::runtime_error.
PackageManifest readManifest(const std::filesystem::path& file);

// A manifest that does not describe the package it came in.
class ManifestMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Checks that `manifest` describes this package: sent by `sender` to `receiver` for the
// file date `fileDate` ("yyyy-mm-dd"), naming every one of `parts`, and that each part it
// names lies in `folder` with its size and digest. Throws ManifestMismatch saying what
// differs; std::runtime_error when a part cannot be read.
void checkManifest(const PackageManifest& manifest, const std::string& sender, const std::string& receiver,
                   const std::string& fileDate, const std::array<std::string, 4>& parts,
                   const std::filesystem::path& folder);

// How a manifest's signature stands against the key recorded for its sender.
enum class SignatureState {
  Unsigned,  // no manifest, or a manifest without a signature
  Verified,  // signed with the recorded key
  NewKey,    // signed, and its signature verifies with its Signer key, but no key is recorded
  OtherKey,  // signed with another key than the recorded one
  Broken,    // the signature does not verify with its own Signer key
};
struct SignatureCheck {
  SignatureState state = SignatureState::Unsigned;
  std::optional<PublicKey> signer;  // the Signer key of a signed manifest
};
// Checks the signature of `manifest` (null: the package has none) against `recorded`,
// the key recorded for its sender (none when there is none).
SignatureCheck checkSignature(const PackageManifest* manifest, const std::optional<PublicKey>& recorded);

}  // namespace polling::package
