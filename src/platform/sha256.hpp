#pragma once
// SHA-256 digests of files, as lower-case hexadecimal text (OpenSSL's libcrypto).
#include <filesystem>
#include <string>

namespace polling {

// The digest of the file's bytes. Throws std::runtime_error naming the file when it
// cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

}  // namespace polling
