/*
 * Turns the copy steps aimed at one package database into a text key, and keeps maps from such
 * keys to the databases and part archives already built. Lookups give a pointer to the first entry
 * stored under a key.
 */
#include "process_out/package_reuse.hpp"

#include <utility>

namespace polling::process_out {
namespace {

// One line per copy: whether it is guarded, copies rows, its mode, source, table and SQL.
void appendCopy(std::string& key, const CopyStep& c, bool guarded) {
  key += guarded ? 'G' : 'C';
  key += c.copyRows ? '1' : '0';
  key += std::to_string(static_cast<int>(c.mode));
  key += std::to_string(static_cast<int>(c.source));
  key += ' ' + c.table + '\n' + c.sql + '\n';
}

}  // namespace

std::string databaseKey(Db db, const std::vector<Step>& steps) {
  std::string key = std::string(package::packageLabel(db)) + '\n';
  for (const Step& step : steps) {
    // Only steps that target `db` go into the key, in plan order, so stations whose plans differ
    // only in other databases still get the same key here.
    if (const auto* c = std::get_if<CopyStep>(&step); c && c->target == db) appendCopy(key, *c, false);
    if (const auto* g = std::get_if<GuardedCopy>(&step); g && g->copy.target == db) appendCopy(key, g->copy, true);
  }
  return key;
}

const BuiltPackages::Database* BuiltPackages::findDatabase(const std::string& key) const {
  const auto it = databases_.find(key);
  // The pointer stays valid as later entries are added, because std::map never moves its elements.
  return it == databases_.end() ? nullptr : &it->second;
}

void BuiltPackages::addDatabase(const std::string& key, Database database) {
  // emplace keeps an existing entry on a duplicate key, so the first build stored under a key
  // stays the one others reuse.
  databases_.emplace(key, std::move(database));
}

const BuiltPackages::Part* BuiltPackages::findPart(const std::string& key) const {
  const auto it = parts_.find(key);
  return it == parts_.end() ? nullptr : &it->second;
}

void BuiltPackages::addPart(const std::string& key, Part part) { parts_.emplace(key, std::move(part)); }

}  // namespace polling::process_out
