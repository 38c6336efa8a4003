// Start-up without windows: the store identity, the single-instance lock and the
// creation of what the main window holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>

#include "app/start_up.hpp"
#include "platform/store_identity.hpp"
#include "platform/instance_lock.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"

namespace polling::app {
namespace {

using test::RecordingPrompter;
using test::TempDir;

TEST(StoreIdentity, ReadingRules) {
  struct Case {
    const char* ini;  // the STORE section's lines
    bool mainStore;   // compared with "Y" exactly
    int maximumStations;
    bool informationCenter;
    StoreRole installation;
    const char* status;
  };
  const Case cases[] = {
      {"MAIN_STORE=Y\nINFORMATION_CENTER=0\nDEFAULT_STORE=0000\n", true, 0, false, StoreRole::Main,
       "Main Store : [ 0000 ]"},
      {"MAIN_STORE=y\nSTOCK_POST=N\nDEFAULT_STORE=0000\n", false, 0, false, StoreRole::Remote,
       "Remote Store : [ 0000 ]"},
      {"MAIN_STORE=N\nSTOCK_POST=N\nDEFAULT_STORE=0001\n", false, 1, false, StoreRole::Remote,
       "Remote Store : [ 0001 ]"},
      {"MAIN_STORE=N\nSTOCK_POST=Y\nDEFAULT_STORE=0001\n", false, 2, false, StoreRole::Remote,
       "Remote Store InvPost : [ 0001 ]"},
      {"MAIN_STORE=n\nSTOCK_POST=y\nDEFAULT_STORE=0001\n", false, 2, false, StoreRole::Remote,
       "Remote Store : [ 0001 ]"},
      {"MAIN_STORE=Y\nINFORMATION_CENTER=Y\nDEFAULT_STORE=0000\n", true, 0, false, StoreRole::Main,
       "Main Store : [ 0000 ]"},
      {"MAIN_STORE=Y\nINFORMATION_CENTER=1\nDEFAULT_STORE=0000\n", true, 0, true, StoreRole::InfoCenter,
       "Main Store InfoCtr : [ 0000 ]"},
      {"MAIN_STORE=Y\nINFORMATION_CENTER=-2\nDEFAULT_STORE=0000\n", true, 0, true,
       StoreRole::InfoCenter, "Main Store InfoCtr : [ 0000 ]"},
      {"", false, 0, false, StoreRole::Remote, "Remote Store : [  ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    TempDir dir;
    {
      std::ofstream out(dir.file("Register.ini"), std::ios::binary);
      out << "[SETUP]\nMAIN_STORE=Y\n[STORE]\n" << c.ini;
    }
    const StoreIdentity identity = readStoreIdentity(dir.path().string());
    EXPECT_EQ(identity.isMainStore(), c.mainStore);
    EXPECT_EQ(identity.maximumStations(), c.maximumStations);
    EXPECT_EQ(identity.informationCenter, c.informationCenter);
    EXPECT_EQ(identity.installation(), c.installation);
    EXPECT_EQ(roleStatusText(identity), c.status);
  }
  // No Register.ini at all: everything empty or false.
  TempDir empty;
  const StoreIdentity none = readStoreIdentity(empty.path().string());
  EXPECT_EQ(none.mainStore, "");
  EXPECT_EQ(none.defaultStore, "");
  EXPECT_FALSE(none.informationCenter);
}

TEST(InstanceLock, OneHolderPerProgramDirectory) {
  TempDir dir;
  auto first = InstanceLock::acquire(dir.path().string(), kInstanceName);
  ASSERT_TRUE(first);
  EXPECT_FALSE(InstanceLock::acquire(dir.path().string(), kInstanceName));
  TempDir other;
  EXPECT_TRUE(InstanceLock::acquire(other.path().string(), kInstanceName));
  first.reset();
  EXPECT_TRUE(InstanceLock::acquire(dir.path().string(), kInstanceName));
  EXPECT_THROW(InstanceLock::acquire(dir.file("missing"), kInstanceName), std::runtime_error);
}

class StartUpTest : public test::InstallationTest {};

// The message names the process that holds the lock, here this test program.
TEST_F(StartUpTest, SecondCopyIsRefusedWithItsMessageAndTheHolder) {
  RecordingPrompter prompter;
  auto lock = checkPreviousInstance(kInstanceName, prompter);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(checkPreviousInstance(kInstanceName, prompter));
  const std::string holder = "Process " + std::to_string(getpid()) + " holds the lock of this installation (" +
                             home.path().string() + "): ";
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_TRUE(prompter.errors[0].starts_with("Program Already Running !\n" + holder)) << prompter.errors[0];
  EXPECT_NE(prompter.errors[0].find("polling_tests"), std::string::npos) << prompter.errors[0];
  // Another process: a command that may change something gives up before it touches
  // anything (the commands that only look read the files instead: status_cli_test).
  const auto result = test::runPolling(home.path(), "stores");
  EXPECT_NE(result.exitCode, 0);
  // A message box's lines become one line on stderr.
  EXPECT_TRUE(result.output.starts_with("Program Already Running ! " + holder)) << result.output;
  EXPECT_TRUE(result.output.ends_with("Wait for it to end; a schedule that runs as a service stops with systemctl "
                                      "stop \"zorvan-polling-schedule@$(systemd-escape --path '" +
                                      home.path().string() + "').service\".\n"))
      << result.output;
  lock.reset();
  EXPECT_FALSE(InstanceLock::holder(home.path().string(), kInstanceName));
}

TEST(AlreadyRunning, TheMessageSaysWhoHoldsTheLockAndWhatToDo) {
  const std::string service = "zorvan-polling-schedule@srv-store0001.service";
  struct Case {
    const char* name;
    std::optional<LockHolder> holder;
    std::string message;
  };
  const std::string wait =
      "Wait for it to end; a schedule that runs as a service stops with systemctl stop "
      "\"zorvan-polling-schedule@$(systemd-escape --path '/srv/store0001').service\".";
  const Case cases[] = {
      {"the schedule's service", LockHolder{41, "/usr/lib/zorvan-polling/zorvan-polling --home /srv/store0001 schedule", service},
       "Program Already Running !\nProcess 41 holds the lock of this installation (/srv/store0001): "
       "/usr/lib/zorvan-polling/zorvan-polling --home /srv/store0001 schedule.\nIt is the schedule's service: stop it "
       "with systemctl stop '" + service + "' while this runs, and start it again after with systemctl start '" +
           service + "'."},
      {"a command started by cron", LockHolder{42, "zorvan-polling --home /srv/store0001 schedule --once", "cron.service"},
       "Program Already Running !\nProcess 42 holds the lock of this installation (/srv/store0001): zorvan-polling "
       "--home /srv/store0001 schedule --once.\n" + wait},
      {"a holder whose command line is hidden", LockHolder{43, "", ""},
       "Program Already Running !\nProcess 43 holds the lock of this installation (/srv/store0001).\n" + wait},
      {"a holder the kernel does not show", std::nullopt,
       "Program Already Running !\nAnother process holds the lock of this installation (/srv/store0001).\n" + wait},
  };
  for (const Case& c : cases) EXPECT_EQ(alreadyRunningMessage("/srv/store0001", c.holder), c.message) << c.name;
}

TEST(AlreadyRunning, TheServiceIsTheInnermostOfTheCgroupPath) {
  const struct {
    const char* cgroup;
    const char* service;
  } cases[] = {
      {"0::/system.slice/system-zorvan\\x2dpolling\\x2dschedule.slice/"
       "zorvan-polling-schedule@srv-store0001.service\n",
       "zorvan-polling-schedule@srv-store0001.service"},
      {"0::/system.slice/cron.service\n", "cron.service"},
      {"0::/user.slice/user-1000.slice/session-3.scope\n", ""},
      {"12:pids:/system.slice/vsftpd.service\n1:name=systemd:/system.slice/vsftpd.service\n0::/\n", "vsftpd.service"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(serviceOfCgroup(c.cgroup), c.service) << c.cgroup;
}

TEST_F(StartUpTest, DefaultStoreCheckedAndSettingsOpened) {
  {
    RecordingPrompter prompter;
    MainCore core(prompter);
    EXPECT_FALSE(core.terminateRequested());
    EXPECT_EQ(core.identity.defaultStore, "0000");
    EXPECT_EQ(core.programDir, home.path().string());
    EXPECT_EQ(core.settings.read(settings::kPollingPath), home.file("DB/Polling"));
    EXPECT_TRUE(prompter.errors.empty());
  }
  writeIni("Register.ini", "STORE", "DEFAULT_STORE", "0'9");
  RecordingPrompter prompter;
  MainCore core(prompter);
  EXPECT_TRUE(core.terminateRequested());
  EXPECT_EQ(prompter.errors,
            std::vector<std::string>{"Default Store Code Not Found !\nPlease define the default store code."});
  EXPECT_EQ(core.settings.path(), home.path() / "Polling.ini");  // the rest still ran
}

}  // namespace
}  // namespace polling::app
