// The chain history of a real installation read from its package folders and station
// logs: which day each package and each logged rejection falls on.
#include "app/chain_history.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logs/log_writer.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using app::DayEvent;

// put writes a small package file under home's DB/Polling/<folder>, creating the folders first
// because ofstream does not.
class ChainHistoryTest : public test::InstallationTest {
 protected:
  void put(const std::string& folder, const std::string& name) {
    const fs::path dir = home.path() / "DB/Polling" / folder;
    fs::create_directories(dir);
    std::ofstream(dir / name) << "package";
  }
};

// The clock is fixed at 15/06/2026 noon, so the grid's last day is the 15th.
TEST_F(ChainHistoryTest, PackagesCountOnTheirDayAndALoggedRejectionTellsItsReasonOnce) {
  const test::ClockGuard clock(test::localTime(2026, 6, 15, 12));
  // Top lines carry a full date; step lines carry only a time, so a step line takes the day of the
  // top line before it (14/06 here).
  const std::string top = std::string(logs::kTop) + "14/06/2026 22:00:00 [0001] - ";
  const std::string step = std::string(logs::kStep) + "22:00:05 [0001] - ";
  fs::create_directories(logs::logFolder());
  {
    std::ofstream log(logs::stationLogFile("0001"), std::ios::binary);
    // A step line before any dated line has no day to fall on.
    log << step << "early: reason   (Rejected) \r\n"
        << top << "Process In   (Start) \r\n"
        << step << "/x/In/0001/Files/R-2026-06-12-0001.#ZV: checksum of ZeroStk.gdb differs   (Rejected) \r\n"
        << step << "a part without a day: not a zip archive   (Rejected) \r\n";
  }
  // The same package as the day-12 log line: the test expects one event for it, carrying the
  // logged reason rather than the folder path.
  put("In/0001/Rejected", "R-2026-06-12-0001.#ZV");
  // The "~2" suffix still yields day 10. With no log line for it, its detail is the folder path.
  put("In/0001/Rejected", "R-2026-06-10-0001~2.#ZV");
  // No date in the name; the expected day-14 event comes from its logged rejection under the 14/06
  // top line.
  put("In/0001/Rejected", "a part without a day");
  put("Out/0001/Sent", "M-2026-06-13-0001.#ZV");
  put("In/0001/Updated", "R-2026-06-11-0001.#ZV");
  put("In/0001/Updated", "R-2026-05-01-0001.#ZV");  // before the grid

  const settings::Settings settings(settings::Settings::fileIn(home.path()));
  // The status is read from the files alone, then turned into the history with an empty third
  // argument.
  const app::ChainHistory history = app::chainHistory(app::exchangeStatusFromFiles(settings), settings, {});
  ASSERT_EQ(history.stations.size(), 1u);
  const auto& days = history.stations[0].days;
  // Maps a June day onto the grid, today being the last cell. Example: day 12 is index
  // kHistoryDays - 1 - 3.
  const auto cell = [&](unsigned day) -> const app::StationDay& {
    return days[app::kHistoryDays - 1 - (15 - day)];
  };
  struct Expected {
    unsigned day;
    DayEvent state;
    std::vector<std::string> details;
  };
  for (const Expected& e :
       {Expected{10, DayEvent::Rejected, {"In/0001/Rejected/R-2026-06-10-0001~2.#ZV"}},
        Expected{11, DayEvent::TakenIn, {"R-2026-06-11-0001.#ZV"}},
        Expected{12, DayEvent::Rejected, {"/x/In/0001/Files/R-2026-06-12-0001.#ZV: checksum of ZeroStk.gdb differs   (Rejected)"}},
        Expected{13, DayEvent::Sent, {"M-2026-06-13-0001.#ZV"}},
        Expected{14, DayEvent::Rejected, {"a part without a day: not a zip archive   (Rejected)"}},
        Expected{15, DayEvent::Nothing, {}}}) {
    std::vector<std::string> details;
    for (const app::ChainEvent& event : cell(e.day).events) details.push_back(event.detail);
    EXPECT_EQ(cell(e.day).state(), e.state) << e.day;
    EXPECT_EQ(details, e.details) << e.day;
  }
  size_t events = 0;
  for (const app::StationDay& day : days) events += day.events.size();
  // One event on each of days 10 to 14. The early step line, the May package and the second sight
  // of the day-12 package add none.
  EXPECT_EQ(events, 5u);
}

}  // namespace
}  // namespace polling
