#pragma once
// The job file FtpE.ini as the engine reads it: the server of section SYSTEM and, in the
// order of section LOCATION, one transfer per station.
#include <filesystem>
#include <string>
#include <vector>

namespace ftpe {

struct Server {
  std::string host;  // SERVER_HOSTNAME; "host:port" names another port than 21
  std::string user;
  std::string password;
  bool passive = false;  // USED_PASSIVE "1"
  bool log = false;      // CREATE_LOG_FILE "1"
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

// Reads the job file. Throws std::runtime_error when it cannot be read or when
// NO_LOCATION is not a whole number.
JobFile readJobFile(const std::filesystem::path& file);

}  // namespace ftpe
