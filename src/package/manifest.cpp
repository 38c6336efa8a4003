/*
 * Writes and reads the manifest that travels in each package. A sender describes each part with
 * describePart, draws an id from newPackageId, formats the text and may append Signer and
 * Signature lines with signManifest. A receiver parses the text, then checkManifest compares it
 * with the expected names and the part files on disk. checkSignature then weighs the signature
 * against the key recorded for the sender. The signature covers the exact bytes before the
 * Signature line, which parseManifest keeps in signedText.
 */
#include "package/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/sha256.hpp"
#include "platform/zip_archive.hpp"

namespace polling::package {
namespace {

namespace fs = std::filesystem;

const std::string kFormatLine = "Zorvan POS Polling Package 1";
constexpr std::uintmax_t kMaxManifestBytes = 64 * 1024;

// Every parse failure throws std::runtime_error with the "Manifest: " prefix.
[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("Manifest: " + what); }

// Only lower-case hex digits are accepted, so a digest written in upper case is malformed.
bool isHexDigest(const std::string& text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "M01-S002.#ZV;123456;<digest>" finds its semicolons at 12 and 19, so the size text is the six
// characters "123456". A third semicolon stays in the digest and fails the hex check.
ManifestPart parsePart(const std::string& value) {
  const size_t first = value.find(';');
  const size_t second = first == std::string::npos ? first : value.find(';', first + 1);
  if (second == std::string::npos) bad("malformed part " + value);
  ManifestPart part{value.substr(0, first), 0, value.substr(second + 1)};
  const std::string size = value.substr(first + 1, second - first - 1);
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), part.size);
  // from_chars rejects signs, trailing characters and values too large for the size; an empty size
  // text is rejected on its own.
  if (ec != std::errc() || end != size.data() + size.size() || size.empty()) bad("malformed size of " + part.name);
  // A name that bareEntryName changes carries a folder, so it is refused.
  if (part.name.empty() || bareEntryName(part.name) != part.name) bad("part name " + part.name);
  if (!isHexDigest(part.sha256)) bad("malformed digest of " + part.name);
  return part;
}

// The value of item `key`, decoded by `decode`; a value that does not decode is malformed.
template <class Decode>
std::string decoded(const std::string& value, const char* key, Decode decode) {
  // Any std::runtime_error from the decoder is replaced by a "malformed <key>" error.
  try {
    return decode(value);
  } catch (const std::runtime_error&) {
    bad(std::string("malformed ") + key);
  }
}

}  // namespace

ManifestPart describePart(const fs::path& file) {
  return {file.filename().string(), fs::file_size(file), sha256OfFile(file)};
}

std::string newPackageId() {
  std::random_device random;
  std::string id;
  static constexpr char kHex[] = "0123456789abcdef";
  while (id.size() < 32) {
    const unsigned bits = random();
    // Each draw adds up to eight hex digits, low nibble first, until the id has 32.
    for (int i = 0; i < 8 && id.size() < 32; ++i) id += kHex[(bits >> (4 * i)) & 0xF];
  }
  return id;
}

std::string formatManifest(const PackageManifest& m) {
  std::ostringstream out;
  // Lines end in CR LF; the parser also accepts a bare LF.
  out << kFormatLine << "\r\n"
      << "Sender=" << m.sender << "\r\n"
      << "Receiver=" << m.receiver << "\r\n"
      << "FileDate=" << m.fileDate << "\r\n"
      << "PackageId=" << m.packageId << "\r\n";
  for (const ManifestPart& p : m.parts) out << "Part=" << p.name << ';' << p.size << ';' << p.sha256 << "\r\n";
  if (m.health) out << formatHealth(*m.health);
  return out.str();
}

std::string signManifest(const std::string& text, const SigningKey& key) {
  // The Signer line is part of the signed text, so the signature also covers the key.
  const std::string signedText = text + "Signer=" + key.publicKey().base64() + "\r\n";
  return signedText + "Signature=" + toBase64(key.sign(signedText)) + "\r\n";
}

PackageManifest parseManifest(const std::string& text) {
  if (text.size() > kMaxManifestBytes) bad("too large");
  std::istringstream in(text);
  std::string line;
  size_t lineStart = 0;
  const auto next = [&] {
    // The start offset is taken before reading, so at the Signature line it marks where that line
    // begins.
    lineStart = static_cast<size_t>(in.tellg());
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  // The format line must be the very first line of the text, with nothing before it.
  if (!next() || line != kFormatLine) bad("unknown format");
  PackageManifest m;
  std::string* const fields[] = {&m.sender, &m.receiver, &m.fileDate, &m.packageId};
  const char* const keys[] = {"Sender", "Receiver", "FileDate", "PackageId"};
  bool seen[4] = {};
  bool signedAbove = false;
  std::vector<std::pair<std::string, std::string>> healthItems;
  while (next()) {
    // Blank lines are skipped anywhere, including after the Signature.
    if (line.empty()) continue;
    // Any non-empty line after the Signature is refused, a second Signature among them.
    if (signedAbove) bad("a line after the Signature");
    const size_t eq = line.find('=');
    if (eq == std::string::npos) bad("malformed line " + line);
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Health items are only collected here. They are parsed after the loop, where a failure is
    // recorded in healthError instead of refusing the manifest.
    if (key.starts_with(kHealthPrefix)) {
      healthItems.emplace_back(key.substr(std::string(kHealthPrefix).size()), value);
      continue;
    }
    if (key == "Part") {
      m.parts.push_back(parsePart(value));
      continue;
    }
    if (key == "Signer") {
      if (!m.signer.empty()) bad("two Signer items");
      m.signer = decoded(value, "Signer", [](const std::string& v) { return PublicKey::fromBase64(v).raw(); });
      continue;
    }
    if (key == "Signature") {
      // A Signature must come after its Signer.
      if (m.signer.empty()) bad("a Signature without its Signer");
      m.signature = decoded(value, "Signature", [](const std::string& v) { return fromBase64(v); });
      m.signedText = text.substr(0, lineStart);
      signedAbove = true;
      continue;
    }
    const auto known = std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
    // Unknown keys are passed over, and a known key that repeats keeps its last value.
    if (known == std::end(keys)) continue;  // items of a later format version
    const size_t i = static_cast<size_t>(known - std::begin(keys));
    *fields[i] = value;
    seen[i] = true;
  }
  for (size_t i = 0; i < 4; ++i)
    if (!seen[i]) bad(std::string("no ") + keys[i]);
  if (m.parts.empty()) bad("no parts");
  if (!m.signer.empty() && m.signature.empty()) bad("a Signer without its Signature");
  if (!healthItems.empty()) {
    try {
      m.health = parseHealth(healthItems);
    } catch (const std::runtime_error& e) {
      m.healthError = e.what();
    }
  }
  return m;
}

PackageManifest readManifest(const fs::path& file) {
  // The size is checked before the file is read into memory.
  if (fs::file_size(file) > kMaxManifestBytes) bad("too large");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parseManifest(text.str());
}

void checkManifest(const PackageManifest& manifest, const std::string& sender, const std::string& receiver,
                   const std::string& fileDate, const std::array<std::string, 4>& parts, const fs::path& folder) {
  // Sender, receiver and date are checked first, and the first difference found is the one
  // reported.
  if (manifest.sender != sender) throw ManifestMismatch("Package sent by " + manifest.sender + ", not " + sender);
  if (manifest.receiver != receiver) throw ManifestMismatch("Package addressed to " + manifest.receiver);
  if (manifest.fileDate != fileDate) throw ManifestMismatch("Package of " + manifest.fileDate + ", not " + fileDate);
  // Each expected part must be named. The manifest may name more parts, and those must still be
  // present and intact below.
  for (const std::string& part : parts)
    if (std::none_of(manifest.parts.begin(), manifest.parts.end(), [&](const auto& p) { return p.name == part; }))
      throw ManifestMismatch("Manifest names no part " + part);
  for (const ManifestPart& part : manifest.parts) {
    const fs::path file = folder / part.name;
    if (!fs::is_regular_file(file)) throw ManifestMismatch("Part " + part.name + " is missing");
    // The file's name, size and digest are compared in one step, which reads and hashes the whole
    // file.
    if (describePart(file) != part) throw ManifestMismatch("Part " + part.name + " is damaged");
  }
}

SignatureCheck checkSignature(const PackageManifest* manifest, const std::optional<PublicKey>& recorded) {
  // Returns Unsigned with no signer key.
  if (!manifest || manifest->signer.empty()) return {};
  const PublicKey signer = PublicKey::fromRaw(manifest->signer);
  // A signature that does not verify is reported as Broken before any recorded key is compared.
  if (!signer.verifies(manifest->signedText, manifest->signature)) return {SignatureState::Broken, signer};
  if (!recorded) return {SignatureState::NewKey, signer};
  return {*recorded == signer ? SignatureState::Verified : SignatureState::OtherKey, signer};
}

}  // namespace polling::package
