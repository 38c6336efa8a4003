#include "db/backup.hpp"

#include <fstream>
#include <chrono>
#include <memory>
#include <thread>
#include <stdexcept>
#include <vector>

#include "db/aliases.hpp"
#include "db/fb.hpp"

namespace polling::db {
namespace {

using Firebird::IService;
using Firebird::IXpbBuilder;

// The backup travels in the service's answers to isc_info_svc_to_eof, as much of it per
// answer as the buffer holds.
constexpr unsigned kAnswerSize = 32768;

// Detaches the service manager on scope exit; a failed detach only releases it.
struct DetachService {
  void operator()(IService* p) const noexcept {
    if (!fb::callQuietly([&](Firebird::CheckStatusWrapper* st) { p->detach(st); })) p->release();
  }
};
using ServiceHandle = std::unique_ptr<IService, DetachService>;

ServiceHandle attachServiceManager(const std::string& name, const Credentials& who) {
  return ServiceHandle(fb::call([&](Firebird::ThrowStatusWrapper* st) {
    fb::Ref<IXpbBuilder> spb(fb::util()->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
    spb->insertString(st, isc_spb_user_name, who.user.c_str());
    spb->insertString(st, isc_spb_password, who.password.c_str());
    return fb::provider()->attachServiceManager(st, name.c_str(), spb->getBufferLength(st), spb->getBuffer(st));
  }));
}

void startBackupToClient(IService* service, const std::string& database) {
  fb::call([&](Firebird::ThrowStatusWrapper* st) {
    fb::Ref<IXpbBuilder> spb(fb::util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0));
    spb->insertTag(st, isc_action_svc_backup);
    spb->insertString(st, isc_spb_dbname, database.c_str());
    // "stdout" makes the service send the backup to its client instead of writing a file
    // on the engine's machine.
    spb->insertString(st, isc_spb_bkp_file, "stdout");
    service->start(st, spb->getBufferLength(st), spb->getBuffer(st));
  });
}

unsigned read2(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Writes the data of one answer to `out`; false when the service has ended (an answer
// with no data that does not say more is coming).
bool writeAnswer(const std::vector<unsigned char>& answer, std::ofstream& out) {
  bool more = false;
  for (const unsigned char* p = answer.data(); p < answer.data() + answer.size();) {
    switch (*p++) {
      case isc_info_svc_to_eof: {
        const unsigned length = read2(p);
        p += 2;
        if (p + length > answer.data() + answer.size()) throw DbError("The backup service sent a damaged answer");
        out.write(reinterpret_cast<const char*>(p), length);
        p += length;
        more = more || length > 0;
        break;
      }
      case isc_info_truncated:
      case isc_info_data_not_ready:
      case isc_info_svc_timeout:
        more = true;
        break;
      case isc_info_end:
        return more;
      default:
        throw DbError("The backup service sent an answer that is not a backup");
    }
  }
  return more;
}

// Waits until the service has ended on the engine's side: the embedded engine's service
// thread goes on after the last data, and must not outlive the service manager's detach.
void awaitServiceEnd(IService* service) {
  const unsigned char receive[] = {isc_info_svc_running};
  unsigned char answer[16] = {};
  for (;;) {
    fb::call([&](Firebird::ThrowStatusWrapper* st) {
      service->query(st, 0, nullptr, sizeof receive, receive, sizeof answer, answer);
    });
    if (answer[0] != isc_info_svc_running || read2(answer + 1) != 4 || answer[3] == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

ServiceTarget serviceTarget(const std::string& connection) {
  if (!isServerConnection(connection)) return {"service_mgr", connection};
  // "inet://host[:port]/path": the path begins at the first "/" after the host.
  if (const auto scheme = connection.find("://"); scheme != std::string::npos) {
    const auto path = connection.find('/', scheme + 3);
    if (path == std::string::npos) throw DbError("No database path in " + connection);
    return {connection.substr(0, path) + "/service_mgr", connection.substr(path + 1)};
  }
  // "host:/path", "host/port:/path" (a Windows-style "host:C:/path" keeps its drive).
  const auto colon = connection.find(':');
  return {connection.substr(0, colon) + ":service_mgr", connection.substr(colon + 1)};
}

std::uintmax_t backupDatabase(const std::string& connection, const Credentials& who,
                              const std::filesystem::path& file) {
  const ServiceTarget target = serviceTarget(connection);
  const std::filesystem::path partial = file.string() + ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + partial.string());
  try {
    ServiceHandle service = attachServiceManager(target.serviceManager, who);
    startBackupToClient(service.get(), target.database);
    const unsigned char receive[] = {isc_info_svc_to_eof};
    std::vector<unsigned char> answer(kAnswerSize);
    do {
      fb::call([&](Firebird::ThrowStatusWrapper* st) {
        service->query(st, 0, nullptr, sizeof receive, receive, static_cast<unsigned>(answer.size()), answer.data());
      });
    } while (writeAnswer(answer, out));
    awaitServiceEnd(service.get());
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + partial.string());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    throw;
  }
  std::filesystem::rename(partial, file);
  return std::filesystem::file_size(file);
}

}  // namespace polling::db
