#include "platform/ini_file.hpp"

// Bytes as given: the files are read and written without any character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

namespace polling {

// CSimpleIniA matches section and key names without regard to case (CSimpleIniCaseA
// would match them exactly).
struct IniFile::Impl {
  CSimpleIniA ini{false, false, false};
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
  impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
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
  const std::filesystem::path tmp = path_.string() + ".tmp";
  if (impl_->ini.SaveFile(tmp.c_str(), false) < 0)
    throw std::runtime_error("Cannot write " + path_.string());
  if (ownerOnly_) ::chmod(tmp.c_str(), S_IRUSR | S_IWUSR);
  std::error_code ec;
  std::filesystem::rename(tmp, path_, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw std::runtime_error("Cannot write " + path_.string() + ": " + ec.message());
  }
}

}  // namespace polling
