#pragma once
// Helpers for SQL text built by the program.
#include <string>
#include <string_view>
#include <vector>

namespace polling::db {

// A string literal: the text in single quotes, each single quote doubled.
std::string quote(std::string_view text);

// Splits a script into statements at ";" outside quotes, dropping "--" comment lines.
std::vector<std::string> splitScript(std::string_view script);

// Joins names with ", ".
std::string joinNames(const std::vector<std::string>& names);

// "?, ?, ?": `count` parameter marks.
std::string placeholders(size_t count);

// "A = ? AND B = ?": one parameter per field.
std::string keyCondition(const std::vector<std::string>& fields);

}  // namespace polling::db
