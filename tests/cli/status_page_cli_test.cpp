// `status --html` and `status --metrics` at the main store of a chain of three real
// installations: the page as a browser renders it, the metrics as Prometheus checks them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/core.h>

#include "app/chain_history.hpp"
#include "platform/date_text.hpp"
#include "support/headless_chromium.hpp"
#include "support/promtool.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

// Takes today's local day as sys_days and subtracts the days. For example, 2 gives the date two
// days before today.
year_month_day daysAgo(int days) {
  return std::chrono::sys_days(localDay(std::chrono::system_clock::now())) - std::chrono::days(days);
}
// This gives the date form used in package names, such as R-<date>-0002.#ZV.
std::string isoDay(year_month_day d) { return packageDate(localMidnight(d)); }
// This gives the date form the --from, --to and --date options are given.
std::string shortDay(year_month_day d) { return shortDate(localMidnight(d)); }

class StatusPageCliTest : public ::testing::Test {
 protected:
  // The main store 0000 and its remote stores 0001 and 0002. Two days ago the main store
  // made a package for each and sent them; yesterday both remote stores made theirs and
  // the main store took them in: 0001's whole, 0002's damaged on the way and rejected.
  void SetUp() override {
    polling(main, "init --store 0000 --desc 'Head Office' --role main");
    for (const char* code : {"0001", "0002"}) {
      polling(main, fmt::format("stores add {} --desc Outlet", code));
      polling(main, fmt::format("station set {} --role 0 --price 0", code));
    }
    // Each remote store is set up as its own installation. Its only station is the main store,
    // 0000.
    for (const auto& [remote, code] : {std::pair{&remote1, "0001"}, std::pair{&remote2, "0002"}}) {
      polling(*remote, fmt::format("init --store {} --role remote", code));
      polling(*remote, "stores add 0000 --desc 'Head Office'");
      polling(*remote, "station set 0000");
    }
    const std::string sentDay = shortDay(daysAgo(2));
    // This makes 0000's packages for 0001 and 0002 in DB/Polling/Out/<code>/Files.
    polling(main, "process-out --from " + sentDay + " --to " + sentDay);
    for (const char* code : {"0001", "0002"}) {
      const fs::path out = main.path() / "DB/Polling/Out" / code;
      fs::create_directories(out / "Sent");
      // Every package is moved from Files into Sent. The page is expected to show this as a Sent
      // day two days ago.
      for (const auto& entry : fs::directory_iterator(out / "Files"))
        fs::rename(entry.path(), out / "Sent" / entry.path().filename());
    }
    const std::string madeDay = shortDay(daysAgo(1));
    for (const auto& [remote, code] : {std::pair{&remote1, "0001"}, std::pair{&remote2, "0002"}}) {
      // Each remote writes its package for 0000 into its own Out/0000/Files, named
      // R-<date>-<code>.#ZV.
      polling(*remote, "process-out --from " + madeDay + " --to " + madeDay);
      const std::string name = fmt::format("R-{}-{}.#ZV", isoDay(daysAgo(1)), code);
      const fs::path in = main.path() / "DB/Polling/In" / code / "Files";
      fs::create_directories(in);
      fs::copy_file(remote->path() / "DB/Polling/Out/0000/Files" / name, in / name);
      // Cutting 0002's copy to half its size damages it, so that the main store's process-in
      // rejects it.
      if (std::string(code) == "0002") fs::resize_file(in / name, fs::file_size(in / name) / 2);
    }
    // Exit code 1 is expected, because 0002's package is rejected.
    polling(main, "process-in --date " + madeDay, 1);
  }
  std::string polling(const test::TempDir& home, const std::string& args, int exitCode = 0) {
    const auto result = test::runPolling(home.path(), args);
    // EXPECT rather than ASSERT lets SetUp go on after a wrong exit code, while still failing the
    // test.
    EXPECT_EQ(result.exitCode, exitCode) << args << "\n" << result.output;
    return result.output;
  }

  // out holds the page and metrics files, apart from the three installations.
  test::TempDir main, remote1, remote2, out;
};

TEST_F(StatusPageCliTest, ThePageShowsEachStationsDaysAndPromtoolAcceptsTheMetrics) {
  const fs::path page = out.path() / "status.html", metrics = out.path() / "polling.prom";
  // A single run writes both files and must print nothing.
  EXPECT_EQ(polling(main, fmt::format("status --html '{}' --metrics '{}'", page.string(), metrics.string())), "");
  // Neither file may leave a .tmp file beside it once the run is done.
  EXPECT_FALSE(fs::exists(page.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(metrics.string() + ".tmp"));

  // The files have already been written and checked by this point, so only the rendering and
  // metrics checks are skipped.
  if (!test::chromiumInstalled()) GTEST_SKIP() << "chromium is not installed: run scripts/install-deps.sh";
  const test::HeadlessChromium chromium;
  const test::RenderedPage rendered = chromium.render(page);
  EXPECT_EQ(rendered.stationRows, 2);
  EXPECT_NE(rendered.dom.find("data-count=\"2\""), std::string::npos);
  // There is one history cell per station per day: 2 stations times kHistoryDays cells.
  EXPECT_EQ(rendered.cells.size(), 2u * app::kHistoryDays);
  struct Cell {
    const char* store;
    int daysAgo;
    app::DayEvent state;
  };
  // 0002 three days ago is before anything was made or sent, so that day shows Nothing.
  for (const Cell& c : {Cell{"0001", 2, app::DayEvent::Sent}, Cell{"0001", 1, app::DayEvent::TakenIn},
                        Cell{"0001", 0, app::DayEvent::Nothing}, Cell{"0002", 2, app::DayEvent::Sent},
                        Cell{"0002", 1, app::DayEvent::Rejected}, Cell{"0002", 3, app::DayEvent::Nothing}}) {
    // Cells are keyed as "<store> <date>", for example "0001 " followed by yesterday's package
    // date.
    const std::string key = std::string(c.store) + " " + isoDay(daysAgo(c.daysAgo));
    ASSERT_EQ(rendered.cells.count(key), 1u) << key;
    const app::DayEventLook& look = app::dayEventLook(c.state);
    EXPECT_EQ(rendered.cells.at(key).first, look.name) << key;
    // The background is compared with the RGB form of the colour that dayEventLook gives for the
    // state.
    EXPECT_EQ(rendered.cells.at(key).second, test::rgbOf(look.background)) << key;
  }
  // The rejected day tells which package and why.
  EXPECT_NE(rendered.dom.find(fmt::format("R-{}-0002.#ZV: ", isoDay(daysAgo(1)))), std::string::npos);
  chromium.screenshot(page, 1280, 800, "status-page.png");
  chromium.screenshot(page, 412, 915, "status-page-phone.png");

  if (!test::promtoolInstalled()) GTEST_SKIP() << "promtool is not installed: run scripts/install-deps.sh";
  const auto check = test::checkMetrics(metrics);
  EXPECT_EQ(check.exitCode, 0) << check.output << "\n" << test::readFile(metrics);
  // promtool must print nothing as well as exit with 0.
  EXPECT_EQ(check.output, "") << test::readFile(metrics);
  const std::string text = test::readFile(metrics);
  // Each sample ends with a newline, so the value has to end its line.
  for (const char* sample : {"polling_stations 2\n", "polling_station_verdict{store=\"0002\",verdict=\"error\"} 1\n",
                             "polling_station_history_cells{store=\"0001\",state=\"taken-in\"} 1\n",
                             "polling_station_history_cells{store=\"0002\",state=\"rejected\"} 1\n"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample << "\n" << text;
}

TEST(StatusPageCli, TheFilesGoWithNeitherJsonNorCheck) {
  const test::TempDir home;
  // The home is left empty. Exit 2 rather than the 3 that status --check gives without an
  // installation shows these option pairs are refused before any installation is looked at.
  for (const char* args : {"status --html x.html --json", "status --metrics x.prom --check"}) {
    const auto result = test::runPolling(home.path(), args);
    EXPECT_EQ(result.exitCode, 2) << args << "\n" << result.output;
  }
}

}  // namespace
}  // namespace polling
