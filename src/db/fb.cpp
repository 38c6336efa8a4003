#include "db/fb.hpp"

#include <algorithm>

namespace polling::db::fb {

Firebird::IMaster* master() {
  static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
  return m;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

Firebird::IProvider* provider() {
  // The dispatcher routes a plain file path to the embedded engine and "host:path"
  // to a server; one instance serves the whole process.
  static Firebird::IProvider* const p = master()->getDispatcher();
  return p;
}

namespace {

// What to do about a damaged database file. Repairing it in place can lose what a take-in
// killed midway still needs; its backup is whole.
constexpr const char* kCorruptAdvice =
    "\nThe database file is damaged: restore it from its latest backup with gbak -c -rep (README, "
    "\"Backup and restore\"). Check a database with gfix -v -full -n only: a repairing gfix can free "
    "pages the engine still needs.";

}  // namespace

std::string statusText(const Firebird::IStatus* status) {
  char buffer[2048];
  util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
  const auto codes = statusCodes(status);
  const bool corrupt =
      std::ranges::any_of(codes, [](const StatusCode& c) { return c.code == isc_db_corrupt; });
  return corrupt ? buffer + std::string(kCorruptAdvice) : buffer;
}

std::vector<StatusCode> statusCodes(const Firebird::IStatus* status) {
  std::vector<StatusCode> codes;
  // The vector runs as an argument kind and its value, up to isc_arg_end; a counted
  // string (isc_arg_cstring) has two values, its length and its text.
  for (const intptr_t* p = const_cast<Firebird::IStatus*>(status)->getErrors(); *p != isc_arg_end;
       p += p[0] == isc_arg_cstring ? 3 : 2) {
    if (p[0] == isc_arg_gds)
      codes.push_back({p[1], {}});
    else if (codes.empty())
      continue;
    else if (p[0] == isc_arg_number)
      codes.back().arguments.push_back(std::to_string(p[1]));
    else if (p[0] == isc_arg_string)
      codes.back().arguments.emplace_back(reinterpret_cast<const char*>(p[1]));
    else if (p[0] == isc_arg_cstring)
      codes.back().arguments.emplace_back(reinterpret_cast<const char*>(p[2]), static_cast<size_t>(p[1]));
  }
  return codes;
}

void FreeStatement::operator()(Firebird::IStatement* p) const noexcept {
  if (!callQuietly([&](Firebird::CheckStatusWrapper* st) { p->free(st); })) p->release();
}
void CloseResultSet::operator()(Firebird::IResultSet* p) const noexcept {
  if (!callQuietly([&](Firebird::CheckStatusWrapper* st) { p->close(st); })) p->release();
}
void RollbackTransaction::operator()(Firebird::ITransaction* p) const noexcept {
  if (!callQuietly([&](Firebird::CheckStatusWrapper* st) { p->rollback(st); })) p->release();
}
void DetachAttachment::operator()(Firebird::IAttachment* p) const noexcept {
  if (!callQuietly([&](Firebird::CheckStatusWrapper* st) { p->detach(st); })) p->release();
}

}  // namespace polling::db::fb
