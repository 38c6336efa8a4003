// A store signs as itself: three installations made by `init` through the real
// executable, all with the chain's PACKAGE_KEY: the main store 0000, its remote store
// 0001, and an installation that was made with `init --store 0001` and poses as it. Their
// packages move from folder to folder as the transfer moves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "db/attachment.hpp"
#include "package/signature.hpp"
#include "platform/sha256.hpp"
#include "process_in/merge_fixture.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using process_in::Lines;
using process_in::logLines;
using process_in::rowsOf;

const std::string kArchive = "R-2024-03-05-0001.#ZV";
const std::string kSales = "SELECT SALES_STORE, SALES_TRANSNO, SALES_NETT FROM POS_SALES";
const std::string kBalance = "SELECT CB_SALESAMT FROM SAL_CUSTOMER_BAL WHERE CB_CODE = 'C1'";
const Lines kNone{};
const Lines kRealSale{"0001|1|100.0000"}, kForgedSale{"0001|1|5000.0000"};
const Lines kRealBalance{"100.0000"};

class SigningChainTest : public ::testing::Test {
 protected:
  // The three installations, and one package of each remote store for 05/03/2024: the
  // real 0001 sold for 100, the impostor claims 5000.
  void SetUp() override {
    makeMain();
    for (const auto& [remote, amount] : {std::pair{&real, "100"}, std::pair{&impostor, "5000"}}) {
      polling(*remote, "init --store 0001 --desc Riverside --role remote");
      for (const char* flag : {"POS_SALES", "POS_SALESDTL"})
        polling(*remote, std::string("preferences set SALES_TRANSACTION ") + flag + " 1");
      polling(*remote, "stores add 0000 --desc 'Head Office'");
      polling(*remote, "station set 0000 --mode SLSTRN=A --mode CUSLOG=A");
      process_in::execOn(*remote, "ZorvStk",
                         {std::string("INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, "
                                      "SALES_CLOSEDATE, SALES_NETT) VALUES ('0001', '01', '1', 'ANN', '2024-03-05', ") +
                              amount + ")",
                          "INSERT INTO SAL_CUSTOMER_LOG (CB_STORE, CB_TRANSDATE, CB_CODE) VALUES ('0001', "
                          "'2024-03-05 10:00:00', 'C1')",
                          std::string("INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('C1', ") + amount +
                              ")"});
    }
    for (const test::TempDir* store : {&real, &impostor})
      polling(*store, "preferences set GENERAL PACKAGE_KEY 'the chain key'");
    realPackage = packageOf(real, "real");
    forgedPackage = packageOf(impostor, "forged");
    realKey = keyOf(real, "real.key");
  }

  // The main store, made anew, with its station 0001 and the chain's key.
  void makeMain() {
    for (const auto& entry : fs::directory_iterator(main.path())) fs::remove_all(entry.path());
    polling(main, "init --store 0000 --desc 'Head Office' --role main");
    polling(main, "stores add 0001 --desc Riverside");
    polling(main, "station set 0001 --role 0 --price 0");
    polling(main, "preferences set GENERAL PACKAGE_KEY 'the chain key'");
  }
  // Runs the program; an exit other than `exitCode` fails the test.
  std::string polling(const test::TempDir& home, const std::string& args, int exitCode = 0) {
    const auto result = test::runPolling(home.path(), args);
    EXPECT_EQ(result.exitCode, exitCode) << args << "\n" << result.output;
    return result.output;
  }
  // The remote store's package for 05/03/2024, kept as `name`.
  fs::path packageOf(const test::TempDir& remote, const std::string& name) {
    polling(remote, "process-out --from 01/03/2024 --to 05/03/2024");
    const fs::path kept = made.path() / name;
    fs::copy_file(remote.path() / "DB/Polling/Out/0000/Files" / kArchive, kept, fs::copy_options::overwrite_existing);
    return kept;
  }
  // What `keys show` prints at `store`, kept as `name`.
  fs::path keyOf(const test::TempDir& store, const std::string& name) {
    const fs::path file = made.path() / name;
    std::ofstream(file) << polling(store, "keys show");
    return file;
  }
  // The transfer leaves the package in the main store's In/0001/Files/; Process In takes
  // it in, or not.
  void deliverAndTakeIn(const fs::path& package, int exitCode) {
    fs::create_directories(in() / "Files");
    fs::copy_file(package, in() / "Files" / kArchive);
    polling(main, "process-in --date 05/03/2024", exitCode);
  }
  fs::path in() const { return main.path() / "DB/Polling/In/0001"; }
  Lines names(const char* folder) const {
    Lines out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(in() / folder, ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The lines of a log of `store` (the main store's log of 0001 unless named) holding `text`.
  Lines logWith(const std::string& text, const std::string& log = "Polling-0001.Log") const {
    return linesWith(main, log, text);
  }
  static Lines linesWith(const test::TempDir& store, const std::string& log, const std::string& text) {
    Lines out;
    for (const std::string& line : logLines(store.path() / "Log/Polling" / log))
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }
  // What a package holds, by its digest.
  static std::string digest(const fs::path& file) { return fs::exists(file) ? sha256OfFile(file) : "(none)"; }
  nlohmann::json stationStatus() {
    const auto json = nlohmann::json::parse(polling(main, "status --json"));
    for (const auto& station : json.at("stations"))
      if (station.at("store") == "0001") return station;
    ADD_FAILURE() << json.dump();
    return {};
  }

  test::TempDir main, real, impostor, made;
  fs::path realPackage, forgedPackage, realKey;
};

// The impostor's package comes first, then the real one, both named
// R-2024-03-05-0001.#ZV: what each setting of the main store makes of them.
TEST_F(SigningChainTest, AStorePosingAsAnotherIsKnownByItsKey) {
  struct Case {
    const char* name;
    const char* requireSigned;
    bool realKeyTrusted;
    int forgedExit;        // of the run that meets the impostor's package
    std::string forgedLine;  // what the station log says of it
    Lines sales, balance;  // after both packages
    Lines updated, rejected;
    int unsignedTakenIn;
  };
  const std::vector<Case> cases = {
      {"signatures required, the station's key trusted", "1", true, 1,
       "not with the key recorded for 0001", kRealSale, kRealBalance, {kArchive}, {kArchive}, 0},
      {"signatures not required, the station's key trusted", "0", true, 1,
       "not with the key recorded for 0001", kRealSale, kRealBalance, {kArchive}, {kArchive}, 0},
      // While a chain moves over, a package of a station without a key is taken in with a
      // warning: the impostor's sale and balance stay (the real sale is dropped as known,
      // its balance added), and so does the evidence, both packages.
      {"signatures not required, no key recorded", "0", false, 0,
       "which is not recorded for 0001; taken in all the same, as REQUIRE_SIGNED_PACKAGES is 0   (Warning)",
       kForgedSale, {"5100.0000"}, {kArchive, "R-2024-03-05-0001~2.#ZV"}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeMain();
    polling(main, std::string("preferences set GENERAL REQUIRE_SIGNED_PACKAGES ") + c.requireSigned);
    if (c.realKeyTrusted) polling(main, "keys trust 0001 " + realKey.string());

    deliverAndTakeIn(forgedPackage, c.forgedExit);
    EXPECT_EQ(logWith(c.forgedLine).size(), 1u) << testing::PrintToString(logLines(main.path() / "Log/Polling/Polling-0001.Log"));
    EXPECT_EQ(logWith(c.forgedLine, "Polling.Log").size(), 1u);
    deliverAndTakeIn(realPackage, 0);

    EXPECT_EQ(rowsOf(main, "ZorvStk", kSales), c.sales);
    EXPECT_EQ(rowsOf(main, "ZorvStk", kBalance), c.balance);
    EXPECT_EQ(names("Files"), kNone);
    EXPECT_EQ(names("Updated"), c.updated);
    EXPECT_EQ(names("Rejected"), c.rejected);
    // Nothing is written over: the impostor's package is where its outcome put it.
    const fs::path forgedKept = c.rejected.empty() ? in() / "Updated" / kArchive : in() / "Rejected" / kArchive;
    EXPECT_EQ(digest(forgedKept), digest(forgedPackage));
    EXPECT_EQ(digest(in() / "Updated" / c.updated.back()), digest(realPackage));
    EXPECT_EQ(stationStatus().at("unsignedTakenIn"), c.unsignedTakenIn);
  }
}

// With signatures required and no key recorded, both are refused until someone records
// the station's key; the real package then goes back under its own name and is taken in.
TEST_F(SigningChainTest, WithoutARecordedKeyNothingIsTakenInUntilTheKeyIsTrusted) {
  polling(main, "preferences set GENERAL REQUIRE_SIGNED_PACKAGES 1");
  deliverAndTakeIn(forgedPackage, 1);
  deliverAndTakeIn(realPackage, 1);
  EXPECT_EQ(logWith("which is not recorded for 0001, and REQUIRE_SIGNED_PACKAGES is 1").size(), 2u);
  EXPECT_EQ(names("Rejected"), (Lines{kArchive, "R-2024-03-05-0001~2.#ZV"}));
  EXPECT_EQ(rowsOf(main, "ZorvStk", kSales), kNone);

  EXPECT_NE(polling(main, "keys trust 0001 - < " + realKey.string()).find("Recorded key"), std::string::npos);
  polling(main, "packages retry R-2024-03-05-0001~2.#ZV");
  EXPECT_EQ(names("Files"), Lines{kArchive});
  polling(main, "process-in --date 05/03/2024");
  EXPECT_EQ(rowsOf(main, "ZorvStk", kSales), kRealSale);
  EXPECT_EQ(names("Rejected"), Lines{kArchive});
  EXPECT_EQ(digest(in() / "Rejected" / kArchive), digest(forgedPackage));
  EXPECT_EQ(stationStatus().at("unsignedTakenIn"), 0);
}

// TRUST_FIRST_KEY records the key of the first signed package, as ssh records a host's;
// the impostor, coming second, is refused.
TEST_F(SigningChainTest, TheFirstKeyIsRecordedWhenTheStoreTrustsIt) {
  polling(main, "preferences set GENERAL TRUST_FIRST_KEY 1");
  polling(main, "preferences set GENERAL REQUIRE_SIGNED_PACKAGES 1");
  EXPECT_NE(polling(main, "keys list").find("No station key is recorded"), std::string::npos);
  deliverAndTakeIn(realPackage, 0);
  const std::string fingerprint = package::PublicKey::fromPem(test::readFile(realKey)).fingerprint();
  EXPECT_EQ(logWith("signing key " + fingerprint + " recorded for 0001, the first it signed with (TRUST_FIRST_KEY is 1)   (Key Recorded)").size(), 1u);
  const std::string list = polling(main, "keys list");
  EXPECT_NE(list.find("0001  " + fingerprint), std::string::npos) << list;
  // A key signs for one store: 0001's is not taken as 0002's as well.
  const std::string plain = test::readFile(realKey).substr(test::readFile(realKey).find("-----BEGIN"));
  std::ofstream(made.path() / "plain.pem") << plain;
  EXPECT_NE(polling(main, "keys trust 0002 " + (made.path() / "plain.pem").string(), 1)
                .find("is recorded for 0001 already: a key signs for one store only"),
            std::string::npos);

  deliverAndTakeIn(forgedPackage, 1);
  EXPECT_EQ(logWith("not with the key recorded for 0001 (" + fingerprint + ")").size(), 1u);
  EXPECT_EQ(rowsOf(main, "ZorvStk", kSales), kRealSale);
  EXPECT_EQ(rowsOf(main, "ZorvStk", kBalance), kRealBalance);
  EXPECT_EQ(names("Rejected"), Lines{kArchive});
}

// A store that lost its key (a new machine, a restore without Keys/) gets a new one at its
// next Process Out: its packages are refused until the main store records the new key.
TEST_F(SigningChainTest, AReKeyedStoreIsRefusedUntilTrustedAgain) {
  polling(main, "keys trust 0001 " + realKey.string());
  deliverAndTakeIn(realPackage, 0);

  fs::remove(real.path() / "Keys/Store.key");
  process_in::execOn(real, "ZorvStk", {"INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, "
                                       "SALES_CLOSEDATE, SALES_NETT) VALUES ('0001', '01', '2', 'ANN', '2024-03-05', 7)"});
  const fs::path rekeyed = packageOf(real, "rekeyed");
  const fs::path newKey = keyOf(real, "new.key");
  const std::string fingerprint = package::PublicKey::fromPem(test::readFile(newKey)).fingerprint();
  EXPECT_NE(fingerprint, package::PublicKey::fromPem(test::readFile(realKey)).fingerprint());
  EXPECT_EQ(linesWith(real, "Polling.Log", "Signing key " + fingerprint + " made for this store").size(), 1u);

  deliverAndTakeIn(rekeyed, 1);
  EXPECT_EQ(logWith("The package is signed with key " + fingerprint + ", not with the key recorded for 0001").size(), 1u);
  EXPECT_EQ(rowsOf(main, "ZorvStk", kSales + " ORDER BY 2"), kRealSale);

  polling(main, "keys trust 0001 " + newKey.string());
  EXPECT_EQ(logWith("Signing key " + fingerprint + " recorded for 0001 (keys trust, replacing ").size(), 1u);
  polling(main, "packages retry " + kArchive);
  polling(main, "process-in --date 05/03/2024");
  EXPECT_EQ(rowsOf(main, "ZorvStk", kSales + " ORDER BY 2"), (Lines{"0001|1|100.0000", "0001|2|7.0000"}));
  EXPECT_EQ(names("Updated"), (Lines{kArchive, "R-2024-03-05-0001~2.#ZV"}));
}

}  // namespace
}  // namespace polling
