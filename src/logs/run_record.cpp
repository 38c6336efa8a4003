/*
 * Keeps Runs.txt, a tab-separated record of run starts, ends and recent rejections. Every change
 * reads the whole file, edits the entries in memory and writes the text back whole through
 * writeFileAtomically. put keeps one entry per kind and station. recordRunEnd and recordStationRun
 * look up the whole-run entry so that its start time is carried forward. recordRejection keeps a
 * short, recent list per station.
 */
#include "logs/run_record.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/file_replace.hpp"
#include "platform/program_dir.hpp"

namespace polling::logs {
namespace {

// Applies to every text field written through field, not only the detail.
constexpr size_t kMostDetail = 300;

// A field holds no tab and no line break, and a detail no more than kMostDetail bytes.
std::string field(const std::string& text) {
  std::string clean = text.substr(0, kMostDetail);
  std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return clean;
}

std::string timeField(const std::optional<TimePoint>& t) { return t ? isoUtc(*t) : std::string(); }

std::optional<RunEntry> parseLine(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  // getline yields no empty field after a trailing tab, so one is added back: a running entry
  // "Process In\t\t<start>\t\t1234\t\t" splits into six fields and gets its seventh, the empty
  // detail, here.
  if (line.ends_with('\t')) fields.emplace_back();
  if (fields.size() != 7) return std::nullopt;
  RunEntry e{fields[0], fields[1], parseIsoUtc(fields[2]), parseIsoUtc(fields[3]), 0, fields[5], fields[6]};
  try {
    // A pid that is not a number drops the line; stoll reads leading digits, so "12x" gives 12.
    e.pid = std::stoll(fields[4]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // An unreadable or empty end only becomes "no end", but an entry without a kind or a readable
  // start is dropped.
  if (e.kind.empty() || !e.started) return std::nullopt;
  return e;
}

void writeRecord(const std::vector<RunEntry>& record) {
  std::string text;
  for (const RunEntry& e : record)
    text += field(e.kind) + '\t' + field(e.station) + '\t' + timeField(e.started) + '\t' + timeField(e.ended) + '\t' +
            std::to_string(e.pid) + '\t' + field(e.outcome) + '\t' + field(e.detail) + '\n';
  writeFileAtomically(runRecordFile(), text, 0644);
}

// Replaces the entry of `kind` and `station` with `entry`.
void put(const RunEntry& entry) {
  std::vector<RunEntry> record = readRunRecord();
  // Every matching entry is erased, so duplicates in the file collapse into the one new entry,
  // which goes last.
  std::erase_if(record, [&](const RunEntry& e) { return e.kind == entry.kind && e.station == entry.station; });
  record.push_back(entry);
  writeRecord(record);
}

}  // namespace

std::string runRecordFile() { return programDir() + "/Runs.txt"; }

std::vector<RunEntry> readRunRecord() {
  std::vector<RunEntry> record;
  std::ifstream in(runRecordFile(), std::ios::binary);
  if (!in) return record;
  for (std::string line; std::getline(in, line);)
    if (auto entry = parseLine(line)) record.push_back(std::move(*entry));
  if (in.bad()) throw std::runtime_error("Cannot read " + runRecordFile());
  return record;
}

// A new start clears the end, outcome and detail the previous run of this kind left behind.
void recordRunStart(const std::string& kind) { put({kind, "", clock().now(), std::nullopt, ::getpid(), "", ""}); }

void recordRunEnd(const std::string& kind, bool sound, const std::string& detail) {
  // The start comes from the newest whole-run entry; with none, `now` serves as both start and
  // end.
  const std::optional<RunEntry> run = runOf(readRunRecord(), kind);
  const TimePoint now = clock().now();
  put({kind, "", run ? run->started : now, now, ::getpid(), sound ? kOutcomeOk : kOutcomeError, detail});
}

void recordStationRun(const std::string& kind, const std::string& station, bool sound, const std::string& detail) {
  const std::optional<RunEntry> run = runOf(readRunRecord(), kind);
  const TimePoint now = clock().now();
  put({kind, station, run ? run->started : now, now, ::getpid(), sound ? kOutcomeOk : kOutcomeError, detail});
}

void recordFailure(const std::string& kind, const std::string& station, const std::string& what) noexcept {
  try {
    // The station entry is written first; if that throws, the whole-run end is skipped and the
    // error goes to the logs instead.
    if (!station.empty()) recordStationRun(kind, station, false, what);
    recordRunEnd(kind, false, what);
  } catch (const std::exception& e) {
    logRunError(station, e.what());
  }
}

void recordRejection(const std::string& station, const std::string& package, const std::string& reason) {
  std::vector<RunEntry> record = readRunRecord();
  const TimePoint now = clock().now();
  // The new rejection is added before trimming, so it is counted among the kept ones.
  record.push_back({kRejection, station, now, now, ::getpid(), kOutcomeError, package + ": " + reason});
  std::vector<RunEntry> kept = entriesOf(record, kRejection, station);
  std::erase_if(record, [&](const RunEntry& e) { return e.kind == kRejection && e.station == station; });
  // `kept` is newest first, so the first 50 entries that also started within the last 336 hours
  // survive; started is always set, because parseLine drops lines without it.
  for (size_t i = 0; i < kept.size() && i < kMostRejectionsKept; ++i)
    if (*kept[i].started >= now - kRejectionsKept) record.push_back(kept[i]);
  writeRecord(record);
}

std::vector<RunEntry> entriesOf(const std::vector<RunEntry>& record, const std::string& kind,
                                const std::string& station) {
  std::vector<RunEntry> found;
  std::copy_if(record.begin(), record.end(), std::back_inserter(found),
               [&](const RunEntry& e) { return e.kind == kind && e.station == station; });
  // Sorts newest first; an entry without a start compares lower than any time and so sorts last,
  // and ties keep their file order.
  std::stable_sort(found.begin(), found.end(), [](const RunEntry& a, const RunEntry& b) { return a.started > b.started; });
  return found;
}

std::optional<RunEntry> runOf(const std::vector<RunEntry>& record, const std::string& kind) {
  const std::vector<RunEntry> found = entriesOf(record, kind, "");
  if (found.empty()) return std::nullopt;
  // The newest whole-run entry of this kind.
  return found.front();
}

bool killed(const RunEntry& entry) {
  // An entry that ended, or that has no usable pid, is never counted as killed.
  if (entry.ended || entry.pid <= 0) return false;
  // Signal 0 sends nothing and only checks the process; only ESRCH, "no such process", counts as
  // gone, so EPERM counts as alive.
  return ::kill(static_cast<pid_t>(entry.pid), 0) != 0 && errno == ESRCH;
}

}  // namespace polling::logs
