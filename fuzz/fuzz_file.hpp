#pragma once
// The readers under test read files: each input is written to one file of a private
// temporary directory, the same file for every run of the process.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace polling::fuzz {

// A directory of this process, made at the first call and kept until it exits.
const std::filesystem::path& scratchDir();
// Writes `size` bytes at `data` into `file`, replacing it.
void writeInput(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size);

}  // namespace polling::fuzz
