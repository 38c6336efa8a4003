/*
 * Builds the status page as one HTML string. statusPage writes the head with its inline style and
 * a summary line, then the legend, the day grid from the chain history, the exchange's warnings
 * and one details section per station. The style and the legend both walk kDayEvents through
 * dayEventLook, so each day state's class name, colours and letter come from one place, and a grid
 * cell only has to carry that class. Store codes, day details, field values and warnings pass
 * through escaped before they enter markup or an attribute.
 */
#include "app/status_page.hpp"

#include <fmt/core.h>

#include "app/station_list.hpp"
#include "stations/catalogue.hpp"

namespace polling::app {
namespace {

using std::chrono::year_month_day;

// The colour of each verdict, in the order of Verdict.
constexpr const char* kVerdictColours[] = {"#16a34a", "#d97706", "#dc2626"};

// Replaces the five characters that are special in HTML text and in double- or single-quoted
// attributes with entities, and copies every other byte unchanged; Tom's <b> becomes Tom&#39;s
// &lt;b&gt;. The reserve is only a first guess, since each replacement makes the output longer.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Both turn a calendar day into a local-midnight time point so that the usual date formatters can
// print it; isoDay gives the data-day attribute, shortDay the column titles and the period in the
// summary line.
std::string isoDay(year_month_day day) { return packageDate(localMidnight(day)); }
std::string shortDay(year_month_day day) { return shortDate(localMidnight(day)); }

// Fixed layout rules come first, then one rule per day event under its look's name, so an event
// added to kDayEvents with a look gets its colours on the page with no change here.
std::string style() {
  std::string css =
      "body{font-family:system-ui,sans-serif;font-size:16px;line-height:1.4;margin:0.75rem;color:#111827;"
      "-webkit-text-size-adjust:100%;text-size-adjust:100%}"
      "h1{font-size:1.4rem;margin:0 0 0.25rem}h2{font-size:1.15rem;margin:0 0 0.25rem}"
      // Scrolled to its right end from the start, so that a narrow screen shows the last days.
      ".scroll{overflow-x:auto;max-width:100%;border:1px solid #d1d5db;direction:rtl}"
      "table.grid{border-collapse:separate;border-spacing:2px;font-size:0.8rem;direction:ltr;margin-right:auto}"
      ".grid th{font-weight:normal;color:#4b5563;min-width:1.6rem}"
      ".grid th.store{position:sticky;left:0;background:#fff;box-shadow:3px 0 #fff;text-align:left;font-weight:bold;"
      "padding-right:0.4rem}"
      ".grid td{width:1.6rem;height:1.6rem;text-align:center;font-weight:bold;border-radius:3px}"
      ".legend{display:flex;flex-wrap:wrap;gap:0.5rem 1rem;padding:0;list-style:none}"
      ".legend span{display:inline-block;width:1.2rem;height:1.2rem;border-radius:3px;vertical-align:middle;"
      "text-align:center;font-size:0.8rem;font-weight:bold;margin-right:0.3rem}"
      ".station{border-top:1px solid #d1d5db;padding:0.5rem 0}"
      ".station dl{display:grid;grid-template-columns:max-content 1fr;gap:0.1rem 0.75rem;margin:0}"
      ".station dt{color:#4b5563}.station dd{margin:0;overflow-wrap:anywhere}"
      ".verdict{display:inline-block;padding:0 0.4rem;border-radius:3px;color:#fff}";
  for (const DayEvent event : kDayEvents) {
    const DayEventLook& look = dayEventLook(event);
    // Doubled braces are fmt's escape for a literal brace, so a look named ok with background B
    // and foreground F gives .ok{background:B;color:F}.
    css += fmt::format(".{}{{background:{};color:{}}}", look.name, look.background, look.foreground);
  }
  return css;
}

std::string legend() {
  std::string html = "<ul class=\"legend\">";
  for (const DayEvent event : kDayEvents) {
    const DayEventLook& look = dayEventLook(event);
    html += fmt::format("<li><span class=\"{}\">{}</span>{}</li>", look.name, look.letter, escaped(look.caption));
  }
  return html + "</ul>";
}

// The class is the look's name, which the stylesheet colours; the title, shown on hover, is the
// day's detail, escaped because it comes from the history.
std::string cell(const StationDay& day) {
  const DayEventLook& look = dayEventLook(day.state());
  return fmt::format("<td class=\"{}\" data-day=\"{}\" title=\"{}\">{}</td>", look.name, isoDay(day.day),
                     escaped(day.detail()), look.letter);
}

// Header cells count kHistoryDays days on from history.firstDay, but each row has one cell per
// entry of station.days, so the columns line up only when every station carries exactly those
// days. For example, a first day of 28 March over 7 days gives headers 28, 29, 30, 31, 1, 2, 3,
// because sys_days arithmetic crosses the month end.
std::string grid(const ChainHistory& history) {
  std::string html = "<div class=\"scroll\"><table class=\"grid\"><thead><tr><th class=\"store\">Store</th>";
  for (int i = 0; i < kHistoryDays; ++i) {
    const year_month_day day = std::chrono::sys_days(history.firstDay) + std::chrono::days(i);
    html += fmt::format("<th title=\"{}\">{}</th>", shortDay(day), static_cast<unsigned>(day.day()));
  }
  html += "</tr></thead><tbody>";
  for (const StationHistory& station : history.stations) {
    // The escaped code fills three places: the row's data-store, the link text, and the #s- anchor
    // that jumps to the details section, whose id details builds the same way.
    html += fmt::format("<tr data-store=\"{0}\"><th class=\"store\"><a href=\"#s-{0}\">{0}</a></th>",
                        escaped(station.store));
    for (const StationDay& day : station.days) html += cell(day);
    html += "</tr>";
  }
  return html + "</tbody></table></div>";
}

// Each field is a dt/dd pair, and an empty value shows as a dash, so facts that are absent (no
// role, nothing active, no unsigned count) are passed as empty strings and their row still
// appears.
std::string details(const StationStatus& s) {
  const auto field = [](const char* name, const std::string& value) {
    return fmt::format("<dt>{}</dt><dd>{}</dd>", name, value.empty() ? "-" : escaped(value));
  };
  const auto moment = [](const std::optional<TimePoint>& t) { return dateTimeText(t); };
  std::string html = fmt::format(
      "<section class=\"station\" id=\"s-{0}\" data-store=\"{0}\"><h2>{0} <span class=\"verdict\" "
      "style=\"background:{1}\">{2}</span></h2><dl>",
      escaped(s.store), kVerdictColours[static_cast<size_t>(s.verdict)], verdictText(s.verdict));
  html += field("Role", s.role ? stations::kRoleCaptions[static_cast<size_t>(*s.role)] : "");
  html += field("Active", s.active.empty() ? "" : activeText(s.active));
  html += field("Last connect", moment(s.lastConnect));
  html += field("Last Process Out", moment(s.lastProcessOut));
  html += field("Last Process In", moment(s.lastProcessIn));
  // Counts are never empty, so these rows always show numbers, even 0 / 0.
  html += field("Waiting out / in", fmt::format("{} / {}", s.waitingOut, s.waitingIn));
  html += field("Rejected (not followed up)", fmt::format("{} ({})", s.rejected, s.rejectedUnresolved));
  html += field("Taken in unsigned", s.unsignedTakenIn ? std::to_string(*s.unsignedTakenIn) : "");
  html += field("Last error", s.lastError);
  // Each warning gets its own row, so a station with three warnings shows three Warning rows.
  for (const std::string& warning : s.warnings) html += field("Warning", warning);
  return html + "</dl></section>";
}

}  // namespace

// The overall verdict appears in both the title and the heading. Argument 3, the station count,
// fills both the data-count attribute and the visible text. The note about logs and folders is
// added only when fromDatabases is false.
std::string statusPage(const ExchangeStatus& status, const ChainHistory& history) {
  const Verdict overall = status.overall();
  std::string html = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Polling status: {0}</title><style>{1}</style></head><body>"
      "<h1>Polling status <span class=\"verdict\" id=\"overall\" style=\"background:{2}\">{0}</span></h1>"
      "<p><span id=\"station-count\" data-count=\"{3}\">{3} station(s)</span>, {4} to {5}; as of {6}{7}; "
      "late after {8} hours</p>",
      verdictText(overall), style(), kVerdictColours[static_cast<size_t>(overall)], status.stations.size(),
      shortDay(history.firstDay), shortDay(history.lastDay), dateTimeText(status.at),
      status.fromDatabases ? "" : " (from the logs and folders: the databases were in use)", status.lateAfterHours);
  // Legend and grid come before the general warnings and the station sections, so the grid's links
  // jump down the page to the sections.
  html += legend() + grid(history);
  for (const std::string& warning : status.warnings) html += "<p>Warning: " + escaped(warning) + "</p>";
  for (const StationStatus& s : status.stations) html += details(s);
  return html + "</body></html>\n";
}

}  // namespace polling::app
