#pragma once
// What happened between this store and each of its stations over the last days: a grid of
// stations and days, each cell the events of that day. A package counts on the day in
// its name (the day it was made for), so that a package of Monday taken in on Tuesday
// morning fills Monday's cell.
#include <chrono>
#include <string>
#include <vector>

#include "app/exchange_status.hpp"
#include "settings/settings.hpp"

namespace polling::stations {
class PollingData;
}

namespace polling::app {

inline constexpr int kHistoryDays = 30;

// What a day of a station holds, least telling first: a cell shows its most telling event.
enum class DayEvent { Nothing, Sent, TakenIn, Acknowledged, Rejected };
inline constexpr DayEvent kDayEvents[] = {DayEvent::Nothing, DayEvent::Sent, DayEvent::TakenIn,
                                          DayEvent::Acknowledged, DayEvent::Rejected};
// How every view shows an event: its name for pages and labels ("nothing", "sent",
// "taken-in", "acknowledged", "rejected"), a word for a tooltip's line, what it means for
// a legend, its colours ("#rrggbb") and a letter that tells it without colours.
struct DayEventLook {
  const char* name;
  const char* label;
  const char* caption;
  const char* background;
  const char* foreground;
  const char* letter;
};
const DayEventLook& dayEventLook(DayEvent event);

struct ChainEvent {
  std::string station;
  std::chrono::year_month_day day;
  DayEvent event = DayEvent::Nothing;
  std::string detail;  // the package, and for a rejection its reason
};

struct StationDay {
  std::chrono::year_month_day day;
  std::vector<ChainEvent> events;
  // The most telling of the events; Nothing without any.
  DayEvent state() const;
  // "DD/MM/YYYY", then a line per event: its label and detail ("Nothing" without any).
  std::string detail() const;
};

struct StationHistory {
  std::string store;
  std::vector<StationDay> days;  // kHistoryDays of them, oldest first
};

struct ChainHistory {
  std::chrono::year_month_day firstDay;
  std::chrono::year_month_day lastDay;
  std::vector<StationHistory> stations;
};

// The grid of `stores` (in this order) over the kHistoryDays up to `lastDay`, with the
// events that fall in it; the same event told twice (a package in a folder and in the
// record) counts once.
ChainHistory arrangeHistory(const std::vector<std::string>& stores, const std::vector<ChainEvent>& events,
                            std::chrono::year_month_day lastDay);

// The first day of the grid that ends on `lastDay`.
std::chrono::year_month_day historyStart(std::chrono::year_month_day lastDay);

// What the central databases record from `from` on: every package taken in, by station.
// Acknowledgements and the rejections stations report belong here once packages carry
// them. Throws DbError.
std::vector<ChainEvent> recordedEvents(stations::PollingData& dm, std::chrono::year_month_day from);

// The grid of the stations of `status` up to its day: what the package folders and
// station logs tell (packages sent from Out/<store>/Sent, taken in to In/<store>/Updated,
// put aside in In/<store>/Rejected, and the logs' "(Rejected)" lines with their reason),
// and `recorded`.
ChainHistory chainHistory(const ExchangeStatus& status, const settings::Settings& settings,
                          const std::vector<ChainEvent>& recorded);

}  // namespace polling::app
