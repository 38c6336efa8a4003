#include "db/attachment.hpp"

#include <utility>

#include "db/fb.hpp"
#include "db/transaction.hpp"

namespace polling::db {
namespace {

using Firebird::IXpbBuilder;

enum class Mode { Open, Create, ForceWrites };

Firebird::IAttachment* attach(const std::string& connection, const Credentials& who, Mode mode) {
  return fb::call([&](Firebird::ThrowStatusWrapper* st) {
    fb::Ref<IXpbBuilder> dpb(fb::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(st, isc_dpb_user_name, who.user.c_str());
    dpb->insertString(st, isc_dpb_password, who.password.c_str());
    // Bytes travel as stored: the databases use character set NONE.
    dpb->insertString(st, isc_dpb_lc_ctype, "NONE");
    if (mode == Mode::Create) {
      dpb->insertInt(st, isc_dpb_page_size, 8192);
      dpb->insertInt(st, isc_dpb_sql_dialect, 3);
      dpb->insertString(st, isc_dpb_set_db_charset, "NONE");
      // A new database is filled by a script and copied as a template: no need to
      // wait for each page to reach the disk while it is built.
      dpb->insertInt(st, isc_dpb_force_write, 0);
      return fb::provider()->createDatabase(st, connection.c_str(), dpb->getBufferLength(st),
                                            dpb->getBuffer(st));
    }
    if (mode == Mode::ForceWrites) dpb->insertInt(st, isc_dpb_force_write, 1);
    return fb::provider()->attachDatabase(st, connection.c_str(), dpb->getBufferLength(st),
                                          dpb->getBuffer(st));
  });
}

}  // namespace

Attachment Attachment::open(const std::string& connection, const Credentials& who) {
  return Attachment(attach(connection, who, Mode::Open), connection);
}

Attachment Attachment::create(const std::string& connection, const Credentials& who) {
  return Attachment(attach(connection, who, Mode::Create), connection);
}

void Attachment::close() {
  if (!handle_) return;
  fb::call([&](Firebird::ThrowStatusWrapper* st) { handle_->detach(st); });
  (void)handle_.release();  // a successful detach released the interface
}

bool Attachment::forcedWrites() {
  Transaction tra = Transaction::readOnly(*this);
  const Value on = tra.scalar("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
  tra.commit();
  return on == "1";
}

void Attachment::switchOnForcedWrites(const std::string& connection, const Credentials& who) {
  Attachment(attach(connection, who, Mode::ForceWrites), connection).close();
}

void Attachment::executeImmediate(const std::string& sql) {
  Transaction tra(*this);
  tra.execute(sql);
  tra.commit();
}

}  // namespace polling::db
