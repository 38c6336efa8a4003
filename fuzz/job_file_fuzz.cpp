// The FTP engine's job file reader: any bytes give a job or std::runtime_error.
#include <cstdint>
#include <stdexcept>

#include "fuzz_file.hpp"
#include "job_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = polling::fuzz::scratchDir() / "FtpE.ini";
  polling::fuzz::writeInput(file, data, size);
  try {
    static_cast<void>(ftpe::readJobFile(file));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
