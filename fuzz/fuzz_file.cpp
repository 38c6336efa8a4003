/*
 * Gives each fuzzer process one temporary directory, made at the first scratchDir call and removed
 * when the static holding it is destroyed at normal exit. writeInput puts each input into a file
 * there and throws when the write fails.
 */
#include "fuzz_file.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace polling::fuzz {

namespace {

// Removes the directory when the fuzzer exits normally.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "polling-fuzz-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so afterwards the pattern
    // holds the name of the directory it made.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot create a temporary directory");
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::filesystem::path& scratchDir() {
  static const ScratchDir dir;
  return dir.path;
}

void writeInput(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) throw std::runtime_error("Cannot write " + file.string());
}

}  // namespace polling::fuzz
