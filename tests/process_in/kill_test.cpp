// A package taken in by the real executable, which is killed with SIGKILL at several
// moments of its work: while unpacking, after the first job row, after the last one,
// between the two phases of the commit, after the decision, after the commit, and at
// moments picked by the clock. Whatever the moment, a plain run afterwards leaves the
// central databases exactly as one clean take-in does.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/ini_file.hpp"
#include "process_in/merge_fixture.hpp"
#include "platform/sha256.hpp"
#include "process_in/test_package.hpp"
#include "support/installation.hpp"

namespace polling::process_in {
namespace {

constexpr int kSales = 200000;
constexpr int kCustomers = 2000;

// The main store 0000 with its remote store 0001, some balances of its own, and the
// package of 200,000 sales and 2,000 customer balances that 0001 sent.
class KilledTakeInTest : public test::InstallationTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', "
                     "'00000000000000000000')",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 500) DO BEGIN "
                     "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT, CB_POINT) VALUES ('C' || :I, 1000, 10); "
                     "I = I + 1; END END"});
    Package package(home.file("DB/Polling"));
    package.execute(2, {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kSales) +
                            ") DO BEGIN INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, "
                            "SALES_OPERID, SALES_CLOSEDATE, SALES_NETT) VALUES ('0001', '01', :I, 'ANN', "
                            "'2024-03-05', MOD(:I, 97)); I = I + 1; END END",
                        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kCustomers) +
                            ") DO BEGIN INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT, CB_POINT) VALUES "
                            "('C' || :I, 25, 1); I = I + 1; END END"});
    package.jobs("0000", {{"CUSLOG", "CUS", "SAL_CUSTOMER_LOG", 41, "Customer Sales Log", "C"},
                          {"SLSTRN", "POS", "POS_Sales", 21, "Sales Transaction", "C"}});
    archive = package.send(home.file("DB/Polling"), "0001", '0', "0000");
    std::filesystem::copy_file(archive, home.file("package.#ZV"));
  }

  test::RunResult processIn(const std::string& prefix = "") {
    return test::run(prefix + std::string(POLLING_EXE) + " --home '" + home.path().string() +
                     "' process-in --date 05/03/2024");
  }

  // What a take-in leaves behind.
  Lines state() {
    Lines out;
    for (const char* alias : {"ZorvSys", "ZorvApp", "ZorvStk", "ZorvHis"}) {
      db::Attachment att = db::Attachment::open(home.file(std::string("DB/") + alias + ".gdb"),
                                                std::string(alias) == "ZorvHis" ? stations::kSysdba : stations::kDizera);
      for (const std::string& row :
           queryRows(att, "SELECT COUNT(*) FROM RDB$TRANSACTIONS WHERE RDB$TRANSACTION_STATE = 1"))
        out.push_back(std::string(alias) + " in limbo: " + row);
      if (std::string(alias) != "ZorvStk") continue;
      for (const char* sql : {"SELECT COUNT(*), SUM(SALES_NETT) FROM POS_SALES",
                              "SELECT COUNT(*), SUM(CB_SALESAMT), SUM(CB_POINT) FROM SAL_CUSTOMER_BAL",
                              "SELECT P_STORE, P_PACKAGE, P_SHA256 FROM POL_PACKAGE_IN"})
        for (const std::string& row : queryRows(att, sql)) out.push_back(row);
    }
    out.push_back("in Files: " + std::to_string(std::filesystem::exists(archive)));
    out.push_back("in Updated: " + std::to_string(std::filesystem::exists(
                                       home.file("DB/Polling/In/0001/Updated/R-2024-03-05-0001.#ZV"))));
    return out;
  }

  // Every sale once (the sum of I mod 97 below 200,000), every balance added once (500
  // customers of 1,000 and 10 points plus 25 and 1 each, 1,500 new ones of 25 and 1),
  // one record of the package, nothing left in limbo, the package in Updated/.
  Lines cleanState() {
    return {"ZorvSys in limbo: 0", "ZorvApp in limbo: 0", "ZorvStk in limbo: 0", "200000|9599419.0000",
            "2000|550000.0000|7000.0000", "0001|R-2024-03-05-0001.#ZV|" + sha256OfFile(home.file("package.#ZV")),
            "ZorvHis in limbo: 0", "in Files: 0", "in Updated: 1"};
  }

  std::string archive;
};

// One clean take-in, and what it leaves; the same package again changes nothing.
TEST_F(KilledTakeInTest, CleanTakeInAndItsRepetition) {
  const auto run = processIn();
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(state(), cleanState());
  std::filesystem::copy_file(home.file("package.#ZV"), archive);
  ASSERT_EQ(processIn().exitCode, 0);
  EXPECT_EQ(state(), cleanState());
}

TEST_P(KilledTakeInTest, PlainRunAfterAKillGivesTheStateOfOneCleanTakeIn) {
  const std::string& moment = GetParam();
  const bool byTheClock = moment.starts_with("after ");
  const auto killed = processIn(byTheClock ? "timeout -s KILL " + moment.substr(6) + " "
                                           : "ZORVAN_POLLING_KILL_AT=" + moment + " ");
  // The shell that started it reports the signal as 128 + 9.
  if (!byTheClock) {
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << "not killed at " << moment << "\n" << killed.output;
  }

  const auto again = processIn();
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(state(), cleanState());
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledTakeInTest,
                         ::testing::Values("unpacking", "merging", "merged", "prepared", "decided", "committed",
                                           "after 2s", "after 4s"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace polling::process_in
