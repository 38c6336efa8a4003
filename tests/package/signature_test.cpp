// The signatures of the manifest: Ed25519 keys through OpenSSL, the Signer and Signature
// lines, and how a signed manifest stands against the key a receiver recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "package/manifest.hpp"
#include "package/signature.hpp"
#include "support/temp_dir.hpp"

namespace polling::package {
namespace {

PackageManifest sample() {
  return {"S002", "HQ01", "2024-03-05", "0123456789abcdef0123456789abcdef",
          {{"R01-S002.#ZV", 1234, std::string(64, 'a')}, {"R02-S002.#ZV", 99, std::string(64, 'b')}}};
}

TEST(Signature, AKeySignsAndOnlyItsPublicKeyVerifies) {
  const SigningKey key = SigningKey::generate();
  const SigningKey other = SigningKey::generate();
  const std::string message = "Zorvan POS Polling Package 1\r\nSender=S002\r\n";
  const std::string signature = key.sign(message);
  ASSERT_EQ(signature.size(), 64u);

  EXPECT_TRUE(key.publicKey().verifies(message, signature));
  EXPECT_FALSE(other.publicKey().verifies(message, signature));
  EXPECT_FALSE(key.publicKey().verifies("Zorvan POS Polling Package 1\r\nSender=S003\r\n", signature));
  std::string flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_FALSE(key.publicKey().verifies(message, flipped));
  EXPECT_FALSE(key.publicKey().verifies(message, signature.substr(1)));
  EXPECT_NE(key.publicKey(), other.publicKey());
}

TEST(Signature, KeysTravelAsPemAndTheFingerprintReadsOut) {
  const SigningKey key = SigningKey::generate();
  const std::string privatePem = key.pem();
  EXPECT_TRUE(privatePem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << privatePem;
  const SigningKey again = SigningKey::fromPem(privatePem);
  EXPECT_EQ(again.publicKey(), key.publicKey());
  EXPECT_TRUE(key.publicKey().verifies("m", again.sign("m")));

  const PublicKey pub = key.publicKey();
  EXPECT_TRUE(pub.pem().starts_with("-----BEGIN PUBLIC KEY-----\n")) << pub.pem();
  // Text around the block, as `keys show` prints it, is passed over.
  EXPECT_EQ(PublicKey::fromPem("Store 0001 signing key\nFingerprint x\n" + pub.pem() + "trailing\n"), pub);
  EXPECT_EQ(PublicKey::fromBase64(pub.base64()), pub);
  EXPECT_TRUE(std::regex_match(pub.fingerprint(), std::regex("([0-9a-f]{4}-){7}[0-9a-f]{4}"))) << pub.fingerprint();
  EXPECT_NE(pub.fingerprint(), SigningKey::generate().publicKey().fingerprint());

  struct Bad {
    const char* name;
    std::function<void()> read;
  };
  const std::vector<Bad> bad = {
      {"no PEM block", [] { PublicKey::fromPem("just text"); }},
      {"a private key where a public one is wanted", [&] { PublicKey::fromPem(privatePem); }},
      {"a damaged public block",
       [&] {
         std::string text = pub.pem();
         text[40] = text[40] == 'A' ? 'B' : 'A';
         text.insert(30, "!!");
         PublicKey::fromPem(text);
       }},
      {"an RSA key", [] {
         PublicKey::fromPem("-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBALTzQYP37yTaaXd8YhI7+OCn5tMkbS31\n"
                            "autKTpOOETI+/XzCEjHBQfumrxL9YbGSVGIUGgd150kpQGJi9K2RPKcCAwEAAQ==\n-----END PUBLIC KEY-----\n");
       }},
      {"a raw key of 31 bytes", [] { PublicKey::fromRaw(std::string(31, 'k')); }},
      {"base64 with another spelling of the same bytes", [&] {
         std::string text = pub.base64();
         text[text.size() - 2] = static_cast<char>(text[text.size() - 2] + 1);
         PublicKey::fromBase64(text);
       }},
      {"a private PEM block that is no key", [] { SigningKey::fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"); }},
  };
  for (const Bad& b : bad) EXPECT_THROW(b.read(), std::runtime_error) << b.name;
}

// A signed manifest reads as the unsigned one with its signature; the signature covers
// every byte above its line.
TEST(Signature, ASignedManifestNamesItsSignerAndWhatItSigns) {
  const SigningKey key = SigningKey::generate();
  const std::string unsignedText = formatManifest(sample());
  const std::string text = signManifest(unsignedText, key);
  ASSERT_TRUE(text.starts_with(unsignedText));

  const PackageManifest m = parseManifest(text);
  EXPECT_EQ(m.sender, "S002");
  EXPECT_EQ(m.parts, sample().parts);
  EXPECT_EQ(m.signer, key.publicKey().raw());
  EXPECT_EQ(m.signedText, text.substr(0, text.find("Signature=")));
  EXPECT_TRUE(key.publicKey().verifies(m.signedText, m.signature));
  EXPECT_TRUE(parseManifest(unsignedText).signer.empty());
}

// The signatures are Ed25519 as the openssl command makes and checks them: a manifest
// signed there verifies here, and one signed here verifies there.
TEST(Signature, SignaturesAgreeWithTheOpensslCommand) {
  const test::TempDir dir;
  const auto q = [&](const char* name) { return "'" + dir.file(name) + "'"; };
  ASSERT_EQ(test::run("openssl genpkey -algorithm ed25519 -out " + q("key.pem")).exitCode, 0);
  const SigningKey theirs = SigningKey::fromPem(test::readFile(dir.file("key.pem")));
  const std::string text = formatManifest(sample()) + "Signer=" + theirs.publicKey().base64() + "\r\n";
  std::ofstream(dir.file("signed.txt"), std::ios::binary) << text;
  const auto signedThere =
      test::run("openssl pkeyutl -sign -rawin -inkey " + q("key.pem") + " -in " + q("signed.txt") + " | base64 -w0");
  ASSERT_EQ(signedThere.exitCode, 0) << signedThere.output;
  const PackageManifest m = parseManifest(text + "Signature=" + signedThere.output + "\r\n");
  EXPECT_EQ(checkSignature(&m, theirs.publicKey()).state, SignatureState::Verified);

  const SigningKey ours = SigningKey::generate();
  std::ofstream(dir.file("ours.pem")) << ours.publicKey().pem();
  std::ofstream(dir.file("message"), std::ios::binary) << "a manifest";
  std::ofstream(dir.file("signature"), std::ios::binary) << ours.sign("a manifest");
  const auto verified = test::run("openssl pkeyutl -verify -rawin -pubin -inkey " + q("ours.pem") + " -in " +
                                  q("message") + " -sigfile " + q("signature"));
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(verified.output.find("Signature Verified Successfully"), std::string::npos) << verified.output;
}

TEST(Signature, EachManifestStandsAgainstTheRecordedKeyAsItIs) {
  const SigningKey station = SigningKey::generate();
  const SigningKey impostor = SigningKey::generate();
  const std::string text = signManifest(formatManifest(sample()), station);
  // Changes a signed manifest as someone without the key can.
  const auto edited = [&](const std::string& from, const std::string& to) {
    return std::regex_replace(text, std::regex(from), to);
  };
  struct Case {
    const char* name;
    std::optional<std::string> manifest;  // none: the package has no manifest
    std::optional<PublicKey> recorded;
    SignatureState state;
  };
  const std::vector<Case> cases = {
      {"signed with the recorded key", text, station.publicKey(), SignatureState::Verified},
      {"signed, no key recorded", text, std::nullopt, SignatureState::NewKey},
      {"signed by another store posing as the station", signManifest(formatManifest(sample()), impostor),
       station.publicKey(), SignatureState::OtherKey},
      {"another store's key put in as Signer, the signature left",
       edited("Signer=[^\\r]*", "Signer=" + impostor.publicKey().base64()), station.publicKey(),
       SignatureState::Broken},
      {"a part's digest changed after signing", edited("1234;a", "1234;b"), station.publicKey(), SignatureState::Broken},
      {"the receiver changed after signing", edited("Receiver=HQ01", "Receiver=HQ02"), std::nullopt,
       SignatureState::Broken},
      {"a line put in above the signature", edited("PackageId=", "Comment=x\r\nPackageId="), station.publicKey(),
       SignatureState::Broken},
      {"the signature of another manifest", edited("Signature=[^\\r]*",
                                                   "Signature=" + toBase64(station.sign("another manifest"))),
       station.publicKey(), SignatureState::Broken},
      {"the signature lines taken out", formatManifest(sample()), station.publicKey(), SignatureState::Unsigned},
      {"no manifest", std::nullopt, station.publicKey(), SignatureState::Unsigned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PackageManifest> manifest =
        c.manifest ? std::optional(parseManifest(*c.manifest)) : std::nullopt;
    const SignatureCheck check = checkSignature(manifest ? &*manifest : nullptr, c.recorded);
    EXPECT_EQ(check.state, c.state);
    EXPECT_EQ(check.signer.has_value(), c.state != SignatureState::Unsigned);
  }
}

TEST(Signature, AMalformedSignatureIsRefusedAsTheManifestIs) {
  const SigningKey key = SigningKey::generate();
  const std::string unsignedText = formatManifest(sample());
  const std::string text = signManifest(unsignedText, key);
  const std::string signer = "Signer=" + key.publicKey().base64() + "\r\n";
  const std::string signature = text.substr(text.find("Signature="));
  struct Case {
    const char* name;
    std::string manifest;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a line after the signature", text + "Part=R03-S002.#ZV;1;" + std::string(64, 'c') + "\r\n",
       "Manifest: a line after the Signature"},
      {"a Signature without its Signer", unsignedText + signature, "Manifest: a Signature without its Signer"},
      {"a Signer without its Signature", unsignedText + signer, "Manifest: a Signer without its Signature"},
      {"two Signers", unsignedText + signer + signer + signature, "Manifest: two Signer items"},
      {"a Signer that is no key", unsignedText + "Signer=AAAA\r\n" + signature, "Manifest: malformed Signer"},
      {"a Signature that is no base64", unsignedText + signer + "Signature=***\r\n", "Manifest: malformed Signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseManifest(c.manifest);
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace polling::package
