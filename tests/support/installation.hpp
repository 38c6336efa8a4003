#pragma once
// A fixture with a real installation made by `init` (main store 0000, described "Head
// Office"): made once for the test program, copied into a fresh program directory for
// every test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/init_store.hpp"
#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "db/transaction.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling::test {

class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy(pristine().path(), home.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The copied Polling.ini names the pristine polling root: point it at this copy.
    writeIni("Polling.ini", "GENERAL", "POLLING_PATH", home.file("DB/Polling"));
    setProgramDir(home.path());
  }
  // A fresh copy of the installation, for one case of a table: the fixture's TearDown and
  // SetUp around it.
  void fresh() {
    namespace fs = std::filesystem;
    TearDown();
    for (const auto& entry : fs::directory_iterator(home.path())) fs::remove_all(entry.path());
    SetUp();
  }

  void writeIni(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value) {
    IniFile(home.file(file)).writeString(section, key, value);
  }
  // Register.ini's STORE section.
  void setIdentity(const std::string& mainStore, const std::string& informationCenter,
                   const std::string& stockPost) {
    writeIni("Register.ini", "STORE", "MAIN_STORE", mainStore);
    writeIni("Register.ini", "STORE", "INFORMATION_CENTER", informationCenter);
    writeIni("Register.ini", "STORE", "STOCK_POST", stockPost);
  }
  // Runs statements on one of the central databases ("ZorvSys" ... "ZorvHis").
  void exec(const std::string& alias, std::initializer_list<std::string> statements) {
    db::Attachment att = db::Attachment::open(home.file("DB/" + alias + ".gdb"), stations::kDizera);
    for (const std::string& sql : statements) att.executeImmediate(sql);
  }
  // The first column of a query's first row on a central database.
  db::Value scalar(const std::string& alias, const std::string& sql) {
    db::Attachment att = db::Attachment::open(home.file("DB/" + alias + ".gdb"), stations::kDizera);
    db::Transaction tra(att);
    return tra.scalar(sql);
  }
  // A key of Polling.ini, "<absent>" when it is not there.
  std::string setting(const char* section, const char* key) {
    return IniFile(home.file("Polling.ini")).readString(section, key, "<absent>");
  }
  // Polling.ini as it stands on disk.
  std::string settingsFile() { return readFile(home.file("Polling.ini")); }
  // MAS_STORE rows for the codes, described "Store <code>".
  void addStores(std::initializer_list<std::string> codes) {
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvSys.gdb"), stations::kDizera);
    for (const std::string& code : codes)
      att.executeImmediate("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES (" + db::quote(code) + ", " +
                           db::quote("Store " + code) + ")");
  }

  TempDir home;

 private:
  static const TempDir& pristine() {
    static const TempDir dir;
    static const bool made = [] {
      setProgramDir(dir.path());
      app::initInstallation({.store = "0000", .desc = "Head Office", .pollingPath = ""});
      return true;
    }();
    (void)made;
    return dir;
  }
};

}  // namespace polling::test
