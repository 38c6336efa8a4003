#include "db/fb.hpp"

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

std::string statusText(const Firebird::IStatus* status) {
  char buffer[2048];
  util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
  return buffer;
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
