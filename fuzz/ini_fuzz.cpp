// The ini reader takes files that users and other programs write: any bytes load or
// are refused with std::runtime_error, and every section and key it lists can be read
// and written back.
#include <cstdint>
#include <stdexcept>

#include "fuzz_file.hpp"
#include "platform/ini_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = polling::fuzz::scratchDir() / "Polling.ini";
  polling::fuzz::writeInput(file, data, size);
  try {
    polling::IniFile ini(file);
    for (const std::string& section : ini.sections())
      for (const std::string& key : ini.keys(section)) static_cast<void>(ini.readString(section, key, ""));
    ini.writeString("GENERAL", "PACKAGE_KEY", "fuzz");
    polling::IniFile again(file);
    if (again.readString("GENERAL", "PACKAGE_KEY", "") != "fuzz") __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
