#pragma once
// Ed25519 signatures (OpenSSL's EVP interface): each store signs the manifests of the
// packages it writes with a key pair of its own, and a receiver checks them against the
// public key it has recorded for the sender.
#include <openssl/types.h>

#include <memory>
#include <string>
#include <utility>

namespace polling::package {

// The owner of one EVP_PKEY.
struct FreeKey {
  void operator()(EVP_PKEY* key) const noexcept;
};
using KeyHandle = std::unique_ptr<EVP_PKEY, FreeKey>;

// A public key: the 32 bytes of an Ed25519 public key. Compared by value.
class PublicKey {
 public:
  // Throws std::runtime_error unless `raw` is 32 bytes.
  static PublicKey fromRaw(const std::string& raw);
  // From the base64 text of the raw key. Throws std::runtime_error when it is no key.
  static PublicKey fromBase64(const std::string& text);
  // From the first "-----BEGIN PUBLIC KEY-----" block of `text` (anything around it is
  // ignored). Throws std::runtime_error when there is none, or it is no Ed25519 key.
  static PublicKey fromPem(const std::string& text);

  const std::string& raw() const { return raw_; }
  std::string base64() const;
  // The SubjectPublicKeyInfo PEM block, "-----BEGIN PUBLIC KEY-----" ... with its line end.
  std::string pem() const;
  // What a person reads out and compares: the first 128 bits of the SHA-256 of the raw
  // key, in eight groups of four hexadecimal digits: "3f2a-9c01-...".
  std::string fingerprint() const;
  // True when `signature` (64 bytes) is this key's signature of `message`.
  bool verifies(const std::string& message, const std::string& signature) const;

  bool operator==(const PublicKey&) const = default;

 private:
  friend class SigningKey;
  explicit PublicKey(std::string raw) : raw_(std::move(raw)) {}
  std::string raw_;
};

// A private signing key.
class SigningKey {
 public:
  // A new random key pair. Throws std::runtime_error.
  static SigningKey generate();
  // From a "-----BEGIN PRIVATE KEY-----" PEM block (PKCS#8, unencrypted). Throws
  // std::runtime_error when it is none, or no Ed25519 key.
  static SigningKey fromPem(const std::string& text);

  std::string pem() const;
  PublicKey publicKey() const;
  // The 64-byte signature of `message`. Throws std::runtime_error.
  std::string sign(const std::string& message) const;

 private:
  explicit SigningKey(KeyHandle key) : key_(std::move(key)) {}
  KeyHandle key_;
};

// Base64 without line breaks, as the manifest carries binary values.
std::string toBase64(const std::string& bytes);
// Throws std::runtime_error when `text` is no base64.
std::string fromBase64(const std::string& text);

}  // namespace polling::package
