#pragma once
// The job file FtpE.ini as the engine reads it: the server of section SYSTEM and, in the
// order of section LOCATION, one transfer per station.
#include <filesystem>
#include <string>
#include <vector>

namespace ftpe {

// USE_TLS: whether the session asks the server for explicit TLS (AUTH TLS) before the
// login, and whether it may go on in clear text when the server offers none.
enum class Tls {
  Never,        // "0", or the key absent
  WhenOffered,  // "1": encrypted when the server offers TLS, in clear otherwise
  Required,     // "2": a server without TLS is an error; nothing is sent in clear
};

// TLS_MAX_VERSION: the highest TLS version offered, "1.2" (also when absent) or "1.3".
enum class TlsMax { V1_2, V1_3 };

struct Server {
  std::string host;  // SERVER_HOSTNAME; "host:port" names another port than 21
  std::string user;
  std::string password;
  bool passive = false;  // USED_PASSIVE "1"; with TLS the session is passive anyway
  bool log = false;      // CREATE_LOG_FILE "1"
  Tls tls = Tls::Never;  // USE_TLS
  bool verify = true;    // TLS_VERIFY: only "0" accepts any certificate under any name
  std::string caFile;    // TLS_CA_FILE: the CA bundle to verify with; empty: the system's
  TlsMax tlsMax = TlsMax::V1_2;  // TLS_MAX_VERSION
};

struct Location {
  std::string store;       // the section name, from LOCATION
  std::string name;        // LOCATION_NAME
  std::string job;         // "S" send, "R" receive
  std::string localDir;    // LOCAL_FILE
  std::string sentDir;     // SENT_FILE
  std::string remoteDir;   // FTP_FILE
  bool replaceLocal = false;     // REPLACE_LOCAL_EXISTS_FILE "1"
  bool deleteAfterGet = false;   // DELETE_FTP_FILE_AFTER_RECEIVED "1"
};

struct JobFile {
  Server server;
  std::vector<Location> locations;
};

// Reads the job file. Throws std::runtime_error when it cannot be read, when
// NO_LOCATION is not a whole number or counts more stations than section LOCATION lists,
// when USE_TLS is not "0", "1" or "2", or when TLS_MAX_VERSION is not "1.2" or "1.3".
JobFile readJobFile(const std::filesystem::path& file);

}  // namespace ftpe
