// The jobs as the schedule runs them, on a real installation: the commands' checks
// before the runs, and a Process Out that packs.
#include <gtest/gtest.h>

#include "platform/run_view.hpp"
#include "process_out/process_out_run.hpp"
#include "scheduler/scheduled_jobs.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"

namespace polling::scheduler {
namespace {

namespace fs = std::filesystem;

// The kind, then ": " and the note when there is one: "done", "nothing: <why>", "failed: <why>".
std::string outcomeText(const JobOutcome& o) {
  // The kind is used as an index, so this holds only while the kinds are numbered 0, 1 and 2 in
  // the order done, nothing, failed.
  static constexpr const char* kKinds[] = {"done", "nothing", "failed"};
  return kKinds[static_cast<int>(o.kind)] + (o.note.empty() ? "" : ": " + o.note);
}

class ScheduledJobsTest : public test::InstallationTest {
 protected:
  // Runs one job as the store `identity`, counting the calls of the Process In run; its
  // outcome as outcomeText.
  std::string runJob(Job job, const app::StoreIdentity& identity) {
    // Builds fresh data and settings on each call, so ini changes made between runs are seen.
    // Process Out is the real run. Process In is a stub that counts its calls and reports one
    // package, so a count of 1 shows that the role check let the run start.
    stations::PollingData dm;
    settings::Settings settings(home.file("Polling.ini"));
    transfer::FtpContext ftp{dm, settings, identity, prompter};
    app::NullRunView view;
    const auto processOut = [&] {
      process_out::ProcessOut run(dm, settings, identity, view, prompter);
      return processOutOutcome(run.run() == process_out::ProcessOut::Result::Completed);
    };
    const auto processIn = [this] {
      ++processInRuns;
      return processInOutcome(true, 1);
    };
    JobServices services{ftp, processOut, processIn};
    return outcomeText(scheduledJobs(services)[static_cast<size_t>(job)]());
  }
  // Replaces every station with one row per flag, named "0001", "0002" and so on in order. The
  // four-digit names hold only for fewer than ten flags.
  void stations(std::initializer_list<const char*> actives) {
    exec("ZorvStk", {"DELETE FROM POL_STATION"});
    int n = 0;
    for (const char* active : actives)
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('000" + std::to_string(++n) + "', '" +
                       active + "')"});
  }

  test::RecordingPrompter prompter;
  int processInRuns = 0;
};

TEST_F(ScheduledJobsTest, TheRunsFollowTheCommandsStoreRoleChecks) {
  const app::StoreIdentity remote{"N", false, "N", "0000"};
  const app::StoreIdentity postingRemote{"n", false, "Y", "0000"};
  struct Case {
    const char* what;
    app::StoreIdentity identity;
    std::initializer_list<const char*> actives;
    Job job;
    std::string result;
    int processInRuns;
    const char* shown;
  };
  // From these cases, "T" and "I" both count as receiving and "O" does not. So {"T", "I"} is two
  // receiving stations for a posting remote store and nothing runs, while {"T", "O"} is one and
  // Process In runs. The main store runs with two receiving stations. The refusals show a message;
  // "nothing" shows none.
  const Case cases[] = {
      {"remote, two stations", remote, {"T", "F"}, Job::ProcessOut, "failed: refused", 0,
       "Process Out Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 1"},
      {"remote, two stations", remote, {"T", "F"}, Job::ProcessIn, "failed: refused", 0,
       "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 1"},
      {"posting remote, three stations", postingRemote, {"T", "I", "O"}, Job::ProcessIn, "failed: refused", 0,
       "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\nMaximum Store : 2"},
      {"posting remote, two receiving", postingRemote, {"T", "I"}, Job::ProcessIn,
       "nothing: a remote store takes in from one station only, and more are active for receiving", 0, nullptr},
      {"posting remote, one receiving", postingRemote, {"T", "O"}, Job::ProcessIn, "done: 1 package taken in", 1, nullptr},
      {"main store, two receiving", {"Y", false, "N", "0000"}, {"T", "I"}, Job::ProcessIn, "done: 1 package taken in", 1,
       nullptr},
  };
  // Each case resets the stations, the messages and the counter, so it sees only its own effects.
  // The trace names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stations(c.actives);
    prompter.errors.clear();
    processInRuns = 0;
    EXPECT_EQ(runJob(c.job, c.identity), c.result);
    EXPECT_EQ(processInRuns, c.processInRuns);
    EXPECT_EQ(prompter.errors, c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
  }
}

TEST(RunOutcome, SaysWhatTheRunDid) {
  EXPECT_EQ(outcomeText(processOutOutcome(true)), "done");
  EXPECT_EQ(outcomeText(processOutOutcome(false)), "failed: a package could not be packed: see the station log");
  EXPECT_EQ(outcomeText(processInOutcome(true, 0)), "nothing: no package to take in");
  EXPECT_EQ(outcomeText(processInOutcome(true, 2)), "done: 2 packages taken in");
  EXPECT_EQ(outcomeText(processInOutcome(false, 1)),
            "failed: a package was refused, could not be unpacked or waits for a row another program holds: see "
            "the station log");
}

TEST_F(ScheduledJobsTest, ProcessOutPacksAndTheFtpJobsDoNothingWithoutFtp) {
  addStores({"0001"});
  stations({"T"});
  const app::StoreIdentity main{"Y", false, "N", "0000"};
  // Packing for store 0001 puts a file whose name starts with "M-" in that store's outgoing Files
  // directory.
  EXPECT_EQ(runJob(Job::ProcessOut, main), "done");
  bool packed = false;
  for (const auto& entry : fs::directory_iterator(home.file("DB/Polling/Out/0001/Files")))
    packed = packed || entry.path().filename().string().starts_with("M-");
  EXPECT_TRUE(packed);
  // With a connection type other than FTP, both FTP jobs return "nothing" with the reason. They
  // create no FtpE.ini and show no message.
  writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "PCANY");
  // A job that did nothing says why.
  EXPECT_EQ(runJob(Job::FtpUpload, main), "nothing: the connection type is \"PCANY\", not FTP");
  EXPECT_EQ(runJob(Job::FtpDownload, main), "nothing: the connection type is \"PCANY\", not FTP");
  EXPECT_FALSE(fs::exists(home.file("FtpE.ini")));
  EXPECT_TRUE(prompter.errors.empty());
}

}  // namespace
}  // namespace polling::scheduler
