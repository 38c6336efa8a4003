#pragma once
// Prometheus's own check of a metrics file in the text exposition format: promtool, from
// Debian's prometheus package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace polling::test {

inline bool promtoolInstalled() { return run("command -v promtool").exitCode == 0; }

// `promtool check metrics < file`: its exit code and what it said (problems, one a line).
inline RunResult checkMetrics(const std::filesystem::path& file) {
  return run("promtool check metrics < '" + file.string() + "'");
}

}  // namespace polling::test
