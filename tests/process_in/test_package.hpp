#pragma once
// A station's package built by hand for Process In tests: the four package databases
// of an installation's templates, filled by the test, packed as a sender packs them.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "platform/zip_archive.hpp"
#include "package/package_format.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling::process_in {

namespace fs = std::filesystem;

inline constexpr std::chrono::year_month_day kFileDate{std::chrono::year(2024), std::chrono::March, std::chrono::day(5)};
inline const char* const kDatabases[] = {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"};

struct Job {
  const char* file;
  const char* type;
  const char* table;
  int fileNo;
  const char* desc;
  const char* mode;
};

// A station's package as it arrives: four package databases (from this installation's
// templates), filled, with the station's job rows, packed into the archives a sender of
// `storeRole` writes for `ownStore`.
class Package {
 public:
  explicit Package(const std::string& templates) {
    for (const char* name : kDatabases) fs::copy_file(templates + "/" + name, dir_.file(name));
  }
  void execute(int database, std::initializer_list<std::string> statements) {
    db::Attachment att = db::Attachment::open(dir_.file(kDatabases[database]),
                                              database == 3 ? stations::kSysdba : stations::kDizera);
    for (const std::string& sql : statements) att.executeImmediate(sql);
  }
  void jobs(const std::string& forStore, std::initializer_list<Job> rows) {
    db::Attachment att = db::Attachment::open(dir_.file("ZeroStk.gdb"), stations::kDizera);
    for (const Job& j : rows)
      att.executeImmediate(
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) VALUES (" +
          db::quote(forStore) + ", " + db::quote(j.file) + ", " + db::quote(j.type) + ", " + db::quote(j.table) +
          ", " + std::to_string(j.fileNo) + ", " + db::quote(j.desc) + ", " + db::quote(j.mode) + ")");
  }
  void preference(const std::string& name, const std::string& text) { std::ofstream(dir_.file(name)) << text; }
  void replace(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.file(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Packs into <root>/In/<station>/Files/ and returns the combined archive's path.
  std::string send(const std::string& root, const std::string& station, char storeRole, const std::string& ownStore) {
    const auto names = package::receivedPackageNames(storeRole, {root, station, ownStore}, kFileDate);
    const fs::path files = root + "/In/" + station + "/Files";
    fs::create_directories(files);
    test::TempDir parts;
    for (size_t k = 0; k < 4; ++k) {
      ZipArchive part = ZipArchive::create(parts.file(names.parts[k]));
      if (k == 0)
        for (const auto& entry : fs::directory_iterator(dir_.path()))
          if (entry.path().extension() == ".ini") part.addFile(entry.path(), entry.path().filename().string());
      part.addFile(dir_.file(kDatabases[k]), kDatabases[k]);
      part.commit();
    }
    ZipArchive combined = ZipArchive::create(files / names.combined);
    for (const auto& name : names.parts) combined.addFile(parts.file(name), name);
    combined.commit();
    return (files / names.combined).string();
  }

 private:
  test::TempDir dir_;
};

}  // namespace polling::process_in
