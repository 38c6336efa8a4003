/*
 * Builds pieces of SQL text (quoted literals, name lists, parameter marks, key conditions) and
 * splits scripts into statements for executeScript.
 */
#include "db/sql.hpp"

namespace polling::db {

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    out += c;
    // Each single quote is doubled: O'Neil gives 'O''Neil'.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::vector<std::string> splitScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  bool inQuote = false;
  bool lineStart = true;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    // A comment is recognised only at a line's start after blanks and tabs, outside quotes, and
    // skipped up to its newline; "--" later in a line stays in the statement.
    if (!inQuote && lineStart) {
      size_t j = i;
      while (j < script.size() && (script[j] == ' ' || script[j] == '\t')) ++j;
      if (script.compare(j, 2, "--") == 0) {
        const size_t eol = script.find('\n', j);
        i = eol == std::string_view::npos ? script.size() : eol;
        continue;
      }
    }
    lineStart = c == '\n';
    // A doubled quote toggles twice, so 'it''s' stays quoted through to its last quote.
    if (c == '\'') inQuote = !inQuote;
    if (c == ';' && !inQuote) {
      // The semicolon is never kept, and pieces holding only whitespace, as between ";;", are
      // dropped.
      if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
  return statements;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

std::string placeholders(size_t count) {
  std::string marks;
  for (size_t i = 0; i < count; ++i) marks += i ? ", ?" : "?";
  return marks;
}

std::string keyCondition(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& f : fields) out += (out.empty() ? "" : " AND ") + f + " = ?";
  return out;
}

}  // namespace polling::db
