#include "platform/ini_file.hpp"

// Bytes as given: the files are read and written without any character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <sys/stat.h>

#include <stdexcept>
#include <utility>

#include "platform/file_replace.hpp"

namespace polling {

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
  if (std::filesystem::exists(path_, ec) && impl_->ini.LoadFile(path_.c_str()) < 0)
    throw std::runtime_error("Cannot read " + path_.string());
}

IniFile::~IniFile() = default;

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : defaultValue;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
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
