#include "platform/ini_file.hpp"

// Bytes as given: the files are read and written without any character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/file_replace.hpp"

namespace polling {
namespace {

bool holdsLineEnd(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

void toStandardError(const std::string& text) { std::cerr << "Warning: " << text << std::endl; }

struct WarningState {
  std::mutex mutex;
  std::function<void(const std::string&)> receiver = toStandardError;
  std::set<std::string> told;
};

WarningState& warnings() {
  static WarningState state;
  return state;
}

void warnOnce(const std::string& text) {
  WarningState& state = warnings();
  const std::lock_guard lock(state.mutex);
  if (state.told.insert(text).second && state.receiver) state.receiver(text);
}

// Why the reader passes over a line, as the profile functions do; empty when it reads it.
// `inSection` says whether a section header came before it.
std::string skippedReason(std::string_view line, bool inSection) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == line.npos) return "";
  line.remove_prefix(start);
  if (line.front() == ';' || line.front() == '#') return "";
  if (line.front() == '[')
    return line.find(']') == line.npos ? "a section header without its closing ']': it is not read" : "";
  const size_t equals = line.find('=');
  if (equals == line.npos) return "no KEY=value line, section header or comment: it is not read";
  if (line.substr(0, equals).find_first_not_of(" \t") == line.npos) return "a value without a key: it is not read";
  if (!inSection) return "a key before any [SECTION]: it is never read";
  return "";
}

// Tells each line of `text` (the file `file`) that the reader passes over. Lines end at CR
// or LF, as the reader ends them; a NUL ends what it reads.
void warnSkippedLines(const std::filesystem::path& file, std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool inSection = false;
  size_t number = 1;
  for (size_t pos = 0; pos < text.size(); ++number) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    const std::string where = file.string() + " line " + std::to_string(number) + ": '";
    if (const size_t nul = line.find('\0'); nul != line.npos) {
      warnOnce(where + std::string(line.substr(0, nul)) + "' holds a NUL, after which nothing in the file is read: correct or remove it");
      return;
    }
    const std::string reason = skippedReason(line, inSection);
    if (!reason.empty()) warnOnce(where + std::string(line) + "' is " + reason + ": correct or remove it");
    const size_t first = line.find_first_not_of(" \t");
    if (first != line.npos && line[first] == '[' && line.find(']') != line.npos) inSection = true;
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

void checkIniLine(const std::string& section, const std::string& key, const std::string& value) {
  if (holdsLineEnd(section) || holdsLineEnd(key) || holdsLineEnd(value))
    throw IniLineError("[" + section + "] " + key +
                       ": a setting takes one line, and this one holds a line break (CR or LF) or NUL; nothing "
                       "was written: give the value without them");
}

void setIniWarningReceiver(std::function<void(const std::string&)> receiver) {
  WarningState& state = warnings();
  const std::lock_guard lock(state.mutex);
  state.receiver = receiver ? std::move(receiver) : toStandardError;
}

// CSimpleIniA matches section and key names without regard to case (CSimpleIniCaseA
// would match them exactly). A key written twice in a section keeps both lines, as the
// Windows profile functions do: the first is the one read and written.
struct IniFile::Impl {
  CSimpleIniA ini{false, true, false};
};

IniFile::IniFile(std::filesystem::path path, bool ownerOnly)
    : impl_(std::make_unique<Impl>()), path_(std::move(path)), ownerOnly_(ownerOnly) {
  impl_->ini.SetSpaces(false);
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) throw std::runtime_error("Cannot read " + path_.string());
  if (impl_->ini.LoadData(text) < 0) throw std::runtime_error("Cannot read " + path_.string());
  warnSkippedLines(path_, text);
}

IniFile::~IniFile() = default;

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : defaultValue;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  checkIniLine(section, key, value);
  CSimpleIniA& ini = impl_->ini;
  CSimpleIniA::TNamesDepend values;
  ini.GetAllValues(section.c_str(), key.c_str(), values);
  if (values.size() > 1) {
    // Only the first line changes; the later ones stay as they were, after it.
    values.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> kept;
    for (const auto& v : values) kept.emplace_back(v.pItem);
    kept.front() = value;
    ini.Delete(section.c_str(), key.c_str());
    for (const std::string& v : kept) ini.SetValue(section.c_str(), key.c_str(), v.c_str(), nullptr, false);
  } else {
    ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, true);
  }
  save();
}

void IniFile::deleteSection(const std::string& section) {
  impl_->ini.Delete(section.c_str(), nullptr);
  save();
}

std::vector<std::string> IniFile::sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

void IniFile::save() {
  std::string text;
  if (impl_->ini.Save(text, false) < 0) throw std::runtime_error("Cannot write " + path_.string());
  writeFileAtomically(path_, text, ownerOnly_ ? S_IRUSR | S_IWUSR : 0666);
}

}  // namespace polling
