#include "job_file.hpp"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <charconv>
#include <stdexcept>

namespace ftpe {
namespace {

std::string value(const CSimpleIniA& ini, const std::string& section, const char* key) {
  return ini.GetValue(section.c_str(), key, "");
}

bool yes(const CSimpleIniA& ini, const std::string& section, const char* key) {
  return value(ini, section, key) == "1";
}

// Each location is a key of section LOCATION besides NO_LOCATION: a count beyond them
// names stations that are not there (and a huge one would run out of memory).
int locationCount(const CSimpleIniA& ini) {
  const std::string text = value(ini, "LOCATION", "NO_LOCATION");
  int count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || count < 0)
    throw std::runtime_error("NO_LOCATION '" + text + "' is not a number");
  if (count >= ini.GetSectionSize("LOCATION"))
    throw std::runtime_error("NO_LOCATION '" + text + "' counts more stations than section LOCATION lists");
  return count;
}

// The values of USE_TLS; an absent key asks for no TLS.
struct TlsValue {
  const char* text;
  Tls tls;
};
constexpr TlsValue kTlsValues[] = {{"", Tls::Never}, {"0", Tls::Never}, {"1", Tls::WhenOffered}, {"2", Tls::Required}};

// An unknown value is an error rather than a quiet "no TLS": a server that should only
// see encrypted logins must not get one in clear because of a typing slip.
Tls tlsOf(const CSimpleIniA& ini) {
  const std::string text = value(ini, "SYSTEM", "USE_TLS");
  for (const TlsValue& v : kTlsValues)
    if (text == v.text) return v.tls;
  throw std::runtime_error("USE_TLS '" + text + "' is not 0 (never), 1 (when the server offers it) or 2 (required)");
}

struct TlsMaxValue {
  const char* text;
  TlsMax max;
};
constexpr TlsMaxValue kTlsMaxValues[] = {{"", TlsMax::V1_2}, {"1.2", TlsMax::V1_2}, {"1.3", TlsMax::V1_3}};

TlsMax tlsMaxOf(const CSimpleIniA& ini) {
  const std::string text = value(ini, "SYSTEM", "TLS_MAX_VERSION");
  for (const TlsMaxValue& v : kTlsMaxValues)
    if (text == v.text) return v.max;
  throw std::runtime_error("TLS_MAX_VERSION '" + text + "' is not 1.2 or 1.3");
}

}  // namespace

JobFile readJobFile(const std::filesystem::path& file) {
  CSimpleIniA ini(false, false, false);
  if (ini.LoadFile(file.c_str()) < 0) throw std::runtime_error("Cannot read " + file.string());
  JobFile job;
  job.server = {value(ini, "SYSTEM", "SERVER_HOSTNAME"), value(ini, "SYSTEM", "USER_NAME"),
                value(ini, "SYSTEM", "PASSWORD"), yes(ini, "SYSTEM", "USED_PASSIVE"),
                yes(ini, "SYSTEM", "CREATE_LOG_FILE"), tlsOf(ini),
                value(ini, "SYSTEM", "TLS_VERIFY") != "0", value(ini, "SYSTEM", "TLS_CA_FILE"), tlsMaxOf(ini)};
  const int count = locationCount(ini);
  for (int i = 1; i <= count; ++i) {
    const std::string store = value(ini, "LOCATION", std::to_string(i).c_str());
    job.locations.push_back({store, value(ini, store, "LOCATION_NAME"), value(ini, store, "JOB"),
                             value(ini, store, "LOCAL_FILE"), value(ini, store, "SENT_FILE"),
                             value(ini, store, "FTP_FILE"), yes(ini, store, "REPLACE_LOCAL_EXISTS_FILE"),
                             yes(ini, store, "DELETE_FTP_FILE_AFTER_RECEIVED")});
  }
  return job;
}

}  // namespace ftpe
