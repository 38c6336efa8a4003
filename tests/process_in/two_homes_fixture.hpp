#pragma once
// A main store (0000, `home`) and its remote store (0001, `remote`), each an installation
// of its own, both knowing store 0001: for exchanges end to end through the commands.
#include <filesystem>

#include "package/store_keys.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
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
    // A store of its own signs with a key of its own, as its init made it.
    std::filesystem::remove(remote.path() / "Keys/Store.key");
    setProgramDir(remote.path());
    package::makeOwnKeyIfMissing();
    setProgramDir(home.path());
    for (const test::TempDir* h : {&home, &remote})
      execOn(*h, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Outlet')"});
  }

  test::TempDir remote;
};

}  // namespace polling::process_in
