#include "package/signature.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <vector>

namespace polling::package {
namespace {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kFingerprintBytes = 16;
constexpr const char* kPublicBegin = "-----BEGIN PUBLIC KEY-----";
constexpr const char* kPublicEnd = "-----END PUBLIC KEY-----";
constexpr const char* kPrivateBegin = "-----BEGIN PRIVATE KEY-----";
constexpr const char* kPrivateEnd = "-----END PRIVATE KEY-----";

struct FreeBio {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using BioHandle = std::unique_ptr<BIO, FreeBio>;
struct FreeDigestContext {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, FreeDigestContext>;
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};

// A key file is never encrypted: OpenSSL must not ask for a pass phrase on the terminal.
int noPassphrase(char*, int, int, void*) { return -1; }

// The PEM block from `begin` to `end` in `text`, with nothing around it.
std::string pemBlock(const std::string& text, const char* begin, const char* end, const char* what) {
  const size_t from = text.find(begin);
  const size_t to = from == std::string::npos ? from : text.find(end, from);
  if (to == std::string::npos) throw std::runtime_error(std::string("No ") + what + " in PEM form (" + begin + ")");
  return text.substr(from, to - from + std::string(end).size()) + "\n";
}

BioHandle readBio(const std::string& text) {
  BioHandle bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) throw std::runtime_error("Out of memory reading a key");
  return bio;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

void checkEd25519(const KeyHandle& key, const char* what) {
  if (!key) throw std::runtime_error(std::string("The ") + what + " does not read");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    throw std::runtime_error(std::string("The ") + what + " is no Ed25519 key");
}

KeyHandle rawPublicKey(const std::string& raw) {
  KeyHandle key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
  if (!key) throw std::runtime_error("Not an Ed25519 public key");
  return key;
}

// The 32 bytes of the public key of `key` (a public or a private key).
std::string rawPublicBytes(EVP_PKEY* key) {
  std::string raw(kPublicKeyBytes, '\0');
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != kPublicKeyBytes)
    throw std::runtime_error("The public key does not read");
  return raw;
}

std::string digestOf(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("Cannot hash a public key");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

void FreeKey::operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }

std::string toBase64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

std::string fromBase64(const std::string& text) {
  const auto bad = [] { return std::runtime_error("Not a base64 text"); };
  if (text.empty() || text.size() % 4 != 0) throw bad();
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) throw bad();
  const size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  std::string bytes(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n) - padding);
  // One text for one value: a signature must not have two spellings.
  if (toBase64(bytes) != text) throw bad();
  return bytes;
}

PublicKey PublicKey::fromRaw(const std::string& raw) {
  if (raw.size() != kPublicKeyBytes) throw std::runtime_error("Not an Ed25519 public key");
  rawPublicKey(raw);
  return PublicKey(raw);
}

PublicKey PublicKey::fromBase64(const std::string& text) { return fromRaw(package::fromBase64(text)); }

PublicKey PublicKey::fromPem(const std::string& text) {
  const std::string block = pemBlock(text, kPublicBegin, kPublicEnd, "public key");
  const BioHandle bio = readBio(block);
  const KeyHandle key(PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassphrase, nullptr));
  checkEd25519(key, "public key");
  return PublicKey(rawPublicBytes(key.get()));
}

std::string PublicKey::base64() const { return toBase64(raw_); }

std::string PublicKey::pem() const {
  const KeyHandle key = rawPublicKey(raw_);
  BioHandle bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) throw std::runtime_error("Cannot write a public key");
  return bioText(bio.get());
}

std::string PublicKey::fingerprint() const {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string digest = digestOf(raw_);
  std::string text;
  for (size_t i = 0; i < kFingerprintBytes; ++i) {
    if (i > 0 && i % 2 == 0) text += '-';
    const auto byte = static_cast<unsigned char>(digest[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

bool PublicKey::verifies(const std::string& message, const std::string& signature) const {
  if (signature.size() != kSignatureBytes) return false;
  const KeyHandle key = rawPublicKey(raw_);
  const DigestContext ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    throw std::runtime_error("Cannot check a signature");
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

SigningKey SigningKey::generate() {
  const std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* made = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
    throw std::runtime_error("Cannot make a signing key");
  return SigningKey(KeyHandle(made));
}

SigningKey SigningKey::fromPem(const std::string& text) {
  const std::string block = pemBlock(text, kPrivateBegin, kPrivateEnd, "private key");
  const BioHandle bio = readBio(block);
  KeyHandle key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
  checkEd25519(key, "private key");
  return SigningKey(std::move(key));
}

std::string SigningKey::pem() const {
  BioHandle bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("Cannot write a signing key");
  return bioText(bio.get());
}

PublicKey SigningKey::publicKey() const { return PublicKey(rawPublicBytes(key_.get())); }

std::string SigningKey::sign(const std::string& message) const {
  const DigestContext ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureBytes, '\0');
  size_t length = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != kSignatureBytes)
    throw std::runtime_error("Cannot sign the manifest");
  return signature;
}

}  // namespace polling::package
