#include "process_in/package_fault.hpp"

#include <algorithm>
#include <string_view>

#include "db/attachment.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

namespace polling::process_in {
namespace {

// The database's words for a value of the package that a central table refuses (and
// the merge's own for a date it cannot read).
constexpr std::string_view kRefusedValues[] = {
    "violation of PRIMARY or UNIQUE KEY constraint",
    "validation error for column",
    "conversion error from string",
    "arithmetic exception, numeric overflow, or string truncation",
    "is not a valid date",
};

bool holds(const std::vector<std::string>& columns, const std::string& column) {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// How package table `table` of `db` differs from the central table of that name;
// nothing when it fits, or when the central database lacks the table (its own fault).
std::optional<std::string> unfitTable(const MergeDatabases& databases, Db db, const std::string& table) {
  db::Attachment& package = *databases.package[static_cast<size_t>(db)];
  if (!package.connected()) return std::nullopt;
  db::Transaction centralRead = db::Transaction::readOnly(*databases.central[static_cast<size_t>(db)]);
  const std::optional<db::TableInfo> central = db::findTable(centralRead, table);
  if (!central) return std::nullopt;
  db::Transaction packageRead = db::Transaction::readOnly(package);
  const std::optional<db::TableInfo> sent = db::findTable(packageRead, table);
  if (!sent) return "the package has no table " + central->name;
  for (const std::string& column : sent->columns)
    if (!holds(central->columns, column))
      return "table " + central->name + " of the package has a column " + column + ", which the central table lacks";
  for (const std::string& column : central->columns)
    if (!holds(sent->columns, column)) return "table " + central->name + " of the package lacks the column " + column;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> packageFault(const db::DbError& error, const MergeDatabases& databases,
                                        const std::vector<std::pair<Db, std::string>>& tablesRead) {
  const std::string_view message = error.what();
  if (std::any_of(std::begin(kRefusedValues), std::end(kRefusedValues),
                  [&](std::string_view words) { return message.find(words) != std::string_view::npos; }))
    return "the central database refuses a value of the package: " + std::string(message);
  if (tablesRead.empty()) return std::nullopt;
  return unfitTable(databases, tablesRead.back().first, tablesRead.back().second);
}

}  // namespace polling::process_in
