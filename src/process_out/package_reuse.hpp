#pragma once
// What one Process Out run has built so far, so that stations whose packages come out
// the same share one build. Every station of a run reads the central databases through
// the same snapshot and starts from the same templates, so a package database is
// determined by the copy steps planned for it: stations whose steps for a database are
// the same (same tables, SQL texts and modes) get the file built for the first of them,
// and a part archive whose files are the same is packed once. Owned by the run; the
// files it names are the run's own and are not written again during the run.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "process_out/exporters.hpp"

namespace polling::process_out {

// The copy steps of `steps` that write into package database `db`, as one text: equal
// texts build equal databases.
std::string databaseKey(Db db, const std::vector<Step>& steps);

class BuiltPackages {
 public:
  struct Database {
    std::string workingFile;            // the working database that was filled
    std::vector<bool> guardedOutcomes;  // whether each guarded copy into it succeeded
  };

  // The database built for `key`, or nullptr.
  const Database* findDatabase(const std::string& key) const;
  void addDatabase(const std::string& key, Database database);
  struct Part {
    std::string archive;  // the part archive that was written
    std::string sha256;   // its digest, for the manifest of each station that takes it
  };

  // The part archive written for `key`, or nullptr.
  const Part* findPart(const std::string& key) const;
  void addPart(const std::string& key, Part part);

 private:
  std::map<std::string, Database> databases_;
  std::map<std::string, Part> parts_;
};

// The keys of a station's four package databases, by Db.
using DatabaseKeys = std::array<std::string, 4>;

}  // namespace polling::process_out
