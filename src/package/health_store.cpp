/*
 * Stores station health records in the central stock database and reads them back for status.
 * recordHealth runs inside the caller's take-in transaction and replaces the station's single
 * POL_STATION_HEALTH row. It also upserts one row per acknowledgement and one per rejection the
 * record carries. packagesTakenInFrom lists recent take-ins for the acknowledgements sent back to
 * a station. acknowledgementsSince and stationHealth each open their own read-only transaction and
 * commit it before returning. Times cross the database as text through dbTimestamp and
 * parseDbTimestamp.
 */
#include "package/health_store.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "db/statement.hpp"
#include "platform/text.hpp"

namespace polling::package {
namespace {

// Ten years, in seconds: within P_CLOCK_OFFSET's INTEGER.
constexpr long long kMostClockOffset = 10LL * 366 * 24 * 3600;

// An absent time is bound as SQL NULL.
db::Value stamp(const std::optional<TimePoint>& t) { return t ? db::Value(dbTimestamp(*t)) : std::nullopt; }

// A NULL column and a text that parseDbTimestamp rejects both read as no time.
std::optional<TimePoint> timeOf(const db::Value& v) { return v ? parseDbTimestamp(*v) : std::nullopt; }

// The run kinds of a record, by the column pair that keeps the last of each.
struct RunColumns {
  // For the two process kinds both entries are the same, so one kind matches; for transfers an
  // upload or a download matches.
  std::array<const char*, 2> kinds;  // a transfer is either direction, the later one counts
  const char* at;
  const char* outcome;
};
// The order here fixes the order of the pushed values, which must follow the P_OUT, P_IN,
// P_TRANSFER columns of the INSERT and the indices 4 to 9 that stationHealth reads.
constexpr RunColumns kRunColumns[] = {
    {{"Process Out", "Process Out"}, "P_OUT_AT", "P_OUT_OUTCOME"},
    {{"Process In", "Process In"}, "P_IN_AT", "P_IN_OUTCOME"},
    {{"FTP Upload", "FTP Download"}, "P_TRANSFER_AT", "P_TRANSFER_OUTCOME"},
};

// Outcome "Error" with detail "disk full" gives "Error: disk full"; an empty detail leaves the
// outcome alone. The result is cut to its first 250 characters.
std::string outcomeText(const HealthRun& run) {
  const std::string text = run.detail.empty() ? run.outcome : run.outcome + ": " + run.detail;
  return text.substr(0, 250);
}

}  // namespace

// FIRST limits the query to the kMostHealthAcks newest rows, and rows without a package id are
// excluded. A row whose time does not parse is dropped after that limit, so fewer acks may come
// back.
std::vector<HealthAck> packagesTakenInFrom(db::Transaction& stock, const std::string& station, TimePoint since) {
  db::Statement query(stock,
                      "SELECT FIRST " + std::to_string(kMostHealthAcks) +
                          " P_TAKEN_IN, P_PACKAGE_ID, P_PACKAGE FROM POL_PACKAGE_IN WHERE P_STORE = ? AND "
                          "P_PACKAGE_ID IS NOT NULL AND P_TAKEN_IN >= ? ORDER BY P_TAKEN_IN DESC");
  db::Cursor c = query.open({station, dbTimestamp(since)});
  std::vector<HealthAck> acks;
  while (c.fetch()) {
    const std::optional<TimePoint> at = timeOf(c.value(0));
    // A NULL id or package name becomes an empty string.
    if (at) acks.push_back({*at, c.value(1).value_or(""), c.value(2).value_or("")});
  }
  return acks;
}

void recordHealth(db::Transaction& stock, const std::string& station, const HealthRecord& r, TimePoint arrived) {
  // This one arrival stamp is stored as P_RECEIVED on every row written below.
  const std::string now = dbTimestamp(arrived);
  // The columns' ranges hold any sound value; a hostile one is cut to them rather than
  // fail the take-in.
  const long long offset = std::clamp<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(r.clock - arrived).count(), -kMostClockOffset, kMostClockOffset);
  // The free space is capped at the largest signed 64-bit value. A record that reports no free
  // space is written as NULL further down, not as zero.
  const std::uint64_t freeBytes = std::min<std::uint64_t>(r.freeBytes.value_or(0), std::numeric_limits<std::int64_t>::max());
  // A station clock 90 seconds ahead of the arrival time gives offset 90. Anything beyond ten
  // years either way is clamped to kMostClockOffset.
  std::vector<db::Value> row = {station, r.version, dbTimestamp(r.clock), std::to_string(offset),
                                r.freeBytes ? db::Value(std::to_string(freeBytes)) : std::nullopt};
  for (const RunColumns& columns : kRunColumns) {
    const HealthRun* last = nullptr;
    // The loop picks the run of this column pair with the latest time. Because the comparison is
    // strict, a tie keeps the run listed first.
    for (const HealthRun& run : r.runs)
      if ((run.kind == columns.kinds[0] || run.kind == columns.kinds[1]) && (!last || run.at > last->at)) last = &run;
    // When the record has no run of the pair, both columns are written as NULL, so the update
    // clears what the previous record stored there.
    row.push_back(last ? stamp(last->at) : std::nullopt);
    row.push_back(last ? db::Value(outcomeText(*last)) : std::nullopt);
  }
  row.push_back(now);
  // MATCHING (P_STORE) keeps one health row per station, and each record overwrites every column
  // of it.
  stock.execute(
      "UPDATE OR INSERT INTO POL_STATION_HEALTH (P_STORE, P_VERSION, P_CLOCK, P_CLOCK_OFFSET, P_FREE_BYTES, "
      "P_OUT_AT, P_OUT_OUTCOME, P_IN_AT, P_IN_OUTCOME, P_TRANSFER_AT, P_TRANSFER_OUTCOME, P_RECEIVED) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (P_STORE)",
      row);
  // Acks are keyed on station and package id, so acknowledging a package again only updates its
  // times.
  for (const HealthAck& ack : r.acks)
    stock.execute(
        "UPDATE OR INSERT INTO POL_PACKAGE_ACK (P_STORE, P_PACKAGE_ID, P_PACKAGE, P_ACKED, P_RECEIVED) "
        "VALUES (?, ?, ?, ?, ?) MATCHING (P_STORE, P_PACKAGE_ID)",
        {station, ack.packageId, ack.package, dbTimestamp(ack.at), now});
  // Rejections are keyed on station, package and rejection time, so repeats of one rejection
  // collapse. Distinct times each add a row.
  for (const HealthRejection& rejection : r.rejections)
    stock.execute(
        "UPDATE OR INSERT INTO POL_STATION_REJECT (P_STORE, P_PACKAGE, P_REJECTED, P_REASON, P_RECEIVED) "
        "VALUES (?, ?, ?, ?, ?) MATCHING (P_STORE, P_PACKAGE, P_REJECTED)",
        {station, rejection.package, dbTimestamp(rejection.at), rejection.reason.substr(0, 250), now});
}

std::vector<Acknowledgement> acknowledgementsSince(db::Attachment& stock, TimePoint since) {
  db::Transaction tra = db::Transaction::readOnly(stock);
  std::vector<Acknowledgement> found;
  {
    // There is no store filter and no row limit: every station's acknowledgement on or after
    // `since` is returned.
    db::Statement stmt(tra, "SELECT P_STORE, P_PACKAGE, P_ACKED FROM POL_PACKAGE_ACK WHERE P_ACKED >= ?");
    db::Cursor c = stmt.open({dbTimestamp(since)});
    while (c.fetch())
      if (const std::optional<TimePoint> at = timeOf(c.value(2)))
        found.push_back({trim(c.value(0).value_or("")), c.value(1).value_or(""), *at});
  }
  // The inner block has already destroyed the cursor and statement by the time the transaction
  // commits.
  tra.commit();
  return found;
}

StationHealth stationHealth(db::Attachment& stock, const std::string& station) {
  StationHealth h;
  db::Transaction tra = db::Transaction::readOnly(stock);
  // The first row of a query on the station's rows; none when it has none.
  const auto first = [&](const std::string& sql) -> std::optional<std::vector<db::Value>> {
    // A fresh statement is prepared for each query, and each one takes the station as its only
    // parameter.
    db::Statement q(tra, sql);
    db::Cursor c = q.open({station});
    if (!c.fetch()) return std::nullopt;
    return c.row();
  };
  // With no package ever taken in, lastTakenIn stays empty and the name stays "".
  if (const auto r = first("SELECT FIRST 1 P_TAKEN_IN, P_PACKAGE FROM POL_PACKAGE_IN WHERE P_STORE = ? "
                           "ORDER BY P_TAKEN_IN DESC")) {
    h.lastTakenIn = timeOf((*r)[0]);
    h.lastTakenInName = (*r)[1].value_or("");
  }
  if (const auto r = first("SELECT P_VERSION, P_CLOCK, P_CLOCK_OFFSET, P_FREE_BYTES, P_OUT_AT, P_OUT_OUTCOME, P_IN_AT, "
                           "P_IN_OUTCOME, P_TRANSFER_AT, P_TRANSFER_OUTCOME, P_RECEIVED FROM POL_STATION_HEALTH "
                           "WHERE P_STORE = ?")) {
    // `reported` marks that a health row exists, even when its columns are NULL.
    h.reported = true;
    h.version = (*r)[0].value_or("");
    h.clock = timeOf((*r)[1]);
    // The offset and free bytes come back as text and are converted with stoll and stoull.
    if ((*r)[2]) h.clockOffsetSeconds = std::stoll(*(*r)[2]);
    if ((*r)[3]) h.freeBytes = std::stoull(*(*r)[3]);
    StationRunHealth* const runs[] = {&h.processOut, &h.processIn, &h.transfer};
    // For i = 0 this reads columns 4 and 5 into processOut, for i = 1 columns 6 and 7 into
    // processIn, and for i = 2 columns 8 and 9 into transfer.
    for (size_t i = 0; i < 3; ++i) *runs[i] = {timeOf((*r)[4 + 2 * i]), (*r)[5 + 2 * i].value_or("")};
    h.received = timeOf((*r)[10]);
  }
  if (const auto r = first("SELECT FIRST 1 P_ACKED, P_PACKAGE FROM POL_PACKAGE_ACK WHERE P_STORE = ? "
                           "ORDER BY P_ACKED DESC")) {
    h.lastAck = timeOf((*r)[0]);
    h.lastAckName = (*r)[1].value_or("");
  }
  if (const auto r = first("SELECT FIRST 1 P_REJECTED, P_PACKAGE, P_REASON FROM POL_STATION_REJECT WHERE P_STORE = ? "
                           "ORDER BY P_REJECTED DESC")) {
    h.lastRejection = timeOf((*r)[0]);
    h.lastRejectedName = (*r)[1].value_or("");
    h.lastRejectionReason = (*r)[2].value_or("");
  }
  // The transaction only reads, and it is committed once all four queries are done.
  tra.commit();
  return h;
}

}  // namespace polling::package
