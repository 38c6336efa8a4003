// Station packages: the writer and the reader on real archives and real directories,
// checked against the standard zip and unzip commands. Each side has its own program
// directory (for its logs) and polling root, as two stores have.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "support/recording_view.hpp"
#include "platform/program_dir.hpp"
#include "platform/sha256.hpp"
#include "package/manifest.hpp"
#include "package/store_keys.hpp"
#include "process_in/package_reader.hpp"
#include "process_out/package_writer.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using app::GaugeColour;
using app::RunGauge;
using app::RunLabel;
using process_in::readPackage;
using process_in::Restore;
using process_in::RestoreResult;
using process_out::writePackage;
using package::PackageStation;
using Lines = std::vector<std::string>;

// The day every package name and manifest carries in these tests; it shows as 2024-03-05 in the
// combined archive's name.
constexpr year_month_day kDate = 2024y / March / 5;
// The names the databases travel under, in part order. Entry k is the only database in part k+1
// (Sys, App, Stk, His), as the round trip checks.
const char* const kDatabases[] = {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"};

// Parent directories are made first, so tests can write into directories the code under test has
// not made yet. Binary mode keeps "\r\n" as written.
void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The intake lookup for tests that do not exercise it: it reports no earlier intake, so
// readPackage never passes a package over as already taken in.
process_in::Recorded noneTakenIn(const process_in::PackageIdentity&) { return process_in::Recorded::None; }

// Wraps a path in single quotes so spaces in temporary paths survive the shell commands built
// below.
std::string q(const fs::path& path) { return "'" + path.string() + "'"; }

// The names in `dir`, sorted; none when it does not exist.
Lines namesIn(const fs::path& dir) {
  Lines names;
  // A missing directory yields an empty list, so tests can expect Lines{} whether the reader left
  // a directory empty or never made it.
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A log's lines without their stamps: "#12 [S002] - text ".
Lines logLines(const fs::path& file) {
  Lines lines;
  const std::string text = test::readFile(file);
  // Splits on CRLF, so text after the last CRLF is dropped. Each line keeps its first four
  // characters, the padded level such as "#12 " or "#1  ", and everything from the "[" on, so the
  // stamp between them disappears. For example "#12 <stamp> [S002] - x (Done) " becomes "#12
  // [S002] - x (Done) ".
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    lines.push_back(line.substr(0, 4) + line.substr(line.find(" [") + 1));
  }
  return lines;
}

Lines entriesOf(const fs::path& archive) {
  // unzip -Z1 prints one entry name per line in archive order. A failing listing is reported, but
  // the names read so far are still returned.
  const auto listed = test::run("unzip -Z1 " + q(archive));
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  Lines names;
  std::istringstream in(listed.output);
  for (std::string name; std::getline(in, name);) names.push_back(name);
  return names;
}

std::string randomBytes(size_t size) {
  // The fixed seed 7 gives the same bytes on every run. Random bytes do not compress, unlike the
  // repeated text written for ZeroApp1.gdb.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// One store: its program directory, where its logs and its signing key (made as init
// makes it) go, and its polling root.
struct Store {
  // Each Store has its own temporary home, and the polling root lies inside it, so a writer and a
  // reader in one test share no files.
  test::TempDir home;
  fs::path root = home.path() / "Polling";
  // The program directory is set for the whole process, and it decides where logs and keys go. A
  // test must therefore finish all of one side's work before it makes the other store current.
  void makeCurrent() const {
    setProgramDir(home.path());
    package::makeOwnKeyIfMissing();
  }
  // Each station's log lies at Log/Polling/Polling-<station>.Log, while pollingLog is the one log
  // shared by all stations of the store.
  fs::path stationLog(const std::string& station) const {
    return home.path() / "Log" / "Polling" / ("Polling-" + station + ".Log");
  }
  fs::path pollingLog() const { return home.path() / "Log" / "Polling" / "Polling.Log"; }
  // Combines this store's root with the code of the other station and this store's own code.
  PackageStation station(const std::string& code, const std::string& own) const {
    return {root.string(), code, own};
  }
};

// Fills Out/<station>/Process/ as the exports leave it: the four working databases (the
// stock one a real database, the others plain bytes of several kinds), the preference
// files when asked, and a file that is not packed. Returns the packed files' contents
// by the names they travel under.
std::map<std::string, std::string> prepareWorkingFiles(const fs::path& process, bool preferences,
                                                       bool realStock) {
  // The working copies carry "1" after the base name (ZeroSys1.gdb). The packed map keys them
  // without it, as they travel.
  writeFile(process / "ZeroSys1.gdb", randomBytes(300000));
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i) + "\n";
  writeFile(process / "ZeroApp1.gdb", text);
  // An empty database checks that a zero-length file is packed and unpacked.
  writeFile(process / "ZeroHis1.gdb", "");
  if (realStock) {
    // Only the stock database is a real database, holding one row 'kept' in table T. readStockRow
    // reads that row back after unpacking to show the file still opens as a database.
    db::Attachment stock = test::createEmptyDatabase((process / "ZeroStk1.gdb").string());
    stock.executeImmediate("CREATE TABLE T (K VARCHAR(10))");
    stock.executeImmediate("INSERT INTO T VALUES ('kept')");
    stock.close();
  } else {
    writeFile(process / "ZeroStk1.gdb", "stock");
  }
  // notes.txt is written but kept out of the returned map, as the writer does not pack it.
  writeFile(process / "notes.txt", "not packed");
  std::map<std::string, std::string> packed;
  // Preference files are made only when asked; the round trip asks for them only when a main store
  // writes.
  if (preferences) {
    writeFile(process / "Setup.ini", "[SETUP]\r\nA=1\r\n");
    writeFile(process / "Barcode.ini", "[BARCODE]\r\n");
    packed["Setup.ini"] = test::readFile(process / "Setup.ini");
    packed["Barcode.ini"] = test::readFile(process / "Barcode.ini");
  }
  for (const char* db : kDatabases) {
    // Inserting "1" at index 7 turns "ZeroSys.gdb" into "ZeroSys1.gdb", the working file whose
    // bytes travel under the shorter name.
    const std::string working = std::string(db).insert(7, "1");
    packed[db] = test::readFile(process / working);
  }
  return packed;
}

std::string readStockRow(const fs::path& database) {
  // Opens the unpacked stock database and reads the first row of T. "(null)" marks a null value so
  // that a mismatch shows in the failure.
  db::Attachment att = db::Attachment::open(database.string(), stations::kDizera);
  db::Transaction tra(att);
  db::Statement stmt(tra, "SELECT K FROM T");
  db::Cursor rows = stmt.open();
  EXPECT_TRUE(rows.fetch());
  return rows.value(0).value_or("(null)");
}

// Compares only the named files; other files in the directory are not checked here.
void expectContents(const fs::path& dir, const std::map<std::string, std::string>& expected) {
  for (const auto& [name, bytes] : expected) EXPECT_EQ(test::readFile(dir / name), bytes) << name;
}

// ---------------------------------------------------------------------------------

TEST(PackageNames, FollowTheWriterAndTheSendersStoreRole) {
  // role picks the naming function: 'W' and 'w' call writtenPackageNames with main true or false,
  // and any other character is passed as the sender's role to receivedPackageNames.
  struct Case {
    const char* kind;
    char role;  // 'W': written by a main store, 'w': by a remote store; else the sender's role digit
    const char* station;
    const char* own;
    const char* part1;
    const char* part4;
    const char* combined;
  };
  // The code in every name is the remote store's code, whichever side writes. A main store writing
  // to S002 and S002 writing to HQ01 both give ...-S002. Roles '0' and '1' give prefix R, and '2'
  // and '3' give M. The combined name is <prefix>-YYYY-MM-DD-<code>.#ZV.
  const Case cases[] = {
      {"main store writes", 'W', "S002", "HQ01", "M01-S002.#ZV", "M04-S002.#ZV", "M-2024-03-05-S002.#ZV"},
      {"remote store writes", 'w', "HQ01", "S002", "R01-S002.#ZV", "R04-S002.#ZV", "R-2024-03-05-S002.#ZV"},
      {"from a remote store", '0', "S002", "HQ01", "R01-S002.#ZV", "R04-S002.#ZV", "R-2024-03-05-S002.#ZV"},
      {"from a posting remote store", '1', "S002", "HQ01", "R01-S002.#ZV", "R04-S002.#ZV", "R-2024-03-05-S002.#ZV"},
      {"from a main store", '2', "HQ01", "S002", "M01-S002.#ZV", "M04-S002.#ZV", "M-2024-03-05-S002.#ZV"},
      {"from an information centre", '3', "HQ01", "S002", "M01-S002.#ZV", "M04-S002.#ZV", "M-2024-03-05-S002.#ZV"},
  };
  for (const Case& c : cases) {
    const PackageStation station{"/p", c.station, c.own};
    const auto names = c.role == 'W'   ? package::writtenPackageNames(true, station, kDate)
                       : c.role == 'w' ? package::writtenPackageNames(false, station, kDate)
                                       : package::receivedPackageNames(c.role, station, kDate);
    // Only the first and last parts are compared; the round trip checks that parts 2 and 3 follow
    // the same pattern.
    EXPECT_EQ(names.parts[0], c.part1) << c.kind;
    EXPECT_EQ(names.parts[3], c.part4) << c.kind;
    EXPECT_EQ(names.combined, c.combined) << c.kind;
  }
}

// Packing at one store and unpacking at the other, both ways.
TEST(Package, RoundTripBetweenStores) {
  struct Case {
    const char* kind;
    bool writerIsMain;
    const char* writerStation;  // the receiving store, as the writer lists it
    const char* writerOwn;
    char senderRole;  // the writer's store role, as the reader lists it
    const char* readerStation;
    const char* readerOwn;
    const char* prefix;
    Lines part1;
  };
  // Part 1 holds the preference files only in the main-store case, because prepareWorkingFiles
  // writes them only when the writer is main.
  const Case cases[] = {
      {"main store to remote store", true, "S002", "HQ01", '2', "HQ01", "S002", "M",
       {"Barcode.ini", "Setup.ini", "ZeroSys.gdb"}},
      {"remote store to main store", false, "HQ01", "S002", '0', "S002", "HQ01", "R", {"ZeroSys.gdb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string p = c.prefix;
    const Lines parts = {p + "01-S002.#ZV", p + "02-S002.#ZV", p + "03-S002.#ZV", p + "04-S002.#ZV"};
    const std::string combinedName = p + "-2024-03-05-S002.#ZV";

    // Packing, signed with the writer's key.
    Store writer;
    writer.makeCurrent();
    // The public key is taken while the writer's program directory is current, before the reader
    // store is made current.
    const package::PublicKey writerKey = package::ownSigningKey().publicKey();
    const PackageStation out = writer.station(c.writerStation, c.writerOwn);
    const fs::path outDir = writer.root / "Out" / c.writerStation;
    const auto packed = prepareWorkingFiles(outDir / "Process", c.writerIsMain, true);
    fs::create_directories(outDir / "Files");
    test::RecordingView packing;
    // writePackage returns true when the parts and the combined archive were written.
    ASSERT_TRUE(writePackage(out, c.writerIsMain, kDate, packing));

    // The part archives stay in Resume/, and Files/ holds only the combined archive that is sent.
    EXPECT_EQ(namesIn(outDir / "Resume"), parts);
    EXPECT_EQ(namesIn(outDir / "Files"), Lines{combinedName});
    const fs::path combined = outDir / "Files" / combinedName;
    EXPECT_EQ(entriesOf(outDir / "Resume" / parts[0]), c.part1);
    // Each later part holds exactly one database, the one at the same index of kDatabases.
    for (size_t k = 1; k < 4; ++k) EXPECT_EQ(entriesOf(outDir / "Resume" / parts[k]), Lines{kDatabases[k]});
    Lines entries = parts;
    entries.push_back("Manifest.txt");
    // The combined archive holds the four parts followed by Manifest.txt.
    EXPECT_EQ(entriesOf(combined), entries);
    // The standard unzip opens it, with the password the packages carry.
    const fs::path unzipped = writer.home.path() / "unzipped";
    // The standard unzip opens the combined archive with the password, and each part it yields
    // must be byte-identical to the copy in Resume/.
    const auto extracted = test::run("unzip -q -P plovertan " + q(combined) + " -d " + q(unzipped));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    for (const std::string& part : parts)
      EXPECT_EQ(test::readFile(unzipped / part), test::readFile(outDir / "Resume" / part)) << part;

    // Expected station log: a level-1 Start, a level-12 Done for each part and for the combined
    // archive, and a level-1 End.
    Lines stationLines = {"#1  [" + out.station + "] - Compressing   (Start) "};
    for (const std::string& part : parts)
      stationLines.push_back("#12 [" + out.station + "] - " + (outDir / "Resume" / part).string() + "   (Done) ");
    stationLines.push_back("#12 [" + out.station + "] - " + combined.string() + "   (Done) ");
    stationLines.push_back("#1  [" + out.station + "] - Compressing   (End) ");
    EXPECT_EQ(logLines(writer.stationLog(out.station)), stationLines);
    // The shared polling log gets only the level-2 Start and End.
    EXPECT_EQ(logLines(writer.pollingLog()), (Lines{"#2  [" + out.station + "] - Compressing   (Start) ",
                                                    "#2  [" + out.station + "] - Compressing   (End) "}));
    // Five steps of 20, one for each part and one for the combined archive, take the gauge from 0
    // to 100.
    EXPECT_EQ(packing.positionsOf(RunGauge::Gauge2), (std::vector<int>{0, 20, 40, 60, 80, 100}));
    // Packing sets the gauge colour once, to yellow.
    EXPECT_EQ(packing.colours.size(), 1u);
    EXPECT_EQ(packing.colours.front().second, GaugeColour::Yellow);
    EXPECT_EQ(packing.textsOf(RunLabel::lblStatus), Lines{"Compress In Progress ..."});
    EXPECT_EQ(packing.textsOf(RunLabel::lblDesc),
              (Lines{"Resume File", "Resume File", "Resume File", "Resume File", "Resume Combine File"}));
    EXPECT_EQ(packing.textsOf(RunLabel::lblFiles).back(), combined.string());

    // The transfer puts the combined archive into the receiver's Files directory. The
    // reader holds the writer's key.
    Store reader;
    reader.makeCurrent();
    package::recordKey(c.readerStation, writerKey);
    const PackageStation in = reader.station(c.readerStation, c.readerOwn);
    const fs::path inDir = reader.root / "In" / c.readerStation;
    fs::create_directories(inDir / "Files");
    // Copying the archive into the reader's Files/ stands for the transfer between stores.
    fs::copy_file(combined, inDir / "Files" / combinedName);
    // A stale ZeroApp.gdb in Process/ must be overwritten by the packed one; expectContents checks
    // this below.
    writeFile(inDir / "Process" / "ZeroApp.gdb", "left from the last package");

    test::RecordingView unpacking;
    // senderRole is the writer's role as the reader lists it, '2' for a main store and '0' for a
    // remote store.
    const Restore restored = readPackage(in, c.senderRole, kDate, unpacking, noneTakenIn);
    ASSERT_EQ(restored.result, RestoreResult::Restored);

    expectContents(inDir / "Process", packed);
    EXPECT_EQ(readStockRow(inDir / "Process" / "ZeroStk.gdb"), "kept");
    // The manifest was checked: it names the package's id. The archive waits in Files/
    // until the merge has committed.
    EXPECT_EQ(namesIn(inDir / "Received"), Lines{});
    EXPECT_EQ(restored.identity.packageId.size(), 32u);
    EXPECT_TRUE(restored.signatureVerified);
    // The recorded digest is that of the archive still lying in Files/. Updated/ stays empty
    // because moving the archive there is left to the merge.
    EXPECT_EQ(restored.identity.sha256, sha256OfFile(inDir / "Files" / combinedName));
    EXPECT_EQ(namesIn(inDir / "Files"), Lines{combinedName});
    EXPECT_EQ(namesIn(inDir / "Updated"), Lines{});

    const fs::path taken = inDir / "Files" / combinedName;
    // Expected reader log: Start, the combined archive from Files/ Done, each part from Received/
    // Done, and End.
    stationLines = {"#1  [" + in.station + "] - De-Compressing   (Start) ",
                    "#12 [" + in.station + "] - " + taken.string() + "   (Done) "};
    for (const std::string& part : parts)
      stationLines.push_back("#12 [" + in.station + "] - " + (inDir / "Received" / part).string() + "   (Done) ");
    stationLines.push_back("#1  [" + in.station + "] - De-Compressing   (End) ");
    EXPECT_EQ(logLines(reader.stationLog(in.station)), stationLines);
    EXPECT_EQ(logLines(reader.pollingLog()), (Lines{"#2  [" + in.station + "] - De-Compressing   (Start) ",
                                                    "#2  [" + in.station + "] - De-Compressing   (End) "}));
    EXPECT_EQ(unpacking.positionsOf(RunGauge::Gauge2), (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(unpacking.textsOf(RunLabel::lblStatus), Lines{"De-Compress In Progress ..."});
    // After the combined archive, the part descriptions follow part order: Sys, App, Stk, His.
    EXPECT_EQ(unpacking.textsOf(RunLabel::lblDesc),
              (Lines{"Received Combine File", "Received Sys File", "Received App File", "Received Stk File",
                     "Received His File"}));
    Lines shown = {combinedName};
    shown.insert(shown.end(), parts.begin(), parts.end());
    EXPECT_EQ(unpacking.textsOf(RunLabel::lblFiles), shown);
  }
}

// With a package key the combined archive's entries are written with WinZip AES-256
// (zipinfo: method 99, "encrypted"), the part archives inside as before. A reader
// with the same key takes the package in; one with another key or with none rejects it
// with that reason and unpacks nothing. A reader with a key rejects a plain package,
// unless it accepts plain packages for the move to keys.
TEST(Package, APackageKeyEncryptsTheCombinedArchive) {
  struct Case {
    const char* kind;
    const char* writerKey;
    const char* readerKey;
    bool acceptPlain;
    RestoreResult result;
    const char* reason;
  };
  // An empty string means no key. Only a reader whose key matches the writer's key, or one
  // accepting plain packages with a plain package, restores it.
  const Case cases[] = {
      {"the same key", "chain key 1", "chain key 1", false, RestoreResult::Restored, ""},
      {"another key", "chain key 1", "chain key 2", false, RestoreResult::Rejected,
       "The package key (PACKAGE_KEY) does not open this package"},
      {"no key", "chain key 1", "", false, RestoreResult::Rejected,
       "The package is encrypted and no package key (PACKAGE_KEY) is set"},
      {"a plain package, a reader with a key", "", "chain key 1", false, RestoreResult::Rejected,
       "Entry M01-S002.#ZV is not encrypted, and a package key (PACKAGE_KEY) is set"},
      {"a plain package, a reader with a key that accepts plain packages", "", "chain key 1", true,
       RestoreResult::Restored, ""},
  };
  const std::string combinedName = "M-2024-03-05-S002.#ZV";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Store writer;
    writer.makeCurrent();
    PackageStation out = writer.station("S002", "HQ01");
    out.packageKey = c.writerKey;
    const fs::path outDir = writer.root / "Out" / "S002";
    const auto packed = prepareWorkingFiles(outDir / "Process", true, false);
    fs::create_directories(outDir / "Files");
    test::RecordingView packing;
    ASSERT_TRUE(writePackage(out, true, kDate, packing));
    const fs::path combined = outDir / "Files" / combinedName;
    // The combined archive is expected to be encrypted exactly when the writer's key string is not
    // empty.
    const bool encrypted = *c.writerKey != '\0';
    const Lines listed = test::zipEntryLines(combined);
    EXPECT_EQ(listed.size(), 5u);
    // Five entries, the four parts and the manifest. Each line's method column shows u099 exactly
    // when the archive is encrypted.
    for (const std::string& line : listed) EXPECT_EQ(line.find(" u099 ") != std::string::npos, encrypted) << line;
    const auto verbose = test::run("unzip -Z -v " + q(combined));
    // Verbose zipinfo reports the security status of an encrypted entry, which gives a second
    // check beside the method column.
    EXPECT_EQ(verbose.output.find("file security status:                           encrypted") != std::string::npos,
              encrypted);
    // Part archives never show method 99, with or without a package key.
    for (const std::string& line : test::zipEntryLines(outDir / "Resume" / "M02-S002.#ZV"))
      EXPECT_EQ(line.find("u099"), std::string::npos) << line;

    Store reader;
    reader.makeCurrent();
    PackageStation in = reader.station("HQ01", "S002");
    in.packageKey = c.readerKey;
    const fs::path inDir = reader.root / "In" / "HQ01";
    fs::create_directories(inDir / "Files");
    fs::copy_file(combined, inDir / "Files" / combinedName);
    test::RecordingView unpacking;
    // acceptPlain is set only for the last case; the others read with plain packages refused.
    ASSERT_EQ(readPackage(in, '2', kDate, unpacking, noneTakenIn, {.acceptPlain = c.acceptPlain}).result, c.result);
    if (c.result == RestoreResult::Restored) {
      expectContents(inDir / "Process", packed);
      continue;
    }
    // A rejected package is moved from Files/ to Rejected/ with nothing unpacked into Process/,
    // and its reason is in the station log.
    EXPECT_EQ(namesIn(inDir / "Rejected"), Lines{combinedName});
    EXPECT_EQ(namesIn(inDir / "Files"), Lines{});
    EXPECT_EQ(namesIn(inDir / "Process"), Lines{});
    const std::string line = "#12 [HQ01] - " + (inDir / "Files" / combinedName).string() + ": " + c.reason +
                             "   (Rejected) ";
    const Lines log = logLines(reader.stationLog("HQ01"));
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

// The reader checks the manifest's signature against the key recorded for the station:
// what each kind of package comes to under each rule.
TEST(Package, TheSignatureIsCheckedAgainstTheStationsKey) {
  // The key recorded for HQ01 at the reader; with ForAnotherStation the writer's key is
  // recorded for S009, with ReadersOwn it is the reader's own key.
  enum class Recorded { None, WritersKey, AnotherKey, ForAnotherStation, ReadersOwn };
  // A case pairs a manifest edit and a recorded key with the rules, and expects a result, the one
  // log line about the archive (empty for none), and the signatureVerified flag.
  struct Case {
    const char* kind;
    std::string (*edit)(std::string manifest);  // null: the manifest as written
    Recorded recorded;
    process_in::IntakeRules rules;
    RestoreResult result;
    std::string line;  // of the station log, after the combined archive's path and ": "
    bool verified;
  };
  // Cuts the manifest at "Signer=", so that line and everything after it are dropped. If "Signer="
  // is absent, find returns npos and the text stays whole.
  const auto unsignedManifest = [](std::string m) { return m.substr(0, m.find("Signer=")); };
  // Replaces the package id with a fixed 32-digit hex value, changing the signed content without
  // touching the signature.
  const auto otherId = [](std::string m) {
    return std::regex_replace(m, std::regex("PackageId=[0-9a-f]*"), "PackageId=0123456789abcdef0123456789abcdef");
  };
  // Shared ends of the expected log lines: the warning when signatures are not required, and the
  // rejection telling how to record the key when they are.
  const std::string notRequired = "; taken in all the same, as REQUIRE_SIGNED_PACKAGES is 0   (Warning) ";
  const std::string required = ", and REQUIRE_SIGNED_PACKAGES is 1: record HQ01's key with keys trust HQ01 FILE "
                               "(keys show prints it there)   (Rejected) ";
  // signatureVerified is true only when the signature verified against a key for HQ01: one already
  // recorded, or one just recorded because TRUST_FIRST_KEY applies. A changed package id fails
  // even with no key recorded and the first key trusted.
  const std::vector<Case> cases = {
      {"signed with the recorded key", nullptr, Recorded::WritersKey, {}, RestoreResult::Restored, "", true},
      {"signed, no key recorded", nullptr, Recorded::None, {}, RestoreResult::Restored,
       "The package is signed with key <writer>, which is not recorded for HQ01" + notRequired, false},
      {"signed, no key recorded, signatures required", nullptr, Recorded::None, {.requireSigned = true},
       RestoreResult::Rejected, "The package is signed with key <writer>, which is not recorded for HQ01" + required,
       false},
      {"signed, no key recorded, the first key trusted", nullptr, Recorded::None,
       {.requireSigned = true, .trustFirstKey = true}, RestoreResult::Restored,
       "signing key <writer> recorded for HQ01, the first it signed with (TRUST_FIRST_KEY is 1)   (Key Recorded) ",
       true},
      {"signed, another key recorded", nullptr, Recorded::AnotherKey, {.trustFirstKey = true},
       RestoreResult::Rejected,
       "The package is signed with key <writer>, not with the key recorded for HQ01 (<other>): if HQ01 has a new "
       "key, record it with keys trust HQ01 FILE   (Rejected) ",
       false},
      {"signed with another station's key, the first key trusted", nullptr, Recorded::ForAnotherStation,
       {.trustFirstKey = true}, RestoreResult::Rejected,
       "The package is signed with the key recorded for S009, not by HQ01   (Rejected) ", false},
      {"signed with the reader's own key", nullptr, Recorded::ReadersOwn, {.trustFirstKey = true},
       RestoreResult::Rejected, "The package is signed with this store's own key, not by HQ01   (Rejected) ", false},
      {"its package id changed after signing", otherId, Recorded::WritersKey, {}, RestoreResult::Rejected,
       "The manifest's signature does not verify: the package was changed after it was signed   (Rejected) ", false},
      {"its package id changed, no key recorded", otherId, Recorded::None, {.trustFirstKey = true},
       RestoreResult::Rejected,
       "The manifest's signature does not verify: the package was changed after it was signed   (Rejected) ", false},
      {"the signature taken out", unsignedManifest, Recorded::WritersKey, {}, RestoreResult::Restored,
       "The package is not signed" + notRequired, false},
      {"the signature taken out, signatures required", unsignedManifest, Recorded::WritersKey,
       {.requireSigned = true}, RestoreResult::Rejected, "The package is not signed" + required, false},
  };
  const std::string combinedName = "M-2024-03-05-S002.#ZV";
  // One fresh key that never signs; it stands for a different key recorded for HQ01.
  const package::PublicKey other = package::SigningKey::generate().publicKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Store writer;
    // Each case builds a new writer Store and so gets a new writer key, which is why the expected
    // lines use placeholders.
    writer.makeCurrent();
    const package::PublicKey writerKey = package::ownSigningKey().publicKey();
    const fs::path outDir = writer.root / "Out" / "S002";
    prepareWorkingFiles(outDir / "Process", true, false);
    fs::create_directories(outDir / "Files");
    test::RecordingView packing;
    ASSERT_TRUE(writePackage(writer.station("S002", "HQ01"), true, kDate, packing));
    const fs::path combined = outDir / "Files" / combinedName;
    // The manifest is extracted, edited, and zipped back from its own directory, so the entry
    // keeps the bare name Manifest.txt and replaces the one in the archive.
    if (c.edit) {
      const fs::path unzipped = writer.home.path() / "manifest";
      ASSERT_EQ(test::run("unzip -q " + q(combined) + " Manifest.txt -d " + q(unzipped)).exitCode, 0);
      writeFile(unzipped / "Manifest.txt", c.edit(test::readFile(unzipped / "Manifest.txt")));
      ASSERT_EQ(test::run("cd " + q(unzipped) + " && zip -q " + q(combined) + " Manifest.txt").exitCode, 0);
    }

    Store reader;
    reader.makeCurrent();
    if (c.recorded == Recorded::WritersKey || c.recorded == Recorded::AnotherKey)
      package::recordKey("HQ01", c.recorded == Recorded::WritersKey ? writerKey : other);
    if (c.recorded == Recorded::ForAnotherStation) package::recordKey("S009", writerKey);
    // Copying the writer's key file over the reader's, after makeCurrent made it, gives the reader
    // the same own key as the writer.
    if (c.recorded == Recorded::ReadersOwn)
      fs::copy_file(writer.home.path() / "Keys/Store.key", reader.home.path() / "Keys/Store.key",
                    fs::copy_options::overwrite_existing);
    const fs::path inDir = reader.root / "In" / "HQ01";
    fs::create_directories(inDir / "Files");
    fs::copy_file(combined, inDir / "Files" / combinedName);
    test::RecordingView unpacking;
    const Restore restored = readPackage(reader.station("HQ01", "S002"), '2', kDate, unpacking, noneTakenIn, c.rules);

    EXPECT_EQ(restored.result, c.result);
    EXPECT_EQ(restored.signatureVerified, c.verified);
    EXPECT_EQ(namesIn(inDir / "Rejected"), c.result == RestoreResult::Rejected ? Lines{combinedName} : Lines{});
    const std::string archiveLine = "#12 [HQ01] - " + (inDir / "Files" / combinedName).string() + ": ";
    Lines said;
    // Gathers only the lines about this archive, with the shared prefix cut off, so each case's
    // expectation is a single line or none.
    for (const std::string& line : logLines(reader.stationLog("HQ01")))
      if (line.starts_with(archiveLine)) said.push_back(line.substr(archiveLine.size()));
    // The placeholders are filled with the fingerprints of the real keys of this run.
    const std::string expected = std::regex_replace(
        std::regex_replace(c.line, std::regex("<writer>"), writerKey.fingerprint()), std::regex("<other>"),
        other.fingerprint());
    EXPECT_EQ(said, expected.empty() ? Lines{} : Lines{expected});
    // What the station log names, the polling log names as well.
    const Lines polling = logLines(reader.pollingLog());
    // The same line must appear exactly once in the polling log, and not at all when the station
    // log has none.
    EXPECT_EQ(std::count(polling.begin(), polling.end(), archiveLine + expected), expected.empty() ? 0 : 1);
    // A key is recorded during intake only when none was recorded before and the signature still
    // verified, which here means the trusted-first-key case.
    const bool keyRecordedNow = c.recorded == Recorded::None && c.verified;
    // Otherwise the recorded key for HQ01 is unchanged by intake, whether a key was recorded,
    // another key was recorded, or none was.
    EXPECT_EQ(package::recordedKey("HQ01"), c.recorded == Recorded::AnotherKey ? std::optional(other)
                                            : c.recorded == Recorded::WritersKey || keyRecordedNow
                                                ? std::optional(writerKey)
                                                : std::nullopt);
    // The reverse lookup from key to station must agree, including S009 when the writer's key was
    // recorded only for it.
    EXPECT_EQ(package::stationOfKey(writerKey),
              c.recorded == Recorded::ForAnotherStation ? std::optional<std::string>("S009")
              : c.recorded == Recorded::WritersKey || keyRecordedNow ? std::optional<std::string>("HQ01")
                                                                      : std::nullopt);
  }
}

// Packing again writes each archive afresh: what the Process directory no longer holds
// does not travel again.
TEST(PackageWriter, PackingAgainReplacesTheArchives) {
  Store store;
  store.makeCurrent();
  const fs::path outDir = store.root / "Out" / "S002";
  prepareWorkingFiles(outDir / "Process", true, false);
  fs::create_directories(outDir / "Files");
  test::RecordingView view;
  ASSERT_TRUE(writePackage(store.station("S002", "HQ01"), true, kDate, view));
  // Between the runs Setup.ini is removed and ZeroSys1.gdb rewritten. Part 1 must then hold only
  // Barcode.ini and the new ZeroSys.gdb, and Files/ still one combined archive.
  fs::remove(outDir / "Process" / "Setup.ini");
  writeFile(outDir / "Process" / "ZeroSys1.gdb", "second run");
  ASSERT_TRUE(writePackage(store.station("S002", "HQ01"), true, kDate, view));

  EXPECT_EQ(entriesOf(outDir / "Resume" / "M01-S002.#ZV"), (Lines{"Barcode.ini", "ZeroSys.gdb"}));
  const fs::path unzipped = store.home.path() / "unzipped";
  ASSERT_EQ(test::run("unzip -q " + q(outDir / "Resume" / "M01-S002.#ZV") + " -d " + q(unzipped)).exitCode, 0);
  EXPECT_EQ(test::readFile(unzipped / "ZeroSys.gdb"), "second run");
  EXPECT_EQ(namesIn(outDir / "Files"), Lines{"M-2024-03-05-S002.#ZV"});
}

// A packing failure is logged with its reason and "(Error)", and reported to the caller.
TEST(PackageWriter, FailureIsLoggedAndReported) {
  struct Case {
    const char* kind;
    // spoil breaks the prepared directory, donePartArchives counts the Done lines before the
    // error, and reason builds text that the error line must contain.
    void (*spoil)(const fs::path& outDir);
    int donePartArchives;
    std::string (*reason)(const fs::path& outDir);
  };
  const Case cases[] = {
      {"a working database is missing", [](const fs::path& o) { fs::remove(o / "Process" / "ZeroApp1.gdb"); }, 0,
       [](const fs::path& o) {
         return "Cannot copy " + (o / "Process" / "ZeroApp1.gdb").string() + " to " +
                (o / "Process" / "ZeroApp.gdb").string() + ": ";
       }},
      {"the Files directory cannot hold the archive",
       [](const fs::path& o) {
         // A plain file where Files/ should be lets all four parts be written, then makes the
         // combined archive fail; its path is in the reason.
         fs::remove(o / "Files");
         writeFile(o / "Files", "a file, not a directory");
       },
       4, [](const fs::path& o) { return (o / "Files" / "M-2024-03-05-S002.#ZV").string(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Store store;
    store.makeCurrent();
    const fs::path outDir = store.root / "Out" / "S002";
    prepareWorkingFiles(outDir / "Process", true, false);
    fs::create_directories(outDir / "Files");
    c.spoil(outDir);
    test::RecordingView view;

    EXPECT_FALSE(writePackage(store.station("S002", "HQ01"), true, kDate, view));

    const Lines lines = logLines(store.stationLog("S002"));
    // Expected: Start, one Done line per finished part, the error line, and the final level-1
    // (Error), so the done parts plus three lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.donePartArchives) + 3);
    EXPECT_EQ(lines.front(), "#1  [S002] - Compressing   (Start) ");
    for (int k = 1; k <= c.donePartArchives; ++k) EXPECT_NE(lines[k].find("   (Done) "), std::string::npos);
    const std::string& error = lines[lines.size() - 2];
    EXPECT_EQ(error.rfind("#12 [S002] - ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason(outDir)), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("   (Error) ")) << error;
    EXPECT_EQ(lines.back(), "#1  [S002] - Compressing   (Error) ");
    EXPECT_EQ(logLines(store.pollingLog()),
              (Lines{"#2  [S002] - Compressing   (Start) ", "#2  [S002] - Compressing   (Error) "}));
    // A failed packing leaves no combined archive to send.
    EXPECT_FALSE(fs::exists(outDir / "Files" / "M-2024-03-05-S002.#ZV"));
  }
}

// ---------------------------------------------------------------------------------

class PackageReader : public ::testing::Test {
 public:
  // Each database gets distinct text, "<name> of S002", under made/db/, from which zipPackage
  // builds the parts.
  void SetUp() override {
    store.makeCurrent();
    fs::create_directories(inDir / "Files");
    for (const char* db : kDatabases) {
      contents[db] = std::string(db) + " of S002";
      writeFile(made / "db" / db, contents[db]);
    }
  }

  // Makes the part archives with `zip` in made/parts/ and the combined archive from
  // made/, so that its entries carry the directory "parts/". Part `missing` (1 to 4) is
  // left out of the combined archive; part `damaged` is not an archive.
  void zipPackage(const std::string& password, int missing = 0, int damaged = 0) {
    // The password argument is passed to zip as given, so an empty string makes plain archives. -j
    // stores each database without its directory. An ASSERT failing inside this void helper leaves
    // only the helper.
    fs::remove_all(made / "parts");
    fs::create_directories(made / "parts");
    std::string list;
    for (int k = 1; k <= 4; ++k) {
      const std::string part = "parts/R0" + std::to_string(k) + "-S002.#ZV";
      if (k == damaged)
        writeFile(made / part, "damaged");
      else
        ASSERT_EQ(test::run("cd " + q(made) + " && zip -q -j " + password + " '" + part + "' 'db/" +
                            kDatabases[k - 1] + "'")
                      .exitCode,
                  0);
      // A missing part is still made in made/parts/ but left out of the list zipped into the
      // combined archive.
      if (k != missing) list += " '" + part + "'";
    }
    ASSERT_EQ(test::run("cd " + q(made) + " && zip -q " + password + " " + q(combined) + list).exitCode, 0);
  }

  Store store;
  // The fixture reads as HQ01 receiving from S002, so the combined archive carries prefix R.
  PackageStation station = store.station("S002", "HQ01");
  fs::path inDir = store.root / "In" / "S002";
  fs::path made = store.home.path() / "made";
  fs::path combined = inDir / "Files" / "R-2024-03-05-S002.#ZV";
  std::map<std::string, std::string> contents;
  test::RecordingView view;

  // A fresh receiving side and package, for the next case of a table.
  void startOver() {
    // Logs, the receiving directories and the made files are removed and SetUp runs again, so each
    // table case starts clean while the store and its key stay.
    fs::remove_all(store.home.path() / "Log");
    fs::remove_all(inDir);
    fs::remove_all(made);
    SetUp();
  }
  // The default role '0' is a remote store, which matches the R prefix of the fixture's archive.
  RestoreResult restore(char senderRole = '0') {
    return readPackage(station, senderRole, kDate, view, noneTakenIn).result;
  }
};

TEST_F(PackageReader, ReadsArchivesMadeByZipWithThePassword) {
  // Archives made by the standard zip with the password must be readable, not only those made by
  // writePackage.
  zipPackage("-P plovertan");
  // They are encrypted: a wrong password does not open them.
  EXPECT_NE(test::run("unzip -t -P wrong " + q(combined)).exitCode, 0);

  // Role '1' also counts as a remote sender, so the R archive is found. Process/ then holds
  // exactly the four databases and the archive stays in Files/.
  ASSERT_EQ(restore('1'), RestoreResult::Restored);

  expectContents(inDir / "Process", contents);
  EXPECT_EQ(namesIn(inDir / "Process"), (Lines{"ZeroApp.gdb", "ZeroHis.gdb", "ZeroStk.gdb", "ZeroSys.gdb"}));
  EXPECT_EQ(namesIn(inDir / "Received"), Lines{});
  EXPECT_EQ(namesIn(inDir / "Files"), Lines{"R-2024-03-05-S002.#ZV"});
}

TEST_F(PackageReader, MissingCombinedArchiveIsNotFound) {
  // With no combined archive the result is Missing, and the log marks it Not Found between an
  // ordinary Start and End.
  ASSERT_EQ(restore(), RestoreResult::Missing);

  EXPECT_EQ(logLines(store.stationLog("S002")),
            (Lines{"#1  [S002] - De-Compressing   (Start) ",
                   "#12 [S002] - " + combined.string() + "   (Not Found) ", "#1  [S002] - De-Compressing   (End) "}));
  EXPECT_EQ(logLines(store.pollingLog()),
            (Lines{"#2  [S002] - De-Compressing   (Start) ", "#2  [S002] - De-Compressing   (End) "}));
  EXPECT_EQ(view.textsOf(RunLabel::lblDesc), (Lines{"Received Combine File", "Combine File Not Found"}));
  // The reader still creates Files/, Process/, Received/ and Updated/, but not Rejected/, when
  // nothing is found.
  EXPECT_EQ(namesIn(inDir), (Lines{"Files", "Process", "Received", "Updated"}));
}

// A package without one of its parts is refused as a whole: nothing of it is merged, it
// goes to Rejected/ so that a later download can bring a sound copy, and the reason is
// in both logs.
TEST_F(PackageReader, MissingPartArchiveRejectsThePackage) {
  // Part 3 carries the stock database, so the missing part is reported as "Received Stk File Not
  // Found" after parts 1 and 2 were logged Done.
  zipPackage("-P plovertan", 3);

  ASSERT_EQ(restore(), RestoreResult::Rejected);

  EXPECT_EQ(namesIn(inDir / "Files"), Lines{});
  EXPECT_EQ(namesIn(inDir / "Rejected"), Lines{"R-2024-03-05-S002.#ZV"});
  EXPECT_EQ(namesIn(inDir / "Updated"), Lines{});
  const std::string received = (inDir / "Received").string() + "/";
  // The rejection line goes to both logs, and in the polling log it stands between Start and
  // Error.
  const std::string rejected = "#12 [S002] - " + combined.string() + ": Received Stk File Not Found   (Rejected) ";
  EXPECT_EQ(logLines(store.stationLog("S002")),
            (Lines{"#1  [S002] - De-Compressing   (Start) ", "#12 [S002] - " + combined.string() + "   (Done) ",
                   "#12 [S002] - " + received + "R01-S002.#ZV   (Done) ",
                   "#12 [S002] - " + received + "R02-S002.#ZV   (Done) ",
                   "#12 [S002] - " + received + "R03-S002.#ZV   (Not Found) ", rejected,
                   "#1  [S002] - De-Compressing   (Error) "}));
  EXPECT_EQ(logLines(store.pollingLog()),
            (Lines{"#2  [S002] - De-Compressing   (Start) ", rejected, "#2  [S002] - De-Compressing   (Error) "}));
  EXPECT_EQ(view.textsOf(RunLabel::lblDesc).back(), "Received Stk File Not Found");
}

// An archive that cannot be read, or a part that does not give its database, rejects
// the package with the reason.
TEST_F(PackageReader, UnreadableArchiveRejectsThePackage) {
  // reason is the text expected right after the combined archive's path and ": " in the error
  // line.
  struct Case {
    const char* kind;
    void (*make)(PackageReader& t);
    std::string reason;
  };
  const Case cases[] = {
      {"wrong password", [](PackageReader& t) { t.zipPackage("-P quinbodle"); }, "Cannot "},
      {"not an archive", [](PackageReader& t) { writeFile(t.combined, "not an archive"); }, "Cannot "},
      {"damaged part archive", [](PackageReader& t) { t.zipPackage("-P plovertan", 0, 2); }, "Cannot "},
      {"part without its database",
       [](PackageReader& t) {
         // ZeroHis.gdb is renamed to Other.gdb and an empty ZeroHis.gdb written so zipPackage
         // still succeeds. Part 4 is then rebuilt to hold only Other.gdb and re-added to the
         // combined archive.
         fs::rename(t.made / "db" / "ZeroHis.gdb", t.made / "db" / "Other.gdb");
         writeFile(t.made / "db" / "ZeroHis.gdb", "");
         t.zipPackage("-P plovertan");
         ASSERT_EQ(test::run("cd " + q(t.made) + " && zip -q -d parts/R04-S002.#ZV ZeroHis.gdb && zip -q -j "
                             "parts/R04-S002.#ZV db/Other.gdb && zip -q " + q(t.combined) + " parts/R04-S002.#ZV")
                       .exitCode,
                   0);
       },
       "R04-S002.#ZV holds no ZeroHis.gdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    startOver();
    c.make(*this);

    ASSERT_EQ(restore(), RestoreResult::Rejected);

    const Lines lines = logLines(store.stationLog("S002"));
    ASSERT_GE(lines.size(), 3u);
    // The reason is the second-last line; the last is the level-1 (Error).
    const std::string& error = lines[lines.size() - 2];
    EXPECT_EQ(error.rfind("#12 [S002] - " + combined.string() + ": " + c.reason, 0), 0u) << error;
    EXPECT_TRUE(error.ends_with("   (Rejected) ")) << error;
    EXPECT_EQ(lines.back(), "#1  [S002] - De-Compressing   (Error) ");
    EXPECT_EQ(namesIn(inDir / "Files"), Lines{});
    EXPECT_EQ(namesIn(inDir / "Rejected"), Lines{"R-2024-03-05-S002.#ZV"});
  }
}

// Nothing of an earlier package is taken in again: the working folders are emptied
// before a package is unpacked.
TEST_F(PackageReader, EarlierFilesAreRemovedBeforeUnpacking) {
  zipPackage("-P plovertan");
  // A stale preference file in Process/ and a stale part in Received/ must both be gone after the
  // restore, and no earlier part may be merged.
  writeFile(inDir / "Process" / "Setup.ini", "yesterday's preferences");
  writeFile(inDir / "Received" / "R01-S002.#ZV", "yesterday's part");

  ASSERT_EQ(restore(), RestoreResult::Restored);

  EXPECT_EQ(namesIn(inDir / "Process"), (Lines{"ZeroApp.gdb", "ZeroHis.gdb", "ZeroStk.gdb", "ZeroSys.gdb"}));
  expectContents(inDir / "Process", contents);
}

// A package whose digest is on record is not unpacked again: it moves to Updated/.
TEST_F(PackageReader, PackageTakenInBeforeIsPassedOver) {
  zipPackage("-P plovertan");
  const std::string digest = sha256OfFile(combined);
  std::string asked;
  // The callback receives the archive's digest and answers Whole, so readPackage passes the
  // package over without unpacking.
  const Restore r = readPackage(station, '0', kDate, view, [&](const process_in::PackageIdentity& p) {
    asked = p.sha256;
    return process_in::Recorded::Whole;
  });

  EXPECT_EQ(r.result, RestoreResult::TakenIn);
  EXPECT_EQ(asked, digest);
  // A package taken in before moves to Updated/, Process/ stays empty, and the log's second line
  // says Already Taken In.
  EXPECT_EQ(namesIn(inDir / "Updated"), Lines{"R-2024-03-05-S002.#ZV"});
  EXPECT_EQ(namesIn(inDir / "Process"), Lines{});
  EXPECT_EQ(logLines(store.stationLog("S002"))[1], "#12 [S002] - " + combined.string() + "   (Already Taken In) ");
}

// The manifest is checked before anything is merged: a part that differs from what the
// sender packed, or a package for another store or day, is rejected.
TEST_F(PackageReader, PackageThatFailsItsManifestIsRejected) {
  struct Case {
    const char* kind;
    std::string (*edit)(std::string manifest);
    std::string reason;
  };
  const Case cases[] = {
      {"damaged part",
       [](std::string m) {
         // 18 is the length of "Part=R02-S002.#ZV;", so at points to the first character after it.
         // That character always changes: a '1' becomes '2' and anything else becomes '1'.
         const size_t at = m.find("Part=R02-S002.#ZV;") + 18;
         m[at] = m[at] == '1' ? '2' : '1';
         return m;
       },
       "Part R02-S002.#ZV is damaged"},
      {"other receiver", [](std::string m) { return std::regex_replace(m, std::regex("Receiver=HQ01"), "Receiver=HQ02"); },
       "Package addressed to HQ02"},
      {"other sender", [](std::string m) { return std::regex_replace(m, std::regex("Sender=S002"), "Sender=S003"); },
       "Package sent by S003, not S002"},
      {"other day", [](std::string m) { return std::regex_replace(m, std::regex("FileDate=2024-03-05"), "FileDate=2024-03-04"); },
       "Package of 2024-03-04, not 2024-03-05"},
      {"part not listed", [](std::string m) { return std::regex_replace(m, std::regex("Part=R03[^\\r]*\\r\\n"), ""); },
       "Manifest names no part R03-S002.#ZV"},
      {"unknown format", [](std::string) { return std::string("something else\r\n"); }, "Manifest: unknown format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    startOver();
    // Plain archives are used so the manifest can be rebuilt from the parts with describePart,
    // edited, and added to the combined archive.
    zipPackage("");
    package::PackageManifest m{"S002", "HQ01", "2024-03-05", "0123456789abcdef0123456789abcdef", {}};
    for (int k = 1; k <= 4; ++k)
      m.parts.push_back(package::describePart(made / "parts" / ("R0" + std::to_string(k) + "-S002.#ZV")));
    writeFile(made / "Manifest.txt", c.edit(package::formatManifest(m)));
    ASSERT_EQ(test::run("cd " + q(made) + " && zip -q " + q(combined) + " Manifest.txt").exitCode, 0);

    ASSERT_EQ(restore(), RestoreResult::Rejected);

    const Lines lines = logLines(store.stationLog("S002"));
    ASSERT_GE(lines.size(), 3u);
    // The second-last log line must be exactly the reason and (Rejected), and nothing may reach
    // Process/.
    EXPECT_EQ(lines[lines.size() - 2], "#12 [S002] - " + combined.string() + ": " + c.reason + "   (Rejected) ");
    EXPECT_EQ(namesIn(inDir / "Process"), Lines{});
    EXPECT_EQ(namesIn(inDir / "Rejected"), Lines{"R-2024-03-05-S002.#ZV"});
  }
}

}  // namespace
}  // namespace polling
