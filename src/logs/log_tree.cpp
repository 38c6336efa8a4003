/*
 * Builds the log tree the main window shows by scanning a log file line by line and keeping only
 * lines whose first four characters match one of the four shown level prefixes. loadLogTree
 * remembers the index of the latest top node and the latest pack node, so each later line can
 * point at its parent. The same file also holds the oversize warning and the clear action; both
 * delete the file only after the prompter confirms.
 */
#include "logs/log_tree.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/prompter.hpp"
#include "logs/log_writer.hpp"

namespace polling::logs {
namespace {

namespace fs = std::filesystem;

// The level decides which remembered index becomes a node's parent.
enum class Level { Top, Step, Pack, PackStep };

struct LevelPrefix {
  const char* prefix;
  Level level;
};

// Only these four prefixes are shown; the detail prefixes ("#13 ", "#120 " ...) are not.
const LevelPrefix kShownPrefixes[] = {
    {kTop, Level::Top}, {kStep, Level::Step}, {kPack, Level::Pack}, {kPackStep, Level::PackStep}};

}  // namespace

std::vector<LogNode> loadLogTree(const std::string& file) {
  std::vector<LogNode> tree;
  if (!fs::exists(file)) return tree;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open " + file);
  // Index of the last "#1  " node; -1 until one is seen, so a step or pack line before any top
  // line goes to the top level.
  int top = -1;
  // Index of the last "#2  " node; it is kept across a new "#1  " line.
  int pack = -1;
  std::string line;
  while (std::getline(in, line)) {
    // The writer ends lines with CR LF; dropping the CR keeps it out of the node text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const LevelPrefix& p : kShownPrefixes) {
      // A line shorter than four characters compares only its shorter part, so it never matches
      // and is skipped.
      if (line.compare(0, 4, p.prefix) != 0) continue;
      const int parent = p.level == Level::Top ? -1 : p.level == Level::PackStep ? pack : top;
      tree.push_back({line.substr(4), parent});
      const int added = static_cast<int>(tree.size()) - 1;
      if (p.level == Level::Top) top = added;
      if (p.level == Level::Pack) pack = added;
      // The four prefixes differ, so at most one matches a line.
      break;
    }
  }
  // Reaching end of file ends the loop normally; only bad() counts as a read failure.
  if (in.bad()) throw std::runtime_error("Cannot read " + file);
  return tree;
}

std::string groupThousands(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Commas go in from the right, every three digits: 1234567 gets one at index 4 ("1234,567"),
  // then one at index 1 ("1,234,567").
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return value < 0 ? "-" + digits : digits;
}

bool checkLogSize(const std::string& file, const settings::Settings& settings,
                  const settings::Key& sizeKey, app::Prompter& prompter) {
  if (!fs::exists(file)) return false;
  // The key is in kilobytes, so 500 gives a limit of 512,000 bytes.
  const long long limit =
      settings::toInteger(settings::upper(settings.read(sizeKey))) * 1024;
  // 0, the default, sets no limit: a maximum of 0 bytes would ask at every look.
  if (limit <= 0) return false;
  const auto size = static_cast<long long>(fs::file_size(file));
  if (size <= limit) return false;
  const std::string text = "File Over Size !\nPlease reduce the file size.\n\nLog File Size : " +
                           groupThousands(size) + " bytes\nMaximum File Size : " +
                           groupThousands(limit) + " bytes";
  if (!prompter.confirm(text)) return false;
  fs::remove(file);
  return true;
}

bool clearLog(const std::string& file, app::Prompter& prompter) {
  if (!prompter.confirm("Are You Sure To Clear ?")) return false;
  fs::remove(file);
  return true;
}

}  // namespace polling::logs
