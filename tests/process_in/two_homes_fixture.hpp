#pragma once
// A main store (0000, `home`) and its remote store (0001, `remote`), each an installation
// of its own, both knowing store 0001: for exchanges end to end through the commands.
#include <filesystem>

#include "platform/ini_file.hpp"
#include "process_in/merge_fixture.hpp"
#include "support/installation.hpp"

namespace polling::process_in {

class TwoHomes : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();  // the main store: `home`
    std::filesystem::copy(home.path(), remote.path(), std::filesystem::copy_options::recursive);
    IniFile(remote.file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", remote.file("DB/Polling"));
    IniFile(remote.file("Register.ini")).writeString("STORE", "MAIN_STORE", "N");
    IniFile(remote.file("Register.ini")).writeString("STORE", "DEFAULT_STORE", "0001");
    for (const test::TempDir* h : {&home, &remote})
      execOn(*h, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Outlet')"});
  }

  test::TempDir remote;
};

}  // namespace polling::process_in
