/*
 * Sets up an installation in one fixed order, collecting a line for each thing it creates. It
 * refuses to change an existing store's identity and opens every central database that sits on a
 * Firebird server before anything is made, so a failure there leaves nothing behind. Only then
 * does it create the local central databases and the polling root's template databases from the
 * schema scripts, turn forced writes on, and add missing Register.ini and Polling.ini keys. Last
 * it makes the signing key and the own store's MAS_STORE row, which needs the System database to
 * exist.
 */
#include "app/init_store.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "db/aliases.hpp"
#include "db/attachment.hpp"
#include "db/error.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "package/store_keys.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "platform/store_identity.hpp"
#include "stations/station_data.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;

// One database: its alias in Database.ini, its template's file name under the polling root, and
// the schema script that fills it.
struct DatabaseFile {
  const char* alias;
  const char* templateName;
  db::DatabaseKind kind;
};

// Both the central and the template loops walk this table, so databases are checked and made in
// this order: System, Application, Stock, History.
const DatabaseFile kDatabases[] = {
    {db::kAliasSys, "ZeroSys.gdb", db::DatabaseKind::System},
    {db::kAliasApp, "ZeroApp.gdb", db::DatabaseKind::Application},
    {db::kAliasStk, "ZeroStk.gdb", db::DatabaseKind::Stock},
    {db::kAliasHis, "ZeroHis.gdb", db::DatabaseKind::History},
};

// Every database is created by DIZERA, so that it owns the tables: the program reaches
// the history database as SYSDBA, who may do anything, and the others as DIZERA.
const db::Credentials& kOwner = stations::kDizera;

// A server that was not reached: why, and what to do about it.
struct Unreachable {
  db::NetworkFault fault;
  const char* cause;
  const char* nextStep;
};
// Searched by the fault a failed open reports; a fault with no entry here gets the generic message
// that init creates only local databases.
const Unreachable kUnreachable[] = {
    {db::NetworkFault::HostUnknown, "its host name is not known",
     "mend the host of the alias in Database.ini, or make the name known (DNS or /etc/hosts)"},
    {db::NetworkFault::NoAnswer,
     "no Firebird server answers there (the connection was refused or timed out, or what answers is no Firebird "
     "server)",
     "start the Firebird server on that host (systemctl start firebird3.0), let its port (3050 unless the alias "
     "names one as host/port:path) through the firewall, or mend the alias in Database.ini"},
    {db::NetworkFault::Rejected,
     "what answers there rejected the connection (no Firebird server, or one that takes no protocol of this client)",
     "mend the host and port of the alias in Database.ini, or let the server take this client (WireCrypt and "
     "AuthServer in its firebird.conf)"},
    {db::NetworkFault::BrokenOff, "the connection broke off",
     "check the network to that host and the port of the alias in Database.ini, then run init again"},
};

// A central database on a Firebird server belongs to the server's administrator, who
// creates it with its users (scripts/firebird-server-setup.sh): init makes none there,
// but opens each as the program will before it makes anything, so that a store is not
// left half made. A server that cannot be reached is said first, as that is what to mend.
void checkServerDatabase(const std::string& connection, const DatabaseFile& db) {
  try {
    // The attachment is closed at once: the open only proves that the database answers to the user
    // the program will use.
    db::Attachment::open(connection, stations::centralUser(db.alias)).close();
  } catch (const db::DbError& e) {
    const std::string where = std::string(db.alias) + " is on a Firebird server (" + connection + ")";
    const db::NetworkFault fault = e.networkFault();
    for (const Unreachable& u : kUnreachable)
      if (u.fault == fault)
        throw std::runtime_error(where + " that cannot be reached: " + u.cause + ": " + u.nextStep + "\n" + e.what());
    throw std::runtime_error(where + " and does not open as " + stations::centralUser(db.alias).user +
                             ": init creates only local databases; the server's administrator creates it "
                             "and its users\n" + e.what());
  }
}

// Returns false without touching an existing file, which is what makes a second run change
// nothing.
bool createDatabase(const std::string& file, const DatabaseFile& db) {
  if (fs::exists(file)) return false;
  fs::create_directories(fs::path(file).parent_path());
  db::Attachment att = db::Attachment::create(file, kOwner);
  try {
    db::executeScript(att, db::schemaScript(db.kind));
  } catch (...) {
    att.close();
    fs::remove(file);
    throw;
  }
  att.close();
  return true;
}

void writeIfAbsent(IniFile& ini, const std::string& section, const std::string& key,
                   const std::string& value, std::vector<std::string>& report) {
  // A key that is present, even with an empty value, reads back as something other than this
  // default and is left as it stands.
  const std::string absent = "\x01";
  if (ini.readString(section, key, absent) != absent) return;
  ini.writeString(section, key, value);
  report.push_back(ini.path().filename().string() + ": [" + section + "] " + key + "=" + value);
}

void addOwnStore(const InitOptions& options, std::vector<std::string>& report) {
  db::Attachment sys = db::Attachment::open(db::resolveAlias(db::kAliasSys), stations::kDizera);
  db::Transaction tra(sys);
  // A row already present ends the call before any insert or commit.
  if (tra.scalar("SELECT M_CODE FROM MAS_STORE WHERE M_CODE = ?", {options.store})) return;
  tra.execute("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES (?, ?)",
              {options.store, options.desc.empty() ? "Store " + options.store : options.desc});
  tra.commit();
  report.push_back("MAS_STORE: " + options.store);
}

// The paths of the logs are built by appending "/In/..." to the stored root: it is
// stored without a trailing separator, so that they never show "//".
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // For example "/srv/poll//" becomes "/srv/poll"; a lone "/" is kept because the loop stops at
  // one character.
  return path;
}

const char* roleName(const StoreIdentity& id) {
  switch (id.installation()) {
    case StoreRole::Main: return "main store";
    case StoreRole::Remote: return "remote store";
    case StoreRole::InfoCenter: return "information centre";
  }
  // Reached only by a role value outside the three cases.
  return "";
}

// An installation keeps the identity it was made with: init completes it, never turns
// it into another store.
void checkIdentityUnchanged(const InitOptions& options, const std::string& home) {
  if (!installationExists(home)) return;
  const StoreIdentity current = readStoreIdentity(home);
  // The stock-posting flag counts only for a remote store: a main store or information centre
  // matches on code and role alone.
  const bool sameRole = current.installation() == options.role &&
                        (options.role != StoreRole::Remote || current.isStockPost() == options.stockPost);
  if (current.defaultStore == options.store && sameRole) return;
  throw std::runtime_error("This installation is store " + current.defaultStore + " (" + roleName(current) +
                           (current.isStockPost() ? ", stock posting" : "") + "); init does not change it");
}

}  // namespace

bool installationExists(const std::string& programDir) {
  return fs::exists(fs::path(programDir) / "Register.ini");
}

std::vector<std::string> initInstallation(const InitOptions& options) {
  // The code is checked first, so an empty or five-character code throws before anything is read
  // or written.
  if (options.store.empty() || options.store.size() > 4)
    throw std::runtime_error("Store code must have one to four characters");
  std::vector<std::string> report;
  const std::string home = programDir();
  checkIdentityUnchanged(options, home);
  const std::string pollingPath =
      withoutTrailingSeparators(options.pollingPath.empty() ? home + "/DB/Polling" : options.pollingPath);

  // This loop only checks; nothing is created until every server database has opened.
  for (const DatabaseFile& db : kDatabases) {
    const std::string connection = db::resolveAlias(db.alias);
    if (db::isServerConnection(connection)) checkServerDatabase(connection, db);
  }
  for (const DatabaseFile& db : kDatabases) {
    const std::string file = db::resolveAlias(db.alias);
    // A central database on a server is left to its administrator; only its template below is
    // still made locally.
    if (db::isServerConnection(file)) continue;
    if (createDatabase(file, db)) report.push_back("database: " + file);
    // Reopened even when it already existed, so forced writes are ensured on every run, not just
    // the first.
    db::Attachment central = db::Attachment::open(file, stations::centralUser(db.alias));
    stations::ensureForcedWrites(central, db.alias);
    central.close();
  }
  fs::create_directories(pollingPath);
  for (const DatabaseFile& db : kDatabases) {
    const std::string file = (fs::path(pollingPath) / db.templateName).string();
    if (createDatabase(file, db)) report.push_back("template: " + file);
  }

  IniFile reg(home + "/Register.ini");
  // An information centre counts as main: it writes MAIN_STORE=Y alongside INFORMATION_CENTER=1.
  const bool main = options.role != StoreRole::Remote;
  writeIfAbsent(reg, "STORE", "MAIN_STORE", main ? "Y" : "N", report);
  writeIfAbsent(reg, "STORE", "INFORMATION_CENTER", options.role == StoreRole::InfoCenter ? "1" : "0", report);
  writeIfAbsent(reg, "STORE", "STOCK_POST", options.stockPost ? "Y" : "N", report);
  writeIfAbsent(reg, "STORE", "DEFAULT_STORE", options.store, report);

  IniFile settings(home + "/Polling.ini", true);
  writeIfAbsent(settings, "GENERAL", "POLLING_PATH", pollingPath, report);
  // A line is reported only when a new key was made; an existing key leaves the report unchanged.
  if (const std::optional<package::PublicKey> key = package::makeOwnKeyIfMissing())
    report.push_back("signing key: " + package::ownKeyFile().string() + " (fingerprint " + key->fingerprint() + ")");

  addOwnStore(options, report);
  return report;
}

}  // namespace polling::app
