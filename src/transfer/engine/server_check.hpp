#pragma once
// The connection check: the steps an exchange of packages goes through with the server
// of the job file, each tried in turn until one fails, with a probe file that is put
// into /Polling and deleted again.
#include <filesystem>
#include <string>
#include <vector>

#include "job_file.hpp"

namespace ftpe {

struct CheckStep {
  std::string step;  // what was tried, e.g. "Login as polling"
  bool ok = false;
  std::string text;  // on success a remark (may be empty), on failure what failed and what to do
};

// Runs the steps against `server`; `probe` is a local file to upload (its name is the
// probe file's name on the server). Steps after a failed one are not tried.
std::vector<CheckStep> checkServer(const Server& server, const std::filesystem::path& probe);

// Why the top server folder `top` ("/Polling") cannot be created or entered.
std::string rootFolderAdvice(const std::string& top);

}  // namespace ftpe
