// The demonstration chain with the main store's central databases on a real Firebird
// server (Debian's, started by the test on loopback), named in its Database.ini, while
// another client of the server, the store's back office, keeps writing sales into the same
// databases during Process Out and Process In. The remote stores keep embedded
// databases; packages travel through a real FTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "db/aliases.hpp"
#include "db/sql.hpp"
#include "platform/ini_file.hpp"
#include "process_in/merge_fixture.hpp"
#include "stations/station_data.hpp"
#include "support/firebird_server.hpp"
#include "support/ftp_server.hpp"
#include "support/temp_dir.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminPassword = "server-admin-secret";
constexpr const char* kFtpUser = "polling";
constexpr const char* kFtpPassword = "chain-secret";
const char* const kAliases[] = {db::kAliasSys, db::kAliasApp, db::kAliasStk, db::kAliasHis};

const fs::path kSetupScript = fs::path(POLLING_SOURCE_DIR) / "scripts/firebird-server-setup.sh";

// The back office: a client of the server that sells all day, one sale with its line per
// transaction, until it is stopped (at the latest when it is destroyed). Keeps the
// numbers of the sales it committed.
class BackOffice {
 public:
  BackOffice(const std::string& stock, const std::string& prefix)
      : thread_([this, stock, prefix](std::stop_token stop) { sell(stock, prefix, stop); }) {}

  // Waits until the first sale is committed, so that the next command runs beside it.
  void waitForFirstSale() {
    while (committed_.load() == 0 && !failed_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int committed() const { return committed_.load(); }
  // Stops selling; returns the committed sales' numbers. Throws what stopped it early.
  std::vector<std::string> stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    if (!error_.empty()) throw std::runtime_error("the back office failed: " + error_);
    return sold_;
  }

 private:
  void sell(const std::string& stock, const std::string& prefix, std::stop_token stop) {
    try {
      db::Attachment att = db::Attachment::open(stock, stations::kDizera);
      for (int n = 1; !stop.stop_requested(); ++n) {
        const std::string transNo = prefix + std::to_string(n);
        db::Transaction tra(att);
        tra.execute("INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, "
                    "SALES_CLOSEDATE, SALES_NETT) VALUES ('0000', 'BO', ?, 'CLERK', '2024-03-05', 10)",
                    {transNo});
        tra.execute("INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, "
                    "SDTL_CLOSEDATE, SDTL_PLUCODE) VALUES ('0000', 'BO', ?, 1, '2024-03-05', '1001')",
                    {transNo});
        tra.commit();
        sold_.push_back(transNo);
        ++committed_;
      }
    } catch (const std::exception& e) {
      error_ = e.what();
      failed_ = true;
    }
  }

  std::vector<std::string> sold_;
  std::string error_;
  std::atomic<int> committed_{0};
  std::atomic<bool> failed_{false};
  std::jthread thread_;
};

class ServerChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::FirebirdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    server = std::make_unique<test::FirebirdServer>(kAdminPassword);
    ftp = std::make_unique<test::FtpServer>(ftpRoot.path(), kFtpUser, kFtpPassword);
  }

  // A central database of the main store, on the server.
  std::string central(const std::string& alias) const {
    return server->connection(alias + ".gdb");
  }
  void execMain(const std::string& alias, std::initializer_list<std::string> statements) {
    execOn(central(alias), alias, statements);
  }
  Lines mainRows(const std::string& alias, const std::string& sql) { return rowsOf(central(alias), alias, sql); }
  // The FTP connection and the sales tables that travel, as the demonstration sets them.
  void settings(const test::TempDir& home) {
    IniFile ini(home.file("Polling.ini"));
    ini.writeString("CONNECTION", "CONNECTION_TYPE", "FTP");
    ini.writeString("FTP", "SERVER_HOSTNAME", ftp->host());
    ini.writeString("FTP", "USER_NAME", kFtpUser);
    ini.writeString("FTP", "PASSWORD", kFtpPassword);
    ini.writeString("FTP", "USED_PASSIVE", "1");
    ini.writeString("SALES_TRANSACTION", "POS_SALES", "1");
    ini.writeString("SALES_TRANSACTION", "POS_SALESDTL", "1");
  }

  // Runs a command of the main store while the back office sells; returns what it sold.
  std::vector<std::string> whileTheBackOfficeSells(const std::string& args, const std::string& prefix) {
    BackOffice backOffice(central("ZorvStk"), prefix);
    backOffice.waitForFirstSale();
    const int before = backOffice.committed();
    const auto result = test::runPolling(mainHome.path(), args);
    const int during = backOffice.committed() - before;
    std::vector<std::string> sold = backOffice.stop();
    EXPECT_EQ(result.exitCode, 0) << args << "\n" << result.output;
    EXPECT_GT(during, 0) << "no sale was committed while " << args << " ran";
    return sold;
  }

  // The administrator puts the main store's databases and users on the server; init makes
  // the templates and settings, writes the own store on the server, and creates no local
  // central database.
  void putMainStoreOnTheServer() {
    const auto setup = test::run("sh '" + kSetupScript.string() + "' --server " + server->host() +
                                 " --admin-password " + kAdminPassword + " '" + server->dataDir().string() + "'");
    ASSERT_EQ(setup.exitCode, 0) << setup.output << server->diagnostics();
    std::ofstream(mainHome.file("Database.ini")) << "[ALIASES]\n";
    for (const char* alias : kAliases) {
      EXPECT_NE(setup.output.find(std::string(alias) + "=" + central(alias) + "\n"), std::string::npos)
          << setup.output;
      IniFile(mainHome.file("Database.ini")).writeString("ALIASES", alias, central(alias));
    }
    runPollingOk(mainHome, "init --store 0000 --desc 'Head Office' --role main");
    for (const char* alias : kAliases) EXPECT_FALSE(fs::exists(mainHome.file(std::string("DB/") + alias + ".gdb")));
    EXPECT_TRUE(fs::exists(mainHome.file("DB/Polling/ZeroStk.gdb")));
    EXPECT_EQ(mainRows("ZorvSys", "SELECT M_CODE, M_DESC FROM MAS_STORE"), Lines{"0000|Head Office"});
    settings(mainHome);
    execMain("ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Riverside')",
                         "INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0002', 'Hilltop')"});
  }

  // A remote store with embedded databases that sends its sales and customer log to the
  // main store: two sales of 100 and 50, one with its line, and its customer's balance of
  // 25.
  void remoteStore(const test::TempDir& home, const std::string& store) {
    runPollingOk(home, "init --store " + store + " --role remote");
    settings(home);
    execOn(home, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0000', 'Head Office')"});
    runPollingOk(home, "station set 0000 --mode SLSTRN=C --mode CUSLOG=C");
    const std::string s = db::quote(store);
    execOn(home, "ZorvStk",
           {"INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE, "
            "SALES_NETT) VALUES (" + s + ", '01', '1', 'ANN', '2024-03-05', 100)",
            "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE, "
            "SALES_NETT) VALUES (" + s + ", '01', '2', 'ANN', '2024-03-05', 50)",
            "INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, SDTL_CLOSEDATE) "
            "VALUES (" + s + ", '01', '1', 1, '2024-03-05')",
            "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES (" + db::quote("C" + store) + ", 25)"});
  }

  std::unique_ptr<test::FirebirdServer> server;
  test::TempDir ftpRoot;
  std::unique_ptr<test::FtpServer> ftp;
  test::TempDir mainHome, store1, store2;
};

TEST_F(ServerChainTest, ProcessOutAndInRunBesideTheBackOfficeOnTheServer) {
  putMainStoreOnTheServer();
  execMain("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('ACME', 'Acme foods')",
                       "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('BOLT', 'Bolt drinks')",
                       "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_BRAND, M_UPDATE) "
                       "VALUES ('1001', 'L1001', 'Rice 5kg', 'ACME', '2024-03-04 10:00:00')"});
  execMain("ZorvStk", {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-03-04 10:00:00')"});
  for (const char* store : {"0001", "0002"})
    runPollingOk(mainHome, std::string("station set ") + store + " --role 0 --price 0 --mode BRANDX=A --mode STOCKX=C");
  remoteStore(store1, "0001");
  remoteStore(store2, "0002");

  // The main store sends its master files while the back office sells.
  std::vector<std::string> sold = whileTheBackOfficeSells("process-out --from 01/03/2024 --to 05/03/2024", "OUT-");
  runPollingOk(mainHome, "ftp-upload");
  for (const test::TempDir* home : {&store1, &store2}) {
    runPollingOk(*home, "ftp-download");
    runPollingOk(*home, "process-in --date 05/03/2024");
    EXPECT_EQ(rowsOf(*home, "ZorvApp", "SELECT M_CODE, M_DESC FROM MAS_BRAND ORDER BY 1"),
              (Lines{"ACME|Acme foods", "BOLT|Bolt drinks"}));
    EXPECT_EQ(rowsOf(*home, "ZorvApp", "SELECT M_PLUCODE, M_DESC FROM MAS_STOCK"), Lines{"1001|Rice 5kg"});
    runPollingOk(*home, "process-out --from 01/03/2024 --to 05/03/2024");
    runPollingOk(*home, "ftp-upload");
  }

  // The main store takes in the sales of both stores while the back office sells.
  runPollingOk(mainHome, "ftp-download");
  const std::vector<std::string> soldDuringIn = whileTheBackOfficeSells("process-in --date 05/03/2024", "IN-");
  sold.insert(sold.end(), soldDuringIn.begin(), soldDuringIn.end());

  // Every sale of the back office is there, each once, with its line.
  const Lines backOfficeSales = mainRows("ZorvStk", "SELECT SALES_TRANSNO FROM POS_SALES WHERE SALES_CTRNO = 'BO'");
  EXPECT_EQ(std::multiset<std::string>(backOfficeSales.begin(), backOfficeSales.end()),
            std::multiset<std::string>(sold.begin(), sold.end()));
  EXPECT_EQ(mainRows("ZorvStk", "SELECT COUNT(*) FROM POS_SALESDTL WHERE SDTL_CTRNO = 'BO'"),
            Lines{std::to_string(sold.size())});
  // The stores' packages are merged.
  EXPECT_EQ(mainRows("ZorvStk", "SELECT SALES_STORE, SALES_TRANSNO, SALES_NETT FROM POS_SALES "
                                "WHERE SALES_CTRNO = '01' ORDER BY 1, 2"),
            (Lines{"0001|1|100.0000", "0001|2|50.0000", "0002|1|100.0000", "0002|2|50.0000"}));
  EXPECT_EQ(mainRows("ZorvStk", "SELECT SDTL_STORE, SDTL_TRANSNO FROM POS_SALESDTL WHERE SDTL_CTRNO = '01' ORDER BY 1"),
            (Lines{"0001|1", "0002|1"}));
  EXPECT_EQ(mainRows("ZorvStk", "SELECT CB_CODE, CB_SALESAMT FROM SAL_CUSTOMER_BAL ORDER BY 1"),
            (Lines{"C0001|25.0000", "C0002|25.0000"}));
  EXPECT_EQ(mainRows("ZorvStk", "SELECT P_STORE FROM POL_PACKAGE_IN ORDER BY 1"), (Lines{"0001", "0002"}));
  for (const char* store : {"0001", "0002"})
    EXPECT_TRUE(fs::exists(mainHome.file(std::string("DB/Polling/In/") + store + "/Updated/R-2024-03-05-" + store +
                                         ".#ZV")));
}

// The back office holds a customer's balance row uncommitted while the main store takes
// in the stores' packages: the package that changes it waits the lock time-out, is rolled
// back and stays in Files/, the next store's package is taken in, and the run ends with
// exit 1 naming the table and the program that holds it. Once the back office commits,
// the next run takes the package in, on top of the back office's change.
TEST_F(ServerChainTest, ARowTheBackOfficeHoldsHoldsBackOnlyItsPackageUntilTheNextRun) {
  putMainStoreOnTheServer();
  for (const auto& [home, store] : {std::pair{&store1, "0001"}, std::pair{&store2, "0002"}}) {
    runPollingOk(mainHome, std::string("station set ") + store + " --role 0 --price 0");
    remoteStore(*home, store);
    runPollingOk(*home, "process-out --from 01/03/2024 --to 05/03/2024");
    runPollingOk(*home, "ftp-upload");
  }
  execMain("ZorvStk", {"INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('C0001', 100)"});
  IniFile(mainHome.file("Polling.ini")).writeString("PROCESS_IN", "LOCK_TIMEOUT", "2");
  runPollingOk(mainHome, "ftp-download");
  const std::string in = mainHome.file("DB/Polling/In/");
  {
    db::Attachment backOffice = db::Attachment::open(central("ZorvStk"), stations::kDizera);
    db::Transaction holding(backOffice);
    holding.execute("UPDATE SAL_CUSTOMER_BAL SET CB_SALESAMT = CB_SALESAMT + 1 WHERE CB_CODE = 'C0001'");
    const std::string holder = holding.scalar("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE").value_or("");

    const auto held = test::runPolling(mainHome.path(), "process-in --date 05/03/2024");
    EXPECT_EQ(held.exitCode, 1) << held.output;
    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    // The holder is this test program, attached from the loopback address and a port.
    const std::string log = test::readFile(mainHome.file("Log/Polling/Polling-0001.Log"));
    for (const std::string& part :
         {"Files/R-2024-03-05-0001.#ZV: SAL_CUSTOMER_BAL: another program held a row of it for longer than the lock "
          "time-out of 2 seconds (" + self + " (process " + std::to_string(getpid()) + ", user DIZERA, from 127.0.0.1/",
          "), transaction " + holder + "); the package stays in Files/ and the next Process In takes it in   (Error)"})
      EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_NE(held.output.find("0001: R-2024-03-05-0001.#ZV held"), std::string::npos) << held.output;
    EXPECT_TRUE(fs::exists(in + "0001/Files/R-2024-03-05-0001.#ZV"));
    EXPECT_TRUE(fs::exists(in + "0002/Updated/R-2024-03-05-0002.#ZV"));
    EXPECT_EQ(mainRows("ZorvStk", "SELECT DISTINCT SALES_STORE FROM POS_SALES"), Lines{"0002"});
    EXPECT_EQ(mainRows("ZorvStk", "SELECT P_STORE FROM POL_PACKAGE_IN"), Lines{"0002"});
    holding.commit();
  }
  runPollingOk(mainHome, "process-in --date 05/03/2024");
  EXPECT_EQ(mainRows("ZorvStk", "SELECT CB_CODE, CB_SALESAMT FROM SAL_CUSTOMER_BAL ORDER BY 1"),
            (Lines{"C0001|126.0000", "C0002|25.0000"}));
  EXPECT_EQ(mainRows("ZorvStk", "SELECT SALES_STORE, COUNT(*) FROM POS_SALES GROUP BY 1 ORDER BY 1"),
            (Lines{"0001|2", "0002|2"}));
  EXPECT_TRUE(fs::exists(in + "0001/Updated/R-2024-03-05-0001.#ZV"));
}

}  // namespace
}  // namespace polling::process_in
