// The manifest reader takes another store's text: it either refuses it with
// std::runtime_error or returns a manifest that reads back the same once written out.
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
  if (parseManifest(formatManifest(manifest)) != manifest) std::abort();
  return 0;
}
