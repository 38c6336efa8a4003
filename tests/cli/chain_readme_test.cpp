// The README's "Set up a chain" run as written: every `sh` block of that section, in
// order, against a real vsftpd, with the test's own folders, program and FTP account in
// place of the README's. The night of its schedule is played with faketime: each store
// runs `schedule --once` at every time the README schedules, from the evening into the
// next morning, as cron would; the blocks after "### After the night" run the next
// morning. Then the sales, customer balances and master files must be where they belong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/date_text.hpp"
#include "process_in/merge_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/vsftpd_server.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using process_in::Lines;

const fs::path kReadme = fs::path(POLLING_SOURCE_DIR) / "README.md";
constexpr const char* kFaketime = "/usr/bin/faketime";
// The variables of the README's first block, which name the reader's own set-up (RUN: how
// the commands run as the service user; the test runs them as itself).
const std::regex kOwnSetUp(R"(^(RUN|ZP|CHAIN|FTP_HOST|FTP_USER|FTP_PASSWORD)=.*$)");

struct ChainSection {
  std::string names;       // the first block: what the others call the program and the stores
  std::string setUp;       // the blocks before "### After the night"
  std::string afterNight;  // the blocks from there on
};

// The `sh` blocks of the section, each line as it stands but for the reader's own set-up.
ChainSection readChainSection() {
  const std::string readme = test::readFile(kReadme);
  const auto start = readme.find("\n## Set up a chain\n");
  if (start == std::string::npos) throw std::runtime_error("README.md has no section \"Set up a chain\"");
  const auto end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  ChainSection out;
  std::string* into = &out.names;
  bool inBlock = false;
  std::string line;
  while (std::getline(section, line)) {
    if (line == "### After the night") into = &out.afterNight;
    if (line == "```sh" || (inBlock && line == "```")) {
      // The blocks after the first one set the chain up, up to the night.
      if (inBlock && into == &out.names) into = &out.setUp;
      inBlock = line == "```sh";
      continue;
    }
    if (inBlock && !std::regex_match(line, kOwnSetUp)) *into += line + "\n";
  }
  return out;
}

// The times of day the README's schedule names, in the order they come from the
// evening into the next morning.
std::vector<std::string> scheduledTimes(const std::string& script) {
  static const std::regex time(R"(preferences set SCHEDULE \w+ (\d\d:\d\d))");
  std::set<std::string> evening, morning;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), time); it != std::sregex_iterator(); ++it) {
    const std::string t = (*it)[1];
    (t >= "12:00" ? evening : morning).insert(t);
  }
  std::vector<std::string> times(evening.begin(), evening.end());
  times.insert(times.end(), morning.begin(), morning.end());
  return times;
}

std::string isoDay(std::chrono::year_month_day day) { return packageDate(localMidnight(day)); }

class ChainReadmeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::VsftpdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
    // The administrator's part: a login folder owned by root, /Polling in it for the account.
    fs::create_directories(serverRoot.path() / "Polling");
    ASSERT_EQ(chown((serverRoot.path() / "Polling").c_str(), test::VsftpdServer::uid(), static_cast<gid_t>(-1)), 0);
    // The session processes of vsftpd run as the account: it must reach the folder.
    fs::permissions(serverRoot.path(), fs::perms(0755));
  }

  // Runs `script` under sh -e with the test's own set-up, at `when` ("YYYY-MM-DD HH:MM:SS")
  // when given.
  test::RunResult runScript(const std::string& script, const test::VsftpdServer& server, const std::string& when = "") {
    const fs::path file = chain.path() / "script.sh";
    std::ofstream(file) << "RUN=''\nZP='" << POLLING_EXE << "'\nCHAIN='" << chain.path().string() << "'\nFTP_HOST='"
                        << server.host() << "'\nFTP_USER='" << server.user() << "'\nFTP_PASSWORD='"
                        << server.password() << "'\n"
                        << script;
    return test::run((when.empty() ? "" : std::string(kFaketime) + " '" + when + "' ") + "sh -e '" +
                     file.string() + "'");
  }
  fs::path store(const std::string& code) { return chain.path() / ("store" + code); }
  Lines rows(const std::string& code, const std::string& alias, const std::string& sql) {
    return process_in::rowsOf(store(code).string() + "/DB/" + alias + ".gdb", alias, sql);
  }

  // The program at store `code` at `when` ("YYYY-MM-DD HH:MM:SS"), with `env` before it.
  test::RunResult at(const std::string& code, const std::string& when, const std::string& args,
                     const std::string& env = "") {
    return test::run(env + std::string(kFaketime) + " '" + when + "' " + POLLING_EXE + " --home '" +
                     store(code).string() + "' " + args);
  }

  test::TempDir serverRoot;
  test::TempDir chain;
};

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(ChainReadmeTest, TheChainOfTheReadmeExchangesOverANightOfItsSchedule) {
  const ChainSection readme = readChainSection();
  ASSERT_NE(readme.names.find("M="), std::string::npos) << readme.names;
  ASSERT_FALSE(readme.setUp.empty());
  ASSERT_FALSE(readme.afterNight.empty());
  const test::VsftpdServer server(serverRoot.path(), true);

  const auto setUp = runScript(readme.names + readme.setUp, server);
  ASSERT_EQ(setUp.exitCode, 0) << setUp.output << server.diagnostics();
  // Set up as the README says, nothing is left out without a word.
  EXPECT_EQ(setUp.output.find("Warning"), std::string::npos) << setUp.output;

  // The night: today's evening into tomorrow's morning; the sales were written today.
  const auto today = localDay(std::chrono::system_clock::now());
  const auto tomorrow = std::chrono::year_month_day(std::chrono::sys_days(today) + std::chrono::days(1));
  const std::vector<std::string> times = scheduledTimes(readme.setUp);
  ASSERT_FALSE(times.empty());
  for (const std::string& time : times) {
    const std::string day = isoDay(time >= "12:00" ? today : tomorrow);
    for (const char* code : {"0000", "0001", "0002"}) {
      const auto tick = test::run(std::string(kFaketime) + " '" + day + " " + time + ":05' " + POLLING_EXE +
                                  " --home '" + store(code).string() + "' schedule --once");
      EXPECT_EQ(tick.exitCode, 0) << code << " at " << time << "\n" << tick.output;
      EXPECT_EQ(tick.output.find("failed"), std::string::npos) << code << " at " << time << "\n" << tick.output;
    }
  }

  const auto morning = runScript(readme.names + readme.afterNight, server, isoDay(tomorrow) + " 06:00:00");
  ASSERT_EQ(morning.exitCode, 0) << morning.output;
  EXPECT_NE(morning.output.find("POLLING OK - 2 station(s) O.K."), std::string::npos) << morning.output;
  EXPECT_NE(morning.output.find("POLLING OK - 1 station(s) O.K."), std::string::npos) << morning.output;

  const std::string sold = isoDay(today);
  // Every package sent and fetched is in the station's log.
  for (const char* code : {"0001", "0002"}) {
    const std::string package = std::string("R-") + sold + "-" + code + ".#ZV";
    EXPECT_NE(test::readFile(store(code) / "Log/Polling/Polling-0000.Log").find("FTP Upload : " + package + "   (Sent)"),
              std::string::npos)
        << code;
    EXPECT_NE(test::readFile(store("0000") / ("Log/Polling/Polling-" + std::string(code) + ".Log"))
                  .find("FTP Download : " + package + "   (Fetched)"),
              std::string::npos)
        << code;
  }
  EXPECT_EQ(rows("0000", "ZorvStk", "SELECT SALES_STORE, SALES_TRANSNO, SALES_CLOSEDATE FROM POS_SALES ORDER BY 1"),
            (Lines{"0001|1|" + sold, "0002|1|" + sold}));
  EXPECT_EQ(rows("0000", "ZorvStk", "SELECT SDTL_STORE, SDTL_SEQNO FROM POS_SALESDTL ORDER BY 1"),
            (Lines{"0001|1", "0002|1"}));
  EXPECT_EQ(rows("0000", "ZorvStk", "SELECT CB_CODE FROM SAL_CUSTOMER_BAL ORDER BY 1"), (Lines{"C0001", "C0002"}));
  // Each package signed with its store's key, as recorded by `keys trust`.
  EXPECT_EQ(rows("0000", "ZorvStk", "SELECT P_STORE, P_FILE_DATE, P_SIGNED FROM POL_PACKAGE_IN ORDER BY 1"),
            (Lines{"0001|" + sold + "|Y", "0002|" + sold + "|Y"}));
  for (const char* code : {"0001", "0002"}) {
    EXPECT_EQ(rows(code, "ZorvSys", "SELECT M_CODE FROM MAS_REGION"), (Lines{"NORTH"})) << code;
    EXPECT_EQ(rows(code, "ZorvApp", "SELECT M_CODE FROM MAS_BRAND"), (Lines{"ACME"})) << code;
    EXPECT_EQ(rows(code, "ZorvApp", "SELECT M_PLUCODE FROM MAS_STOCK"), (Lines{"1001"})) << code;
  }
}

// The value a line "NAME=value   # comment" of `script` gives NAME, quotes removed.
std::string valueOf(const std::string& script, const std::string& name) {
  const std::regex line("(^|\n)" + name + R"re(=("([^"]*)"|'([^']*)'|(\S*)))re");
  std::smatch m;
  if (!std::regex_search(script, m, line)) return "<" + name + " not set>";
  return m[3].matched ? m[3].str() : m[4].matched ? m[4].str() : m[5].str();
}

// The reader's own set-up names what the Debian package installs: its program, the home
// of its service user, that user to run the stores' commands as; and an FTP account of
// the FTP server section's that is not the service user, whose login folder holds no store.
TEST(ChainReadme, ItsSetUpNamesTheInstalledPackageAndAnFtpAccountOfItsOwn) {
  const std::string readme = test::readFile(kReadme);
  // The section's first block.
  const auto start = readme.find("```sh\n", readme.find("\n## Set up a chain\n"));
  const std::string names = readme.substr(start, readme.find("\n```\n", start) - start);
  const std::string unit = test::readFile(fs::path(POLLING_SOURCE_DIR) / "packaging/zorvan-polling-schedule@.service");
  const std::string postinst = test::readFile(fs::path(POLLING_SOURCE_DIR) / "packaging/debian/postinst");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(unit, m, std::regex(R"(\nUser=(\S+))")));
  const std::string serviceUser = m[1];
  ASSERT_TRUE(std::regex_search(unit, m, std::regex(R"(\nExecStart=(\S+))")));
  const std::string program = m[1];

  EXPECT_EQ(valueOf(names, "RUN"), "runuser -u " + serviceUser + " --");
  // /usr/bin/zorvan-polling links to the unit's program (tests/package checks the link).
  EXPECT_EQ(valueOf(names, "ZP"), "/usr/bin/" + fs::path(program).filename().string());
  const std::string chain = valueOf(names, "CHAIN");
  EXPECT_NE(postinst.find("--home " + chain + " "), std::string::npos) << chain << " is not the service user's home";

  ASSERT_TRUE(std::regex_search(readme, m, std::regex(R"(useradd --create-home --home-dir (\S+) --shell \S+ (\S+))")));
  const std::string ftpHome = m[1], ftpAccount = m[2];
  EXPECT_EQ(valueOf(names, "FTP_USER"), ftpAccount);
  EXPECT_NE(ftpAccount, serviceUser);
  EXPECT_FALSE((chain + "/").starts_with(ftpHome + "/")) << chain << " lies in the FTP login folder " << ftpHome;
  EXPECT_FALSE((ftpHome + "/").starts_with(chain + "/")) << ftpHome << " lies in the stores' folder " << chain;
}

// The chain of the README over several nights of its schedule, with faults: the main
// store judges each station by what arrived from it and what it acknowledged, and its own
// runs by how they ended.
TEST_F(ChainReadmeTest, TheMainStoreSeesTheChainsHealthNightAfterNight) {
  const ChainSection readme = readChainSection();
  const test::VsftpdServer server(serverRoot.path(), true);
  const auto setUp = runScript(readme.names + readme.setUp, server);
  ASSERT_EQ(setUp.exitCode, 0) << setUp.output << server.diagnostics();
  const std::vector<std::string> times = scheduledTimes(readme.setUp);
  const auto today = localDay(std::chrono::system_clock::now());
  const auto day = [&](int n) { return isoDay(std::chrono::year_month_day(std::chrono::sys_days(today) + std::chrono::days(n))); };
  // Night n: the evening of day n into the morning of day n + 1, `off` not running; the
  // main store's morning ticks with `mainEnv` before them.
  const auto night = [&](int n, const std::set<std::string>& off, const std::string& mainEnv = "") {
    for (const std::string& time : times)
      for (const char* code : {"0000", "0001", "0002"})
        if (!off.contains(code))
          at(code, (time >= "12:00" ? day(n) : day(n + 1)) + " " + time + ":05", "schedule --once",
             std::string(code) == "0000" && time < "12:00" ? mainEnv : "");
  };
  const auto check = [&](int n, const char* time) { return at("0000", day(n) + " " + time, "status --check"); };

  night(0, {});
  auto morning = check(1, "06:00:00");
  EXPECT_EQ(morning.exitCode, 0) << morning.output;
  EXPECT_EQ(firstLine(morning.output), "POLLING OK - 2 station(s) O.K.") << morning.output;
  const auto json = nlohmann::json::parse(at("0000", day(1) + " 06:00:00", "status --json").output);
  for (const auto& station : json.at("stations")) {
    EXPECT_EQ(station.at("version"), "1.0.0") << station.dump();
    EXPECT_FALSE(station.at("lastAcknowledged").is_null()) << station.dump();
    EXPECT_FALSE(station.at("freeBytes").is_null()) << station.dump();
  }

  // 0002 stays off two nights: late the next morning, 0001 not.
  night(1, {"0002"});
  night(2, {"0002"});
  morning = check(3, "06:00:00");
  EXPECT_EQ(morning.exitCode, 1) << morning.output;
  EXPECT_EQ(firstLine(morning.output), "POLLING WARNING - 2 station(s); late: 0002") << morning.output;
  EXPECT_NE(morning.output.find("\n0002 Late: nothing taken in from it since "), std::string::npos) << morning.output;

  // The main store's Process In killed in its merge: critical until a good run.
  night(3, {}, "ZORVAN_POLLING_KILL_AT=merging ");
  morning = check(4, "06:00:00");
  EXPECT_EQ(morning.exitCode, 2) << morning.output;
  EXPECT_NE(firstLine(morning.output).find("Process In started " + std::string()), std::string::npos) << morning.output;
  EXPECT_NE(firstLine(morning.output).find("was killed: it never ended"), std::string::npos) << morning.output;
  const auto again = at("0000", day(4) + " 06:30:00", "process-in --waiting");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  morning = check(4, "06:40:00");
  EXPECT_EQ(morning.exitCode, 0) << morning.output;
  EXPECT_EQ(firstLine(morning.output), "POLLING OK - 2 station(s) O.K.") << morning.output;

  // 0001 records a wrong key for the main store and rejects its package: the main store
  // learns it from 0001's next package, and names 0001 and the reason.
  const std::string otherKey = test::readFile(chain.path() / "0002.key");
  std::ofstream(chain.path() / "wrong.pem") << otherKey.substr(otherKey.find("-----BEGIN"));
  const auto wrong = at("0001", day(4) + " 12:00:00", "keys trust 0000 '" + (chain.path() / "wrong.pem").string() + "'");
  ASSERT_EQ(wrong.exitCode, 0) << wrong.output;
  night(4, {});
  morning = check(5, "06:00:00");
  EXPECT_EQ(morning.exitCode, 2) << morning.output;
  EXPECT_NE(firstLine(morning.output).find("POLLING CRITICAL - 2 station(s); error: 0001 (it rejected our M-" + day(4) + "-0001.#ZV"),
            std::string::npos)
      << morning.output;
  EXPECT_NE(morning.output.find("not with the key recorded for 0000"), std::string::npos) << morning.output;

  // The key mended: the next package is taken in there and acknowledged.
  ASSERT_EQ(at("0001", day(5) + " 12:00:00", "keys trust 0000 '" + (chain.path() / "0000.key").string() + "'").exitCode, 0);
  night(5, {});
  morning = check(6, "06:00:00");
  EXPECT_EQ(morning.exitCode, 0) << morning.output;
  EXPECT_EQ(firstLine(morning.output), "POLLING OK - 2 station(s) O.K.") << morning.output;
}

}  // namespace
}  // namespace polling
