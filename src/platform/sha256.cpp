/*
 * Streams a file through OpenSSL's EVP SHA-256 digest in 64 KiB reads and turns the digest into
 * lower-case hexadecimal. The file and the digest context are held by unique_ptrs with these
 * deleters, so every throw closes and frees them.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace polling {
namespace {

struct FreeDigest {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct CloseFile {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

std::string sha256OfFile(const std::filesystem::path& file) {
  // Returns the exception rather than throwing it, so each failure site reads as one throw, with
  // the path after the reason.
  const auto fail = [&](const char* what) {
    return std::runtime_error(std::string(what) + " " + file.string());
  };
  std::unique_ptr<std::FILE, CloseFile> in(std::fopen(file.c_str(), "rb"));
  if (!in) throw fail("Cannot read");
  std::unique_ptr<EVP_MD_CTX, FreeDigest> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw fail("Cannot hash");
  std::array<unsigned char, 1 << 16> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0;)
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) throw fail("Cannot hash");
  // fread returning 0 ends the loop both at end of file and on an error; ferror tells them apart,
  // so a failed read is not hashed as a shorter file.
  if (std::ferror(in.get())) throw fail("Cannot read");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw fail("Cannot hash");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each byte gives its high nibble, then its low one: 0xA5 becomes "a5", so SHA-256's 32 bytes
  // give 64 characters.
  for (unsigned i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace polling
