#pragma once
// A fixture for the merges of Process In: a real installation (main store 0000, copied
// for every test) as the central side, and the four package databases of station 0000
// (copies of its templates) as the package side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db/statement.hpp"
#include "support/recording_view.hpp"
#include "process_in/merges.hpp"
#include "process_in/process_in_run.hpp"
#include "stations/station_data.hpp"
#include "support/installation.hpp"

namespace polling::process_in {

using Lines = std::vector<std::string>;

// A progress view that remembers every refresh as "message n / t percent".
class RecordingProgress final : public ProgressView {
 public:
  void open() override { ++opened; }
  void setMessage(const std::string& text) override { message = text; }
  void setCounter(const std::string& text) override { counter = text; }
  void setPercent(int value) override { percent = value; }
  void processEvents() override { refreshes.push_back(message + " " + counter + " " + std::to_string(percent)); }
  void close() override { ++closed; }

  std::string message, counter;
  int percent = -1;
  int opened = 0, closed = 0;
  Lines refreshes;
};

// A log's lines without their stamps and line ends: "#12 [0000] - text ".
inline Lines logLines(const std::filesystem::path& file) {
  static const std::regex stamp(R"(^(#\d+ +)(\d\d/\d\d/\d{4} )?\d\d:\d\d:\d\d )");
  Lines out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::regex_replace(line, stamp, "$1"));
  }
  return out;
}

// The rows of a query, each as its columns joined by "|" (NULL for a null).
inline Lines queryRows(db::Attachment& att, const std::string& sql) {
  db::Transaction tra(att);
  db::Statement stmt(tra, sql);
  db::Cursor c = stmt.open();
  Lines out;
  while (c.fetch()) {
    std::string line;
    for (unsigned i = 0; i < c.columnCount(); ++i) line += (i ? "|" : "") + c.value(i).value_or("NULL");
    out.push_back(line);
  }
  return out;
}

// A central database of an installation, by its connection string or as the embedded file
// DB/<alias>.gdb in its program directory `home`, opened as the alias's user.
inline std::string localDatabase(const test::TempDir& home, const std::string& alias) {
  return home.file("DB/" + alias + ".gdb");
}
inline void execOn(const std::string& connection, const std::string& alias,
                   std::initializer_list<std::string> statements) {
  db::Attachment att = db::Attachment::open(connection, stations::centralUser(alias));
  for (const std::string& sql : statements) att.executeImmediate(sql);
}
inline void execOn(const test::TempDir& home, const std::string& alias, std::initializer_list<std::string> statements) {
  execOn(localDatabase(home, alias), alias, statements);
}
inline Lines rowsOf(const std::string& connection, const std::string& alias, const std::string& sql) {
  db::Attachment att = db::Attachment::open(connection, stations::centralUser(alias));
  return queryRows(att, sql);
}
inline Lines rowsOf(const test::TempDir& home, const std::string& alias, const std::string& sql) {
  return rowsOf(localDatabase(home, alias), alias, sql);
}

// Runs the program in the installation `home`; a failing exit fails the test.
inline void runPollingOk(const test::TempDir& home, const std::string& args) {
  const auto result = test::runPolling(home.path(), args);
  ASSERT_EQ(result.exitCode, 0) << args << "\n" << result.output;
}

class MergeFixture : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    processDir = home.file("DB/Polling/In/0000/Process/");
    std::filesystem::create_directories(processDir);
    for (const char* name : {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"})
      std::filesystem::copy_file(home.file(std::string("DB/Polling/") + name), processDir + name);
    settings = std::make_unique<settings::Settings>(settings::Settings::fileIn(home.path().string()));
    const char* names[] = {"Sys", "App", "Stk", "His"};
    for (size_t i = 0; i < 4; ++i) {
      const auto& who = i == 3 ? stations::kSysdba : stations::kDizera;
      centralDbs[i] = db::Attachment::open(home.file(std::string("DB/Zorv") + names[i] + ".gdb"), who);
      packageDbs[i] = db::Attachment::open(processDir + "Zero" + names[i] + ".gdb", who);
      databases.central[i] = &centralDbs[i];
      databases.package[i] = &packageDbs[i];
    }
    // A remote store (0001) taking in what its main store (0000) sent.
    context.masterReceiving = true;
    context.transactionReceiving = false;
    context.station = "0000";
    context.storeRole = '2';
    context.ownStore = "0001";
    context.marker = "#";
    context.processDir = processDir;
  }
  void TearDown() override {
    for (auto& a : centralDbs) a = db::Attachment();
    for (auto& a : packageDbs) a = db::Attachment();
  }

  // A main store (0000) taking in what its remote store (0001) sent.
  void atMainStore() {
    context.masterReceiving = false;
    context.transactionReceiving = true;
    context.station = "0001";
    context.storeRole = '0';
    context.ownStore = "0000";
  }

  db::Attachment& centralDb(Db db) { return centralDbs[static_cast<size_t>(db)]; }
  db::Attachment& packageDb(Db db) { return packageDbs[static_cast<size_t>(db)]; }
  static void execute(db::Attachment& att, std::initializer_list<std::string> statements) {
    for (const std::string& sql : statements) att.executeImmediate(sql);
  }
  void central(Db db, std::initializer_list<std::string> statements) { execute(centralDb(db), statements); }
  void package(Db db, std::initializer_list<std::string> statements) { execute(packageDb(db), statements); }

  Lines centralRows(Db db, const std::string& sql) { return queryRows(centralDb(db), sql); }
  Lines packageRows(Db db, const std::string& sql) { return queryRows(packageDb(db), sql); }

  // Merges one job row as the run does: the routine it selects, then the commit.
  bool merge(const std::string& type, long long fileNo, const std::string& table, const std::string& mode,
             const std::string& file = "FILE", const std::string& desc = "Job Description") {
    context.job = JobRow{file, type, table, fileNo, desc, mode};
    MergeJob job(databases, *settings, context, view, progress);
    const bool merged = mergeJobRow(job);
    job.commit("test unit");
    return merged;
  }

  // What every run does first: the staging tables of the central databases upgraded.
  void upgradeStaging() { upgradeStagingTables(centralDb(Db::Stk), centralDb(Db::App)); }

  void clearLogs() { std::filesystem::remove_all(home.path() / "Log"); }
  Lines stationLog() { return logLines(home.path() / ("Log/Polling/Polling-" + context.station + ".Log")); }

  std::string processDir;
  std::unique_ptr<settings::Settings> settings;
  std::array<db::Attachment, 4> centralDbs, packageDbs;
  MergeDatabases databases{};
  MergeContext context;
  test::RecordingView view;
  RecordingProgress progress;
};

}  // namespace polling::process_in
