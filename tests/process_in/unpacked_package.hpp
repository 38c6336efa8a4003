#pragma once
// A combined archive that a real store sent, written out entry by entry, so that a test
// can change what a hostile sender would and pack it again.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "db/attachment.hpp"
#include "package/package_format.hpp"
#include "platform/zip_archive.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling::process_in {

class Unpacked {
 public:
  Unpacked(const std::filesystem::path& archive, const std::string& key) {
    int error = 0;
    zip_t* listing = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(listing, nullptr) << archive;
    for (zip_int64_t i = 0; listing && i < zip_get_num_entries(listing, 0); ++i)
      names.push_back(zip_get_name(listing, static_cast<zip_uint64_t>(i), 0));
    if (listing) zip_discard(listing);
    ZipArchive zip = ZipArchive::open(archive);
    zip.setAesPassword(key);
    zip.extractAll(dir.path());
  }
  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
  // A new combined archive of `entries`, in their order, encrypted under `key` when given.
  void pack(const std::filesystem::path& archive, const std::vector<std::string>& entries,
            const std::string& key = "") const {
    ZipArchive zip = ZipArchive::create(archive);
    zip.encryptWith(key);
    for (const std::string& name : entries) zip.addFile(file(name), name, ZipArchive::Method::Store);
    zip.commit();
  }
  // The part archives (Sys, App, Stk, His), without the manifest.
  std::vector<std::string> parts() const {
    std::vector<std::string> out;
    std::copy_if(names.begin(), names.end(), std::back_inserter(out),
                 [](const std::string& n) { return n != "Manifest.txt"; });
    return out;
  }
  // Runs `statements` on the database of part `part` (0 Sys ... 3 His) and packs that
  // part again with the database alone.
  void edit(size_t part, const std::vector<std::string>& statements) const {
    const std::string archive = parts()[part];
    const std::string database = package::partDatabase(part);
    test::TempDir work;
    ZipArchive::open(file(archive)).extractAll(work.path());
    {
      db::Attachment att = db::Attachment::open(work.file(database), part == 3 ? stations::kSysdba : stations::kDizera);
      for (const std::string& sql : statements) att.executeImmediate(sql);
    }
    std::filesystem::remove(file(archive));
    ZipArchive zip = ZipArchive::create(file(archive));
    zip.addFile(work.file(database), database);
    zip.commit();
  }

  test::TempDir dir;
  std::vector<std::string> names;
};

}  // namespace polling::process_in
