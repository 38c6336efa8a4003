// The job-row check takes the rows of another store's package. Each input is a sender's
// store role (its first byte) and job rows, one a line, their fields separated by tabs:
// P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS. A line "#" + a byte + text names
// the catalogue entry of that byte as Process Out writes it, with the text as its
// description and mode and the table's case changed by the text's bytes.
// Whatever the rows: a row taken names a catalogue entry as the catalogue has it, never
// a table of the polling module, the update stamps or a system table, and never a table
// name with anything but letters, digits, "_", "$" or "."; a remote store's masters and
// preference files are refused; every row Process Out writes is taken from a main store;
// the package is refused exactly when one of its rows is, and by the first.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/job_rows.hpp"
#include "platform/text.hpp"
#include "stations/catalogue.hpp"

namespace {

using polling::package::JobRow;
using polling::package::Sender;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
    parts.emplace_back(text.substr(start, end - start));
  parts.emplace_back(text.substr(start));
  return parts;
}

// A catalogue entry as Process Out writes it, its description, mode and table case
// taken from `text`; true when the line named one.
bool catalogueRow(const std::string& line, JobRow& row) {
  if (line.size() < 2 || line[0] != '#') return false;
  const polling::stations::CatalogueEntry& e =
      polling::stations::kCatalogue[static_cast<unsigned char>(line[1]) % polling::stations::kCatalogueSize];
  const std::string text = line.substr(2);
  row = {e.file, e.type, e.table, e.fileNo, text, text.substr(0, 1)};
  for (size_t i = 0; i < row.table.size() && i < text.size(); ++i)
    if (text[i] & 1) row.table[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(row.table[i])));
  return true;
}

JobRow fieldsRow(const std::string& line) {
  std::vector<std::string> f = split(line, '\t');
  f.resize(6);
  return {f[0], f[1], f[2], polling::parseInteger(f[3]), f[4], f[5]};
}

bool plainName(const std::string& name) {
  for (const unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '$' && c != '.') return false;
  return !name.empty();
}

// What a row taken must be, checked without the check's own code.
void checkTaken(const JobRow& row, Sender sender) {
  const polling::stations::CatalogueEntry* e = polling::stations::findEntry(row.file);
  if (!e || row.type != e->type || polling::upper(row.table) != polling::upper(e->table)) std::abort();
  if (row.type != "STP" && row.fileNo != e->fileNo) std::abort();
  const std::string table = polling::upper(row.table);
  for (const char* prefix : {"POL_", "RDB$", "MON$", "SEC$"})
    if (table.starts_with(prefix)) std::abort();
  if (table == "MAS_DATE_UPDATE" || !plainName(row.table)) std::abort();
  if (sender == Sender::RemoteStore && (row.type == "SYS" || row.type == "APP" || row.type == "STP")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Sender sender = polling::package::senderOf(static_cast<char>(data[0]));
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<JobRow> rows;
  std::optional<size_t> firstRefused;
  for (const std::string& line : split(text, '\n')) {
    JobRow row;
    const bool written = catalogueRow(line, row);
    if (!written) row = fieldsRow(line);
    const std::optional<std::string> refusal = polling::package::jobRowRefusal(row, sender);
    if (written && sender == Sender::MainStore && refusal) std::abort();
    if (refusal) {
      if (refusal->empty()) std::abort();
      if (!firstRefused) firstRefused = rows.size();
    } else {
      checkTaken(row, sender);
    }
    rows.push_back(row);
  }
  const std::optional<std::string> refused = polling::package::refusedJobRow(rows, sender);
  if (refused.has_value() != firstRefused.has_value()) std::abort();
  if (refused && !refused->starts_with("Job row of " + polling::package::describeJobRow(rows[*firstRefused]) + ": "))
    std::abort();
  return 0;
}
