// The chain history's grid and what the page and the metrics make of it, for a generated
// chain of 500 stations: as headless Chromium renders the page, as promtool checks the
// metrics.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/core.h>

#include "app/chain_history.hpp"
#include "app/status_metrics.hpp"
#include "app/status_page.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "support/headless_chromium.hpp"
#include "support/promtool.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

using app::ChainEvent;
using app::DayEvent;
using std::chrono::year_month_day;

const year_month_day kLastDay{std::chrono::year{2026}, std::chrono::June, std::chrono::day{15}};
year_month_day before(int days) { return std::chrono::sys_days(kLastDay) - std::chrono::days(days); }
std::string isoDay(year_month_day d) { return packageDate(localMidnight(d)); }

TEST(ChainHistory, EachCellShowsItsMostTellingEventOnceAndTheGridOnlyItsDays) {
  const std::vector<ChainEvent> events{
      {"0001", before(0), DayEvent::Sent, "M-2026-06-15-0001.#ZV"},
      {"0001", before(0), DayEvent::TakenIn, "R-2026-06-15-0001.#ZV"},
      {"0001", before(0), DayEvent::TakenIn, "R-2026-06-15-0001.#ZV"},  // in Updated/ and in the record
      {"0001", before(1), DayEvent::Rejected, "In/0001/Rejected/R-2026-06-14-0001.#ZV"},
      {"0001", before(1), DayEvent::Acknowledged, "M-2026-06-14-0001.#ZV"},
      {"0002", before(29), DayEvent::Acknowledged, "M-2026-05-17-0002.#ZV"},
      {"0002", before(30), DayEvent::Rejected, "a day before the grid"},
      {"0002", std::chrono::sys_days(kLastDay) + std::chrono::days(1), DayEvent::Rejected, "a day after it"},
      {"0009", before(0), DayEvent::Rejected, "no station of the grid"},
  };
  const app::ChainHistory history = app::arrangeHistory({"0002", "0001"}, events, kLastDay);
  ASSERT_EQ(history.stations.size(), 2u);
  EXPECT_EQ(history.stations[0].store, "0002");
  EXPECT_EQ(history.firstDay, before(29));
  struct Expected {
    size_t station;
    int daysBefore;
    DayEvent state;
    size_t events;
  };
  for (const Expected& e : {Expected{1, 0, DayEvent::TakenIn, 2}, Expected{1, 1, DayEvent::Rejected, 2},
                            Expected{1, 2, DayEvent::Nothing, 0}, Expected{0, 29, DayEvent::Acknowledged, 1},
                            Expected{0, 0, DayEvent::Nothing, 0}}) {
    const app::StationDay& day = history.stations[e.station].days[app::kHistoryDays - 1 - e.daysBefore];
    EXPECT_EQ(day.day, before(e.daysBefore));
    EXPECT_EQ(day.state(), e.state) << history.stations[e.station].store << " " << isoDay(day.day);
    EXPECT_EQ(day.events.size(), e.events) << history.stations[e.station].store << " " << isoDay(day.day);
  }
  EXPECT_EQ(history.stations[1].days.back().detail(),
            "15/06/2026\nSent: M-2026-06-15-0001.#ZV\nTaken in: R-2026-06-15-0001.#ZV");
}

// 500 stations; station i has on day d (days before the last) the event (i + d) % 5.
struct GeneratedChain {
  app::ExchangeStatus status;
  app::ChainHistory history;
};
GeneratedChain generatedChain(int stations) {
  GeneratedChain chain;
  chain.status.at = localMidnight(kLastDay) + std::chrono::hours(8);
  chain.status.lateAfterHours = 26;
  std::vector<std::string> stores;
  std::vector<ChainEvent> events;
  for (int i = 1; i <= stations; ++i) {
    app::StationStatus s;
    s.store = fmt::format("{:04}", i);
    s.role = i % 4;
    s.active = "T";
    s.lastProcessOut = chain.status.at - std::chrono::hours(i % 48);
    s.verdict = static_cast<app::Verdict>(i % 3);
    if (s.verdict == app::Verdict::Error) s.lastError = "Cannot open <ZeroStk.gdb> & \"retry\" 'later'";
    stores.push_back(s.store);
    chain.status.stations.push_back(std::move(s));
    for (int d = 0; d < app::kHistoryDays; ++d)
      events.push_back({stores.back(), before(d), static_cast<DayEvent>((i + d) % 5), "package"});
  }
  std::erase_if(events, [](const ChainEvent& e) { return e.event == DayEvent::Nothing; });
  chain.history = app::arrangeHistory(stores, events, kLastDay);
  return chain;
}

TEST(StatusPage, EscapesEveryTextOfTheData) {
  GeneratedChain chain = generatedChain(2);
  chain.status.stations[0].store = "<b>";
  chain.status.stations[0].warnings.push_back("sales </dd><script>alert(1)</script>");
  chain.status.warnings.push_back("a & b");
  const std::string page = app::statusPage(chain.status, chain.history);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  for (const char* text : {"&lt;b&gt;", "sales &lt;/dd&gt;&lt;script&gt;alert(1)&lt;/script&gt;", "a &amp; b",
                           "Cannot open &lt;ZeroStk.gdb&gt; &amp; &quot;retry&quot; &#39;later&#39;"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(StatusPage, FiveHundredStationsRenderInChromiumAndTheirMetricsPassPromtool) {
  const GeneratedChain chain = generatedChain(500);
  const test::TempDir dir;
  const auto page = dir.path() / "status.html", metrics = dir.path() / "polling.prom";
  writeFileAtomically(page, app::statusPage(chain.status, chain.history), 0644);
  writeFileAtomically(metrics, app::statusMetrics(chain.status, chain.history), 0644);

  if (!test::chromiumInstalled()) GTEST_SKIP() << "chromium is not installed: run scripts/install-deps.sh";
  const test::HeadlessChromium chromium;
  const test::RenderedPage rendered = chromium.render(page);
  std::printf("500 stations: page %ju bytes; chromium ran %.2f s, rendered in %s ms from navigation start\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(page)), rendered.seconds,
              rendered.renderedMs.c_str());
  EXPECT_EQ(rendered.stationRows, 500);
  EXPECT_NE(rendered.dom.find("data-count=\"500\""), std::string::npos);
  EXPECT_EQ(rendered.cells.size(), 500u * app::kHistoryDays);
  for (const auto& [station, daysBefore] : {std::pair{1, 0}, std::pair{2, 3}, std::pair{250, 7}, std::pair{500, 29},
                                            std::pair{499, 1}}) {
    const std::string key = fmt::format("{:04} {}", station, isoDay(before(daysBefore)));
    ASSERT_EQ(rendered.cells.count(key), 1u) << key;
    const app::DayEventLook& look = app::dayEventLook(static_cast<DayEvent>((station + daysBefore) % 5));
    EXPECT_EQ(rendered.cells.at(key).first, look.name) << key;
    EXPECT_EQ(rendered.cells.at(key).second, test::rgbOf(look.background)) << key;
  }

  if (!test::promtoolInstalled()) GTEST_SKIP() << "promtool is not installed: run scripts/install-deps.sh";
  const auto check = test::checkMetrics(metrics);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "");
}

}  // namespace
}  // namespace polling
