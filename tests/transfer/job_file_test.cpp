// The FTP engine reads its job file FtpE.ini before it connects anywhere: a job file it
// cannot use ends the run at once with the reason, whatever it holds.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/program_dir.hpp"
#include "support/temp_dir.hpp"
#include "transfer/ftp_engine.hpp"

namespace polling::transfer {
namespace {

TEST(FtpEngineJobFile, AJobFileTheEngineCannotUseEndsTheRunWithItsReason) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"a count that is no number", "[LOCATION]\nNO_LOCATION=x\n", "NO_LOCATION 'x' is not a number"},
      // Once a run that did not end: two thousand million empty locations.
      {"a count far beyond the stations listed", "[LOCATION]\nNO_LOCATION=2000000000\n1=0001\n",
       "NO_LOCATION '2000000000' counts more stations than section LOCATION lists"},
      {"one station more than listed", "[LOCATION]\nNO_LOCATION=2\n1=0001\n",
       "NO_LOCATION '2' counts more stations than section LOCATION lists"},
      {"an unknown TLS choice", "[SYSTEM]\nUSE_TLS=3\n[LOCATION]\nNO_LOCATION=0\n", "USE_TLS '3' is not 0"},
  };
  const std::string engine = (std::filesystem::path(POLLING_EXE).parent_path() / "libFtpE.so").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir home;
    std::ofstream(home.file("FtpE.ini")) << c.text;
    setProgramDir(home.path());
    const EngineRun run = runFtpEngine(engine);
    ASSERT_EQ(run.failures.size(), 1u);
    EXPECT_EQ(run.failures.front().store, "");
    EXPECT_EQ(run.failures.front().text.rfind(c.reason, 0), 0u) << run.failures.front().text;
    EXPECT_TRUE(run.files.empty());
  }
}

}  // namespace
}  // namespace polling::transfer
