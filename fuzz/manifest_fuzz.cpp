// The manifest reader takes another store's text: it either refuses it with
// std::runtime_error or returns a manifest that reads back the same once written out (its
// signature aside, which signs the text as it came, and a health record that did not read,
// which is left out), whose signature is checked without
// failing, and which verifies once signed again.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "package/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace polling::package;
  PackageManifest manifest;
  try {
    manifest = parseManifest(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  // Values with a line break cannot survive a text of lines; anything else must.
  for (const std::string* v : {&manifest.sender, &manifest.receiver, &manifest.fileDate, &manifest.packageId})
    if (v->find_first_of("\r\n") != std::string::npos) return 0;
  const SignatureCheck check = checkSignature(&manifest, std::nullopt);
  if ((check.state == SignatureState::Unsigned) != manifest.signer.empty()) std::abort();
  PackageManifest withoutSignature = manifest;
  withoutSignature.signer.clear();
  withoutSignature.signature.clear();
  withoutSignature.signedText.clear();
  // A health record that does not read is dropped; written out, nothing says why.
  withoutSignature.healthError.clear();
  if (parseManifest(formatManifest(manifest)) != withoutSignature) std::abort();
  static const SigningKey key = SigningKey::generate();
  const PackageManifest resigned = parseManifest(signManifest(formatManifest(manifest), key));
  if (checkSignature(&resigned, key.publicKey()).state != SignatureState::Verified) std::abort();
  return 0;
}
