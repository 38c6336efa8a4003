// The job file FtpE.ini, runFtpJob's stamps and engine loading, and the transfer commands'
// conditions, without a server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/recording_prompter.hpp"
#include "transfer/transfer_commands.hpp"
#include "transfer_fixture.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;
using test::readFile;

class FtpJobTest : public test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // The fixed clock replaces the real one after the base set-up. The stamps checked later in
    // this file, such as connectStamp giving "2024-03-05 10:20:30.0000", come from it. Because
    // only a pointer is handed over, clock_ has to live as long as the fixture.
    setClock(&clock_);
  }
  // The literal must parse, since the optional returned by parseDbTimestamp is dereferenced
  // without a check.
  test::FixedClock clock_{*parseDbTimestamp("2024-03-05 10:20:30")};
};

TEST_F(FtpJobTest, TheJobFileIsTheExampleByteForByte) {
  writeIni("Polling.ini", "GENERAL", "POLLING_PATH", "/srv/Polling");
  // Seven FTP keys are written. The expected text shows that SYSTEM carries the first five and
  // that each station section repeats the last two.
  for (const auto& [key, value] : {std::pair{"SERVER_HOSTNAME", "host"}, {"USER_NAME", "user"}, {"PASSWORD", "password"},
                                   {"USED_PASSIVE", "0"}, {"CREATE_LOG_FILE", "0"}, {"REPLACE_LOCAL_EXISTS_FILE", "0"},
                                   {"DELETE_FTP_FILE_AFTER_RECEIVED", "0"}})
    writeIni("Polling.ini", "FTP", key, value);
  // The MAS_STORE descriptions become each station's LOCATION_NAME.
  exec("ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Store One')",
                   "INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0002', 'Store Two')"});
  addStations({{"0001", "T"}, {"0002", "T"}});
  {
    // The braces end the lifetimes of dm, settings and context before FtpE.ini is read and its
    // mode is checked.
    stations::PollingData dm;
    settings::Settings settings(home.file("Polling.ini"));
    const app::StoreIdentity identity{"Y", false, "N", "0000"};
    // The engine path does not exist, so runFtpJob returns false. FtpE.ini is still compared in
    // full below, which shows the job file is written before the engine is loaded.
    FtpContext context{dm, settings, identity, prompter, home.file("no-such-libFtpE.so")};
    EXPECT_FALSE(runFtpJob(context, FtpJob::Send));
  }
  // For a send from own store 0000, LOCAL_FILE and SENT_FILE sit under POLLING_PATH/Out/<station>.
  // FTP_FILE is /Polling/Out/<station>/Files/<own code>/. For station 0001 that gives
  // /Polling/Out/0001/Files/0000/.
  EXPECT_EQ(readFile(home.file("FtpE.ini")),
            "[SYSTEM]\n"
            "SERVER_HOSTNAME=host\n"
            "USER_NAME=user\n"
            "PASSWORD=password\n"
            "USED_PASSIVE=0\n"
            "CREATE_LOG_FILE=0\n"
            "[LOCATION]\n"
            "NO_LOCATION=2\n"
            "1=0001\n"
            "2=0002\n"
            "[0001]\n"
            "LOCATION_NAME=Store One\n"
            "JOB=S\n"
            "LOCAL_FILE=/srv/Polling/Out/0001/Files/\n"
            "SENT_FILE=/srv/Polling/Out/0001/Sent/\n"
            "FTP_FILE=/Polling/Out/0001/Files/0000/\n"
            "REPLACE_LOCAL_EXISTS_FILE=0\n"
            "DELETE_FTP_FILE_AFTER_RECEIVED=0\n"
            "[0002]\n"
            "LOCATION_NAME=Store Two\n"
            "JOB=S\n"
            "LOCAL_FILE=/srv/Polling/Out/0002/Files/\n"
            "SENT_FILE=/srv/Polling/Out/0002/Sent/\n"
            "FTP_FILE=/Polling/Out/0002/Files/0000/\n"
            "REPLACE_LOCAL_EXISTS_FILE=0\n"
            "DELETE_FTP_FILE_AFTER_RECEIVED=0\n");
  // It holds the password.
  struct stat st{};
  ASSERT_EQ(stat(home.file("FtpE.ini").c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits. 0600 means the owner can read and write, and
  // no one else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Empty.ini has no keys, so every value comes from a fallback. For a receive at own store 0001
// from station 0000, FTP_FILE is /Polling/Out/0001/Files/0000/. That is the same server folder
// that store 0000's send to 0001 writes to in the previous test.
TEST_F(FtpJobTest, AReceiveJobWithAbsentKeysUsesTheFallbackRootAndTheWritersDefaults) {
  settings::Settings settings(home.file("Empty.ini"));
  EXPECT_EQ(ftpJobText(settings, "0001", FtpJob::Receive, {{"0000", "Head Office"}}),
            "[SYSTEM]\n"
            "SERVER_HOSTNAME=localhost\n"
            "USER_NAME=localhost\n"
            "PASSWORD=localhost\n"
            "USED_PASSIVE=F\n"
            "CREATE_LOG_FILE=F\n"
            "[LOCATION]\n"
            "NO_LOCATION=1\n"
            "1=0000\n"
            "[0000]\n"
            "LOCATION_NAME=Head Office\n"
            "JOB=R\n"
            "LOCAL_FILE=/opt/VelDev/Office/DB/Polling/In/0000/Files/\n"
            "SENT_FILE=/opt/VelDev/Office/DB/Polling/In/0000/Sent/\n"
            "FTP_FILE=/Polling/Out/0001/Files/0000/\n"
            "REPLACE_LOCAL_EXISTS_FILE=F\n"
            "DELETE_FTP_FILE_AFTER_RECEIVED=F\n");
}

// The TLS keys follow section SYSTEM's others when TLS is asked for, with their defaults:
// verification on, the system's CA bundle.
TEST_F(FtpJobTest, TheTlsKeysTravelOnlyWhenTlsIsAskedFor) {
  // This is section SYSTEM with every default and no TLS keys. Each case appends its TLS lines
  // after it.
  const std::string head =
      "[SYSTEM]\n"
      "SERVER_HOSTNAME=localhost\n"
      "USER_NAME=localhost\n"
      "PASSWORD=localhost\n"
      "USED_PASSIVE=F\n"
      "CREATE_LOG_FILE=F\n";
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string tlsLines;
  };
  // With no keys, or with USE_TLS=0, no TLS line is written, even when TLS_VERIFY is set.
  // USE_TLS=2 alone brings in the three defaults. When all four keys are given, they pass through
  // unchanged.
  const Case cases[] = {
      {{}, ""},
      {{{"USE_TLS", "0"}, {"TLS_VERIFY", "0"}}, ""},
      {{{"USE_TLS", "2"}}, "USE_TLS=2\nTLS_VERIFY=1\nTLS_CA_FILE=\nTLS_MAX_VERSION=1.2\n"},
      {{{"USE_TLS", "1"}, {"TLS_VERIFY", "0"}, {"TLS_CA_FILE", "/etc/chain/ca.pem"}, {"TLS_MAX_VERSION", "1.3"}},
       "USE_TLS=1\nTLS_VERIFY=0\nTLS_CA_FILE=/etc/chain/ca.pem\nTLS_MAX_VERSION=1.3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tlsLines);
    // Removing Tls.ini keeps one case's keys out of the next case.
    fs::remove(home.file("Tls.ini"));
    for (const auto& [key, value] : c.keys) writeIni("Tls.ini", "FTP", key, value);
    settings::Settings settings(home.file("Tls.ini"));
    // With an empty location list, LOCATION ends at NO_LOCATION=0 and no station section follows.
    EXPECT_EQ(ftpJobText(settings, "0001", FtpJob::Receive, {}), head + c.tlsLines + "[LOCATION]\nNO_LOCATION=0\n");
  }
}

TEST_F(FtpJobTest, EveryStationIsListedAndStampedAndAnEngineThatCannotLoadIsShownAndLogged) {
  addStores({"0001", "0003"});
  addStations({{"0001", "T"}, {"0002", "F"}, {"0003", "I"}});
  struct Case {
    std::string engine;
    const char* message;
  };
  // A library without the entry point: the C library's maths.
  for (const Case& c : {Case{home.file("missing.so"), "Load Library Failed"}, Case{"libm.so.6", "GetProcAddress Failed"}}) {
    // Clearing errors lets each case see exactly one error box.
    prompter.errors.clear();
    {
      stations::PollingData dm;
      settings::Settings settings(home.file("Polling.ini"));
      const app::StoreIdentity identity{"Y", false, "N", "0000"};
      FtpContext context{dm, settings, identity, prompter, c.engine};
      EXPECT_FALSE(runFtpJob(context, FtpJob::Receive));
    }
    EXPECT_EQ(prompter.errors, std::vector<std::string>{c.message});
    // The empty brackets mark a log line that belongs to no station.
    EXPECT_NE(pollingLog().find("[] - FTP Download : " + std::string(c.message) + "   (Error)"), std::string::npos);
  }
  // Both cases write the same job file, so the file left by the second case is the one checked.
  const std::string job = readFile(home.file("FtpE.ini"));
  EXPECT_NE(job.find("NO_LOCATION=3\n1=0001\n2=0002\n3=0003\n"), std::string::npos) << job;
  // 0002 has no MAS_STORE row.
  EXPECT_NE(job.find("[0002]\nLOCATION_NAME=\nJOB=R\n"), std::string::npos) << job;
  EXPECT_NE(job.find("[0003]\nLOCATION_NAME=Store 0003\n"), std::string::npos) << job;
  // Every listed station is stamped with the fixed clock's time, even though the engine never ran.
  for (const char* store : {"0001", "0002", "0003"}) EXPECT_EQ(connectStamp(store), "2024-03-05 10:20:30.0000");
}

TEST_F(FtpJobTest, TheFtpCommandsRunOnlyForFtpAndNotBesideTheSchedule) {
  addStations({{"0001", "T"}});
  struct Case {
    const char* type;
    bool scheduleRunning;
    bool scheduled;
    CommandResult result;
  };
  // The type is matched case-sensitively, so "ftp" is skipped. A running schedule skips the upload
  // unless the call is the scheduled one. In that case it runs and fails on the missing engine.
  const Case cases[] = {
      {"PCANY", false, false, CommandResult::Skipped},
      {"ftp", false, false, CommandResult::Skipped},
      {"FTP", true, false, CommandResult::Skipped},
      // The engine is not there: the scheduled transfer goes through and fails.
      {"FTP", true, true, CommandResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.scheduleRunning ? " running" : "") + (c.scheduled ? " scheduled" : ""));
    // Clearing FtpE.ini and Log makes the checks below reflect only this case.
    fs::remove(home.file("FtpE.ini"));
    fs::remove_all(home.file("Log"));
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", c.type);
    {
      stations::PollingData dm;
      settings::Settings settings(home.file("Polling.ini"));
      const app::StoreIdentity identity{"Y", false, "N", "0000"};
      FtpContext context{dm, settings, identity, prompter, home.file("missing.so"), std::chrono::milliseconds(0)};
      EXPECT_EQ(ftpUpload(context, c.scheduleRunning, c.scheduled), c.result);
    }
    // A skipped command leaves no job file, no stamp and no log line. Any other result leaves all
    // three.
    const bool ran = c.result != CommandResult::Skipped;
    EXPECT_EQ(fs::exists(home.file("FtpE.ini")), ran);
    EXPECT_EQ(connectStamp("0001").empty(), !ran);
    EXPECT_EQ(pollingLog().find("] - FTP Connection-FTP Upload ") != std::string::npos, ran);
  }
}

TEST_F(FtpJobTest, PollingOpensTheConnectionFileOrRefuses) {
  addStations({{"0001", "T"}});
  struct Case {
    const char* type;
    const char* file;
    CommandResult result;
    const char* shown;    // the error box, or the polling-log line
  };
  // PCANY and VORIVI with a file complete, and the opener receives that file. An empty file is
  // refused. An unknown type, including lowercase "pcany" or an empty type, is refused as having
  // no type.
  const Case cases[] = {
      {"PCANY", "/srv/office.chf", CommandResult::Completed, "Call pc Anywhere Connection. "},
      {"VORIVI", "/srv/web.sh", CommandResult::Completed, "Call VEL Web Server Connection. "},
      {"PCANY", "", CommandResult::Refused, "No Connection File !\nPlease specifiy a connection file."},
      {"pcany", "/srv/office.chf", CommandResult::Refused, "No Connection Type !\nPlease specifiy a connection type."},
      {"", "", CommandResult::Refused, "No Connection Type !\nPlease specifiy a connection type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.file + "'");
    prompter.errors.clear();
    fs::remove_all(home.file("Log"));
    // Clearing P_CONNECT lets each case check its own stamp.
    exec("ZorvStk", {"UPDATE POL_STATION SET P_CONNECT = NULL"});
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", c.type);
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_FILE", c.file);
    std::vector<std::string> opened;
    {
      stations::PollingData dm;
      settings::Settings settings(home.file("Polling.ini"));
      // Main store "N" enables polling for every type here, according to the PollingEnabled cases
      // below.
      const app::StoreIdentity identity{"N", false, "N", "0000"};
      FtpContext context{dm, settings, identity, prompter};
      EXPECT_EQ(runPolling(context, false, [&](const std::string& f) { opened.push_back(f); }), c.result);
      // The second call passes true and is always Skipped. So opened holds at most the file from
      // the first call.
      EXPECT_EQ(runPolling(context, true, [&](const std::string& f) { opened.push_back(f); }), CommandResult::Skipped);
    }
    if (c.result == CommandResult::Completed) {
      EXPECT_EQ(opened, std::vector<std::string>{c.file});
      EXPECT_NE(pollingLog().find("[] - " + std::string(c.shown) + "\r\n"), std::string::npos) << pollingLog();
      EXPECT_EQ(connectStamp("0001"), "2024-03-05 10:20:30.0000");
    } else {
      EXPECT_EQ(prompter.errors, std::vector<std::string>{c.shown});
      EXPECT_TRUE(opened.empty());
      // A refused poll writes no polling log at all.
      EXPECT_FALSE(fs::exists(home.file("Log/Polling/Polling.Log")));
      EXPECT_EQ(connectStamp("0001"), "");
    }
  }
}

TEST(PollingEnabled, FollowsTheStoreRoleAndTheConnectionType) {
  struct Case {
    const char* mainStore;
    bool informationCenter;
    const char* type;
    bool enabled;
  };
  // Only an uppercase "Y" counts as the main store, so "y" behaves like "N". Even for the main
  // store, VORIVI and FTP enable polling and PCANY or an empty type do not. The information-centre
  // flag re-enables PCANY for the main store.
  const Case cases[] = {
      {"N", false, "PCANY", true}, {"y", false, "PCANY", true},    {"Y", false, "PCANY", false},
      {"Y", false, "", false},     {"Y", false, "VORIVI", true},   {"Y", false, "FTP", true},
      {"Y", true, "PCANY", true},
  };
  for (const Case& c : cases) {
    const app::StoreIdentity identity{c.mainStore, c.informationCenter, "N", "0000"};
    EXPECT_EQ(pollingEnabled(identity, c.type), c.enabled) << c.mainStore << " " << c.informationCenter << " " << c.type;
  }
}

}  // namespace
}  // namespace polling::transfer
