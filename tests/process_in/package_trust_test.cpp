// What a receiving store does with the variants of one real package, end to end through
// the program's commands: a remote store (0001) packs a customer balance of 100 for its
// main store (0000), plain and encrypted under the chain's key; the main store gets
// the package as sent, rewrapped, forged, oversized, or while its own disk fails it.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/ini_file.hpp"
#include "platform/zip_archive.hpp"
#include "process_in/two_homes_fixture.hpp"
#include "process_in/unpacked_package.hpp"
#include "package/package_format.hpp"
#include "support/installation.hpp"
#include "support/tmpfs_mount.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

// Written as the remote's PACKAGE_KEY between its two pack runs, and used as the receiver's key in
// the variants that set one.
const std::string kKey = "chain key 1";
// The archive name that the remote's process-out writes under Out/0000/Files and that deliver puts
// into In/0001/Files. The checks look for this name in Files, Rejected and Updated.
const std::string kArchive = "R-2024-03-05-0001.#ZV";
// Shows whether the package's balance arrived: "100.0000" when it was taken in, and no row when
// nothing of it was.
const char* const kBalance = "SELECT CB_SALESAMT FROM SAL_CUSTOMER_BAL WHERE CB_CODE = 'cust1'";

// Changes the archive in place as someone without the key can: entries left alone keep
// their encryption, `plainFile` (when given) replaces entry `replaced` unencrypted, and
// `removed` entries go.
void editInPlace(const fs::path& archive, const std::string& replaced, const fs::path& plainFile,
                 const std::vector<std::string>& removed) {
  // ASSERT macros here return from this void function, and the failure is recorded against the
  // calling test.
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), 0, &error);
  ASSERT_NE(zip, nullptr);
  if (!replaced.empty()) {
    // zip_name_locate gives -1 for a missing name, which this check catches before the index is
    // cast.
    const zip_int64_t index = zip_name_locate(zip, replaced.c_str(), 0);
    ASSERT_GE(index, 0);
    zip_source_t* source = zip_source_file(zip, plainFile.c_str(), 0, -1);
    ASSERT_EQ(zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0), 0);
    ASSERT_EQ(zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_NONE, nullptr), 0);
  }
  for (const std::string& name : removed) ASSERT_EQ(zip_delete(zip, zip_name_locate(zip, name.c_str(), 0)), 0);
  // libzip writes the replacements and deletions only on zip_close, so a nonzero result means the
  // archive on disk was not changed.
  ASSERT_EQ(zip_close(zip), 0);
}

// TakenIn and AlreadyTakenIn count as sound: exit code 0 and the archive in Updated. Rejected
// exits 1 and moves the archive to Rejected. KeptInFiles exits 1 and leaves the archive in Files.
enum class Outcome { TakenIn, AlreadyTakenIn, Rejected, KeptInFiles };

class PackageTrustTest : public TwoHomes {
 protected:
  void SetUp() override {
    TwoHomes::SetUp();
    runPollingOk(remote, "station set 0000 --active T --mode CUSLOG=A");
    // The log row's date lies inside process-out's --from/--to range, and the balance row holds
    // the 100 that kBalance looks for at the receiver.
    execOn(remote, "ZorvStk", {"UPDATE POL_STATION SET P_STATUS = '20000000000000000000' WHERE P_STORE = '0000'",
                               "INSERT INTO SAL_CUSTOMER_LOG (CB_STORE, CB_TRANSDATE, CB_CODE) "
                               "VALUES ('0001', '2024-03-05 10:00:00', 'cust1')",
                               "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('cust1', 100)"});
    // Packed before PACKAGE_KEY is written, so this package is plain; the second one, packed after
    // the key is set, is encrypted.
    plain = packOnce("plain");
    IniFile(remote.file("Polling.ini")).writeString("GENERAL", "PACKAGE_KEY", kKey);
    keyed = packOnce("keyed");
  }

  // The remote store's package for the main store, kept under `name`.
  fs::path packOnce(const std::string& name) {
    // Both runs write the same archive path, so each result is copied out under its own name
    // before the next run overwrites it.
    runPollingOk(remote, "process-out --from 01/03/2024 --to 05/03/2024");
    const fs::path kept = made.path() / name;
    fs::copy_file(remote.file("DB/Polling/Out/0000/Files/" + kArchive), kept);
    return kept;
  }

  // A fresh main store that lists 0001 and holds the settings of a case.
  void freshReceiver(const std::string& key, bool acceptPlain, const std::string& maxMb) {
    // Wipes and reinstalls the receiver, so POL_PACKAGE_IN rows, In folders and settings from the
    // previous variant do not carry over.
    for (const auto& entry : fs::directory_iterator(home.path())) fs::remove_all(entry.path());
    InstallationTest::SetUp();
    // Lists 0001 in the store master before it is set up as an active station with role 0.
    execOn(home, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Outlet')"});
    runPollingOk(home, "station set 0001 --active T --role 0");
    // An empty key, a false acceptPlain or an empty maxMb writes no setting, leaving the
    // receiver's default.
    if (!key.empty()) writeIni("Polling.ini", "GENERAL", "PACKAGE_KEY", key);
    if (acceptPlain) writeIni("Polling.ini", "GENERAL", "ACCEPT_PLAIN_PACKAGES", "1");
    if (!maxMb.empty()) writeIni("Polling.ini", "PROCESS_IN", "MAX_PACKAGE_MB", maxMb);
    fs::create_directories(in() / "Files");
  }
  fs::path in() const { return home.path() / "DB/Polling/In/0001"; }
  // Overwrites so that a second delivery under the same name succeeds in the variants that took
  // the plain package in first.
  void deliver(const fs::path& archive) { fs::copy_file(archive, in() / "Files" / kArchive, fs::copy_options::overwrite_existing); }
  Lines names(const char* folder) {
    Lines out;
    for (const auto& entry : fs::directory_iterator(in() / folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns the lines of station 0001's log, stamps removed, that contain text; each outcome
  // expects its text once.
  Lines logWith(const std::string& text) {
    Lines out;
    for (const std::string& line : logLines(home.path() / "Log/Polling/Polling-0001.Log"))
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }

  // Holds the two packed archives for the whole test, while each variant's derived archive lives
  // in its own work directory.
  test::TempDir made;
  fs::path plain;
  fs::path keyed;
};

struct Variant {
  const char* name;
  std::string key;           // the receiver's PACKAGE_KEY
  bool acceptPlain;          // its ACCEPT_PLAIN_PACKAGES
  std::string maxMb;         // its MAX_PACKAGE_MB; empty: the default
  // When set, the plain package is delivered and processed first, and the variant's archive
  // arrives second.
  bool takenInBefore;        // the plain package was taken in by an earlier run
  // Makes the archive delivered (from the plain and the encrypted package) into `dir`.
  std::function<fs::path(const fs::path& plain, const fs::path& keyed, const fs::path& dir)> make;
  // The folder mounted over In/0001/<folder> for the run, with its options; none when empty.
  const char* mountFolder;
  const char* mountOptions;
  unsigned long mountFlags;
  Outcome outcome;
  std::string reason;    // a text of the outcome's log line
  Lines balance;         // cust1's balance afterwards
};

TEST_F(PackageTrustTest, EachVariantOfAPackageHasItsOutcome) {
  // once is the balance of 100 as the query returns it, and none stands for an absent row.
  const Lines none{}, once{"100.0000"};
  const auto sentPlain = [](const fs::path& p, const fs::path&, const fs::path&) { return p; };
  const auto sentKeyed = [](const fs::path&, const fs::path& k, const fs::path&) { return k; };
  const std::vector<Variant> variants = {
      {"a sound plain package", "", false, "", false, sentPlain, nullptr, nullptr, 0, Outcome::TakenIn, "", once},
      {"a sound encrypted package", kKey, false, "", false, sentKeyed, nullptr, nullptr, 0, Outcome::TakenIn, "", once},
      {"the same package re-zipped, its entries in another order, after a first take-in", "", false, "", true,
       [](const fs::path& p, const fs::path&, const fs::path& dir) {
         // Unpacked without a key and repacked with the entries in reverse order. The same content
         // must be recognised as already taken in, so the balance stays 100.
         const Unpacked u(p, "");
         std::vector<std::string> reversed(u.names.rbegin(), u.names.rend());
         u.pack(dir / "rezipped", reversed);
         return dir / "rezipped";
       },
       nullptr, nullptr, 0, Outcome::AlreadyTakenIn, "(Already Taken In)", once},
      {"a part changed and the manifest left out, after a first take-in", "", false, "", true,
       [](const fs::path& p, const fs::path&, const fs::path& dir) {
         // Part 2 gets a statement setting the balance to 999999, and only the parts are packed,
         // so the manifest is gone. The receiver rejects it because parts it took in before arrive
         // in another package, and the balance stays 100.
         const Unpacked u(p, "");
         u.edit(2, {"UPDATE SAL_CUSTOMER_BAL SET CB_SALESAMT = 999999"});
         u.pack(dir / "forged", u.parts());
         return dir / "forged";
       },
       nullptr, nullptr, 0, Outcome::Rejected, "Some parts of the package were taken in before, with another package",
       once},
      {"a plain package without a manifest, at a store with a key", kKey, false, "", false,
       [](const fs::path& p, const fs::path&, const fs::path& dir) {
         // The same forgery, at a store with a key and no earlier take-in, is rejected for being
         // plain, and no part of it is merged.
         const Unpacked u(p, "");
         u.edit(2, {"UPDATE SAL_CUSTOMER_BAL SET CB_SALESAMT = 999999"});
         u.pack(dir / "forged", u.parts());
         return dir / "forged";
       },
       nullptr, nullptr, 0, Outcome::Rejected, "is not encrypted, and a package key (PACKAGE_KEY) is set", none},
      {"the encrypted package with one part swapped for a plain forged one", kKey, false, "", false,
       [](const fs::path& p, const fs::path& k, const fs::path& dir) {
         // Starts from the encrypted archive, replaces part 2 with the plain forged file and
         // removes Manifest.txt. The rejection names that single plain entry.
         const Unpacked u(p, "");
         u.edit(2, {"UPDATE SAL_CUSTOMER_BAL SET CB_SALESAMT = 999999"});
         fs::copy_file(k, dir / "swapped");
         editInPlace(dir / "swapped", u.parts()[2], u.file(u.parts()[2]), {"Manifest.txt"});
         return dir / "swapped";
       },
       nullptr, nullptr, 0, Outcome::Rejected,
       "Entry R03-0001.#ZV is not encrypted, and a package key (PACKAGE_KEY) is set", none},
      {"the encrypted package with its manifest left out", kKey, false, "", false,
       [](const fs::path&, const fs::path& k, const fs::path& dir) {
         // Every part stays encrypted and only the manifest is removed; because a key is set, that
         // alone rejects the package.
         fs::copy_file(k, dir / "unlisted");
         editInPlace(dir / "unlisted", "", {}, {"Manifest.txt"});
         return dir / "unlisted";
       },
       nullptr, nullptr, 0, Outcome::Rejected, "The package has no manifest, and a package key (PACKAGE_KEY) is set",
       none},
      {"a plain package while ACCEPT_PLAIN_PACKAGES=1 and a key", kKey, true, "", false, sentPlain, nullptr, nullptr, 0,
       Outcome::TakenIn, "", once},
      {"the polling root full while unpacking", "", false, "", false, sentPlain, "Process", "size=256k", 0,
       Outcome::KeptInFiles, "Not enough free space in", none},
      {"In/ read-only while unpacking", "", false, "", false, sentPlain, "Received", "size=1g", MS_RDONLY,
       Outcome::KeptInFiles, "Read-only file system", none},
      {"a part that inflates past MAX_PACKAGE_MB", "", false, "32", false,
       [](const fs::path& p, const fs::path&, const fs::path& dir) {
         // Part 3 is rebuilt from its own ZeroHis.gdb plus a filler.bin of 48 << 20 = 50,331,648
         // zero bytes. That is 48 MiB of filler alone, above the 32 set as MAX_PACKAGE_MB, so the
         // whole package is rejected and nothing is merged.
         const Unpacked u(p, "");
         const std::string part = u.parts()[3];
         std::ofstream(dir / "zeros", std::ios::binary) << std::string(std::size_t{48} << 20, '\0');
         ZipArchive::open(u.file(part)).extractAll(dir);
         fs::remove(u.file(part));
         ZipArchive zip = ZipArchive::create(u.file(part));
         zip.addFile(dir / "ZeroHis.gdb", "ZeroHis.gdb");
         zip.addFile(dir / "zeros", "filler.bin");
         zip.commit();
         u.pack(dir / "inflating", u.parts());
         return dir / "inflating";
       },
       nullptr, nullptr, 0, Outcome::Rejected, "The package unpacks to more than MAX_PACKAGE_MB (32 MB)", none},
      {"20,000 entries more than the format names", "", false, "", false,
       [](const fs::path& p, const fs::path&, const fs::path& dir) {
         // Stores every package entry plus 20,000 copies of a one-byte file, named extra/0 to
         // extra/19999. The package is still taken in, and the surplus is named in one log line
         // and left unpacked.
         const Unpacked u(p, "");
         std::ofstream(u.file("extra")) << "x";
         ZipArchive zip = ZipArchive::create(dir / "crowded");
         for (const std::string& name : u.names) zip.addFile(u.file(name), name, ZipArchive::Method::Store);
         for (int i = 0; i < 20000; ++i) zip.addFile(u.file("extra"), "extra/" + std::to_string(i), ZipArchive::Method::Store);
         zip.commit();
         return dir / "crowded";
       },
       nullptr, nullptr, 0, Outcome::TakenIn, "entries not of the package format, left unpacked: extra/0, extra/1,",
       once},
  };
  // Collects the variants whose tmpfs could not be mounted; they are skipped here and reported at
  // the end, after every other variant has been checked.
  std::vector<std::string> notMounted;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    freshReceiver(v.key, v.acceptPlain, v.maxMb);
    // Takes the plain package in once, so the variant's archive meets a store that has already
    // recorded it.
    if (v.takenInBefore) {
      deliver(plain);
      runPollingOk(home, "process-in --date 05/03/2024");
      ASSERT_EQ(rowsOf(home, "ZorvStk", kBalance), once);
    }
    // Each variant builds its archive in a fresh directory, and deliver copies it into Files
    // before work goes out of scope.
    const test::TempDir work;
    deliver(v.make(plain, keyed, work.path()));
    std::optional<test::TmpfsMount> mount;
    if (v.mountFolder) {
      mount.emplace(in() / v.mountFolder, v.mountOptions, v.mountFlags);
      if (!mount->mounted()) {
        notMounted.push_back(v.name);
        continue;
      }
    }

    // Uses runPolling rather than runPollingOk, since rejected and kept variants exit 1.
    const auto result = test::runPolling(home.path(), "process-in --date 05/03/2024");
    // Unmounted before the checks, so they read the folder beneath the mount.
    mount.reset();

    EXPECT_EQ(rowsOf(home, "ZorvStk", kBalance), v.balance);
    const bool sound = v.outcome == Outcome::TakenIn || v.outcome == Outcome::AlreadyTakenIn;
    EXPECT_EQ(result.exitCode, sound ? 0 : 1) << result.output;
    const Lines waiting = v.outcome == Outcome::KeptInFiles ? Lines{kArchive} : Lines{};
    EXPECT_EQ(names("Files"), waiting);
    EXPECT_EQ(fs::exists(in() / "Rejected" / kArchive), v.outcome == Outcome::Rejected);
    // A variant that took the plain package in earlier has that archive in Updated even when its
    // own archive is rejected.
    EXPECT_EQ(fs::exists(in() / "Updated" / kArchive), sound || v.takenInBefore);
    EXPECT_EQ(names("Received"), Lines{});
    EXPECT_EQ(names("Process"), Lines{});
    // One record per taken-in package: a repeated take-in adds none, and a refused package adds
    // none.
    EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT COUNT(*) FROM POL_PACKAGE_IN"),
              Lines{sound || v.takenInBefore ? "1" : "0"});
    switch (v.outcome) {
      case Outcome::TakenIn:
        if (!v.reason.empty()) {
          EXPECT_EQ(logWith(v.reason).size(), 1u);
        }
        break;
      case Outcome::AlreadyTakenIn: EXPECT_EQ(logWith(v.reason).size(), 1u); break;
      // A rejection line ends with "   (Rejected)" after its reason.
      case Outcome::Rejected: EXPECT_EQ(logWith(v.reason + "   (Rejected)").size(), 1u) << v.reason; break;
      case Outcome::KeptInFiles: {
        const Lines cause = logWith(v.reason);
        EXPECT_EQ(cause.size(), 1u) << v.reason;
        // A kept package's cause is logged as an error, and no rejection line may appear.
        for (const std::string& line : cause) EXPECT_TRUE(line.ends_with("   (Error) ")) << line;
        EXPECT_EQ(logWith("(Rejected)"), Lines{});
        break;
      }
    }
  }
  // Skipping only at the end keeps the results of the variants that did run.
  if (!notMounted.empty()) GTEST_SKIP() << "tmpfs could not be mounted (not root?) for: " << notMounted.front();
}

class PollingRootTest : public test::InstallationTest {};

// A package in the folder of a code that is no station is never taken in: every run
// names it once in the polling log.
TEST_F(PollingRootTest, APackageWaitingForNoStationIsNamedAtEveryRun) {
  // 0009 has an In folder but is no station, so the warning carries an empty station "[]" and the
  // package's full path.
  const fs::path waiting = home.path() / "DB/Polling/In/0009/Files/R-2024-03-05-0009.#ZV";
  fs::create_directories(waiting.parent_path());
  std::ofstream(waiting) << "a package";
  const std::string line = "#12 [] - " + home.file("DB/Polling") + "/In/0009/Files/R-2024-03-05-0009.#ZV: waiting for "
                           "0009, which is no station   (Warning) ";
  // The polling log grows across runs, so after run n the warning appears n times; the package
  // stays where it is.
  for (size_t run = 1; run <= 2; ++run) {
    runPollingOk(home, "process-in --date 05/03/2024");
    const Lines log = logLines(home.path() / "Log/Polling/Polling.Log");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), line)), run) << testing::PrintToString(log);
  }
  EXPECT_TRUE(fs::exists(waiting));
}

// Two installations that name one polling root would take each other's packages: the
// second is refused with the name of the first, which goes on working.
TEST_F(PollingRootTest, APollingRootOfAnotherInstallationIsRefused) {
  const test::TempDir second;
  // The copy carries home's settings, so it names home's polling root, as the refusal text
  // confirms.
  fs::copy(home.path(), second.path(), fs::copy_options::recursive);
  runPollingOk(home, "process-in --date 05/03/2024");
  for (const char* command : {"process-in --date 05/03/2024", "process-out --from 01/03/2024 --to 05/03/2024"}) {
    SCOPED_TRACE(command);
    const auto refused = test::runPolling(second.path(), command);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("The polling root " + home.file("DB/Polling") + " is used by the installation in " +
                                  home.path().string() + " as well"),
              std::string::npos)
        << refused.output;
  }
  // home still works after the copy's refusals.
  runPollingOk(home, "process-in --date 05/03/2024");
  // Given a root of its own, the copy works.
  IniFile(second.file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", second.file("DB/Polling"));
  // Given a POLLING_PATH of its own, the copy's process-in runs and exits 0.
  runPollingOk(second, "process-in --date 05/03/2024");
}

}  // namespace
}  // namespace polling::process_in
