// The health record a package carries: written and read back whole, signed with the
// manifest, and read as another store's text: every hostile value sets the record aside
// (the manifest, and so the package, stays good).
#include "package/health_record.hpp"
#include "package/manifest.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace polling::package {
namespace {

// Assumes the literal parses; it is used only with valid times.
TimePoint at(const char* iso) { return *parseIsoUtc(iso); }

// One run has an error detail, and there is one rejected package and one acknowledgement. The
// hostile cases show their line formats: Run is kind;state;time;detail, Rejected is
// time;package;reason, Ack is time;id;package.
HealthRecord sample() {
  return {"1.0.0",
          at("2026-12-13T21:00:05Z"),
          81234567168ULL,
          {{"Process Out", "O.K.", at("2026-12-12T21:00:00Z"), ""},
           {"Process In", "Error", at("2026-12-13T05:10:00Z"), "Stock: lock conflict; see the log"}},
          {{at("2026-12-12T05:10:00Z"), "M-2026-12-11-0001.#ZV", "The package key does not open it; ask HQ"}},
          {{at("2026-12-13T05:10:00Z"), "0123456789abcdef0123456789abcdef", "M-2026-12-12-0001.#ZV"}}};
}

// A minimal manifest with sender 0001, receiver 0000 and one part. Health lines are appended after
// it.
const std::string kManifestHead =
    "Zorvan POS Polling Package 1\r\nSender=0001\r\nReceiver=0000\r\nFileDate=2026-12-13\r\n"
    "PackageId=0123456789abcdef0123456789abcdef\r\n"
    "Part=R01-0001.#ZV;1;0000000000000000000000000000000000000000000000000000000000000000\r\n";

TEST(HealthRecord, TravelsInTheSignedManifestAndReadsBackWhole) {
  PackageManifest manifest = parseManifest(kManifestHead);
  manifest.health = sample();
  const SigningKey key = SigningKey::generate();
  // The manifest is formatted, then signed, then parsed, so the record goes through the same text
  // a receiving store reads.
  const PackageManifest read = parseManifest(signManifest(formatManifest(manifest), key));
  ASSERT_TRUE(read.health.has_value());
  EXPECT_EQ(*read.health, sample());
  EXPECT_TRUE(read.healthError.empty());
  // The record lies above the Signer: the signature covers it.
  EXPECT_NE(read.signedText.find("Health.Ack="), std::string::npos);
  EXPECT_EQ(checkSignature(&read, key.publicKey()).state, SignatureState::Verified);
}

TEST(HealthRecord, AManifestWithoutOneReadsAsBefore) {
  const PackageManifest read = parseManifest(kManifestHead);
  EXPECT_FALSE(read.health.has_value());
  EXPECT_TRUE(read.healthError.empty());
}

TEST(HealthRecord, WritingCutsTextsAndListsToTheirBounds) {
  HealthRecord record = sample();
  record.version = "1.0.0\r\nSigner=forged";
  record.runs.front().detail = std::string(5000, 'x');
  record.acks.assign(kMostHealthAcks + 10, record.acks.front());
  PackageManifest manifest = parseManifest(kManifestHead);
  manifest.health = record;
  const PackageManifest read = parseManifest(formatManifest(manifest));
  ASSERT_TRUE(read.health.has_value()) << read.healthError;
  EXPECT_EQ(read.health->version, "1.0.0??Signer=forged");
  EXPECT_EQ(read.health->runs.front().detail.size(), kMostHealthText);
  EXPECT_EQ(read.health->acks.size(), kMostHealthAcks);
  EXPECT_TRUE(read.signer.empty());
}

struct HostileCase {
  const char* name;
  std::string lines;  // health lines after a sound Version and Clock
  const char* error;  // what the record's error says
};

class HostileHealthTest : public ::testing::TestWithParam<HostileCase> {};

// The record is dropped with an error naming the fault, but the rest of the manifest is still
// read: sender is 0001.
TEST_P(HostileHealthTest, SetsTheRecordAsideAndKeepsThePackage) {
  const HostileCase& c = GetParam();
  const PackageManifest read =
      parseManifest(kManifestHead + "Health.Version=1.0.0\r\nHealth.Clock=2026-12-13T21:00:05Z\r\n" + c.lines);
  EXPECT_FALSE(read.health.has_value());
  EXPECT_NE(read.healthError.find(c.error), std::string::npos) << read.healthError;
  EXPECT_EQ(read.sender, "0001");
}

std::string repeated(const std::string& line, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += line;
  return text;
}

// Each bound is tested one past its limit: 8 runs, 200 acknowledgements, a 200-character reason,
// an 80-character package name, a 32-character id. Other cases cover control and non-ASCII bytes,
// non-hex ids, times that are out of range or before 1970, and FreeBytes that is negative or too
// large for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHealthTest,
    ::testing::Values(
        HostileCase{"second_version", "Health.Version=2.0\r\n", "two Version items"},
        HostileCase{"second_clock", "Health.Clock=2026-12-13T21:00:06Z\r\n", "two Clock items"},
        HostileCase{"free_bytes_negative", "Health.FreeBytes=-1\r\n", "malformed FreeBytes"},
        HostileCase{"free_bytes_past_64_bits", "Health.FreeBytes=99999999999999999999999\r\n", "malformed FreeBytes"},
        HostileCase{"run_without_fields", "Health.Run=Process In\r\n", "too few fields"},
        HostileCase{"run_time_out_of_range", "Health.Run=Process In;O.K.;2026-02-30T25:61:00Z;\r\n", "malformed time"},
        HostileCase{"run_time_before_1970", "Health.Run=Process In;O.K.;0001-01-01T00:00:00Z;\r\n", "malformed time"},
        HostileCase{"run_kind_empty", "Health.Run=;O.K.;2026-12-13T05:10:00Z;\r\n", "malformed run kind"},
        HostileCase{"too_many_runs", repeated("Health.Run=Process In;O.K.;2026-12-13T05:10:00Z;\r\n", kMostHealthRuns + 1),
                    "more than 8 runs"},
        HostileCase{"reason_too_long",
                    "Health.Rejected=2026-12-13T05:10:00Z;M-2026-12-12-0000.#ZV;" + std::string(201, 'r') + "\r\n",
                    "reason longer than 200"},
        HostileCase{"reason_with_control_character",
                    "Health.Rejected=2026-12-13T05:10:00Z;M.#ZV;bad\x1b[2Jscreen\r\n", "malformed reason"},
        HostileCase{"reason_not_ascii", "Health.Rejected=2026-12-13T05:10:00Z;M.#ZV;caf\xc3\r\n", "malformed reason"},
        HostileCase{"package_name_too_long",
                    "Health.Rejected=2026-12-13T05:10:00Z;" + std::string(81, 'n') + ";reason\r\n",
                    "package name longer than 80"},
        HostileCase{"ack_id_not_hex", "Health.Ack=2026-12-13T05:10:00Z;'; DROP TABLE POL_PACKAGE_IN; --;M.#ZV\r\n",
                    "malformed package id"},
        HostileCase{"ack_id_too_long",
                    "Health.Ack=2026-12-13T05:10:00Z;" + std::string(33, 'a') + ";M.#ZV\r\n", "package id longer than 32"},
        HostileCase{"too_many_acks",
                    repeated("Health.Ack=2026-12-13T05:10:00Z;0123456789abcdef0123456789abcdef;M.#ZV\r\n",
                             kMostHealthAcks + 1),
                    "more than 200 acknowledgements"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 41-character version, or a clock that is not a time, fails. So does a record missing Version
// or Clock, even when only FreeBytes is given.
TEST(HealthRecord, ABadVersionOrClockOrAMissingOneSetsItAside) {
  const std::string head = kManifestHead;
  const struct {
    std::string lines;
    const char* error;
  } cases[] = {
      {"Health.Version=" + std::string(41, 'v') + "\r\nHealth.Clock=2026-12-13T21:00:05Z\r\n", "version longer than 40"},
      {"Health.Version=1.0.0\r\nHealth.Clock=yesterday\r\n", "malformed time"},
      {"Health.Version=1.0.0\r\n", "no Version or Clock"},
      {"Health.FreeBytes=12\r\n", "no Version or Clock"},
  };
  for (const auto& c : cases) {
    const PackageManifest read = parseManifest(head + c.lines);
    EXPECT_FALSE(read.health.has_value()) << c.lines;
    EXPECT_NE(read.healthError.find(c.error), std::string::npos) << read.healthError;
  }
}

// An unknown Health item is skipped; the record is kept.
TEST(HealthRecord, ItemsOfALaterVersionArePassedOver) {
  const PackageManifest read = parseManifest(kManifestHead +
                                             "Health.Version=1.0.0\r\nHealth.Clock=2026-12-13T21:00:05Z\r\n"
                                             "Health.Battery=low\r\n");
  ASSERT_TRUE(read.health.has_value()) << read.healthError;
  EXPECT_EQ(read.health->version, "1.0.0");
}

}  // namespace
}  // namespace polling::package
