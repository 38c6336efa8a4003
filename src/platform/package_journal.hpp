#pragma once
// What became of each station's package in a run, one report per package: the journal of
// a headless run (a pipe, systemd's journal) shows these instead of the dialog's labels.
#include <string>
#include <utility>
#include <vector>

namespace polling::app {

struct PackageReport {
  std::string station;
  std::string package;  // the combined archive's name
  std::string outcome;  // "built", "failed", "taken in", "rejected", "already taken in", "not found"
  std::vector<std::pair<std::string, long long>> rows;  // rows per table, tables with rows only
};

class PackageJournal {
 public:
  virtual ~PackageJournal() = default;
  virtual void packageDone(const PackageReport& report) = 0;
};

}  // namespace polling::app
