/*
 * Renders an exchange status and its day history as text in the Prometheus exposition format, with
 * every metric a gauge whose HELP and TYPE lines come first. The store-wide values come first,
 * then one verdict sample per station and verdict. Next come the per-station gauges of
 * stationGauges, where a station whose getter yields nothing is left out rather than written as
 * zero. Last comes the count of each station's history day cells per state. Store codes pass
 * through labelValue wherever they become a label.
 */
#include "app/status_metrics.hpp"

#include <fmt/core.h>

#include <chrono>
#include <functional>
#include <optional>

namespace polling::app {
namespace {

// A label value with backslash, double quote and line feed escaped.
std::string labelValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // These are the escapes the exposition format needs in label values, so a quote in a store
    // code cannot end the label early.
    if (c == '\\' || c == '"') out += '\\';
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

// Whole seconds since the clock's epoch, cut toward zero by duration_cast; no time gives no value,
// and then no sample.
std::optional<long long> seconds(const std::optional<TimePoint>& t) {
  if (!t) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
}

// One gauge of every station: its HELP and TYPE, then a sample of each station that has
// a value.
struct StationGauge {
  const char* name;
  const char* help;
  std::function<std::optional<long long>(const StationStatus&)> value;
};

const std::vector<StationGauge>& stationGauges() {
  // Built once on first use and shared by every later call; the order here is the order of the
  // metric families in the output.
  static const std::vector<StationGauge> gauges{
      {"polling_station_last_connect_timestamp_seconds", "The station's last connect.",
       [](const StationStatus& s) { return seconds(s.lastConnect); }},
      {"polling_station_last_process_out_timestamp_seconds", "The station's last Process Out.",
       [](const StationStatus& s) { return seconds(s.lastProcessOut); }},
      {"polling_station_last_process_in_timestamp_seconds", "The station's last Process In.",
       [](const StationStatus& s) { return seconds(s.lastProcessIn); }},
      {"polling_station_waiting_out_packages", "Packages for the station waiting in Out/<store>/Files.",
       [](const StationStatus& s) { return s.waitingOut; }},
      {"polling_station_waiting_in_packages", "Packages of the station waiting in In/<store>/Files.",
       [](const StationStatus& s) { return s.waitingIn; }},
      {"polling_station_rejected_packages", "Files put aside in In/<store>/Rejected.",
       [](const StationStatus& s) { return s.rejected; }},
      {"polling_station_rejected_unresolved_packages",
       "Files in In/<store>/Rejected that no later package of the station has followed up.",
       [](const StationStatus& s) { return s.rejectedUnresolved; }},
      {"polling_station_unsigned_taken_in_packages",
       "Packages of the station taken in without a signature of its recorded key.",
       [](const StationStatus& s) -> std::optional<long long> {
         // The value is copied into a long long so that every getter returns the same type; when
         // it is unknown, the station gets no sample at all rather than a zero.
         if (!s.unsignedTakenIn) return std::nullopt;
         return *s.unsignedTakenIn;
       }},
      {"polling_station_error_outstanding", "1 when the station log has an error no clean run has followed.",
       [](const StationStatus& s) { return s.errorOutstanding ? 1 : 0; }},
  };
  return gauges;
}

void header(std::string& out, const char* name, const char* help) {
  // HELP and TYPE name the same metric, so name is formatted twice.
  out += fmt::format("# HELP {} {}\n# TYPE {} gauge\n", name, help, name);
}

std::string number(long long value) { return fmt::format("{}", value); }

}  // namespace

std::string statusMetrics(const ExchangeStatus& status, const ChainHistory& history) {
  std::string out;
  header(out, "polling_status_timestamp_seconds", "When this status was taken.");
  out += "polling_status_timestamp_seconds " + number(*seconds(status.at)) + "\n";
  header(out, "polling_status_from_databases", "1 when read from the central databases, 0 from the logs and folders.");
  out += fmt::format("polling_status_from_databases {}\n", status.fromDatabases ? 1 : 0);
  header(out, "polling_late_after_seconds", "A station whose last run is older than this is late.");
  // Hours become seconds: a lateAfterHours of 24 gives 86400.
  out += fmt::format("polling_late_after_seconds {}\n", status.lateAfterHours * 3600);
  header(out, "polling_stations", "The stations of this store.");
  out += fmt::format("polling_stations {}\n", status.stations.size());

  header(out, "polling_station_verdict", "1 for the station's verdict: ok, late or error.");
  // Each station gets three samples; the one that matches its verdict is 1 and the others are 0.
  for (const StationStatus& s : status.stations)
    for (const Verdict v : {Verdict::Ok, Verdict::Late, Verdict::Error})
      out += fmt::format("polling_station_verdict{{store=\"{}\",verdict=\"{}\"}} {}\n", labelValue(s.store),
                         v == Verdict::Ok ? "ok" : v == Verdict::Late ? "late" : "error", s.verdict == v ? 1 : 0);
  for (const StationGauge& gauge : stationGauges()) {
    header(out, gauge.name, gauge.help);
    for (const StationStatus& s : status.stations)
      if (const auto value = gauge.value(s))
        out += fmt::format("{}{{store=\"{}\"}} {}\n", gauge.name, labelValue(s.store), number(*value));
  }

  header(out, "polling_station_history_cells",
         "Of the station's day cells of the last 30, how many show each state (the day's most telling event).");
  for (const StationHistory& station : history.stations) {
    // Every event in kDayEvents gets a sample for every station, zero counts included, so each
    // station shows the full set of states.
    for (const DayEvent event : kDayEvents) {
      size_t days = 0;
      for (const StationDay& day : station.days) days += day.state() == event ? 1 : 0;
      out += fmt::format("polling_station_history_cells{{store=\"{}\",state=\"{}\"}} {}\n", labelValue(station.store),
                         dayEventLook(event).name, days);
    }
  }
  return out;
}

}  // namespace polling::app
