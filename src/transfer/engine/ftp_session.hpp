#pragma once
// One FTP session over libcurl: one handle, so that the control connection is kept from
// one request to the next. Every request is bounded by the connect and response
// timeouts and aborted when a transfer stalls, so an unreachable or silent server never
// hangs the caller. With USE_TLS the login and every transfer go through explicit TLS
// (AUTH TLS), with the certificate checks of the job file, in passive mode whatever
// USED_PASSIVE says.
//
// Errors: TransferError with libcurl's message, after a plain explanation for the TLS
// failures (no TLS at the server, a certificate that does not verify). After an error
// that concerns the server as a whole (it cannot be reached, refuses the login, does not
// answer, fails TLS) every later request fails at once with the same error, without
// trying again. A folder the server
// does not let the account enter or create gives FolderDenied.
#include <curl/curl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "job_file.hpp"

namespace ftpe {

class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server refused to enter a folder of the request, and to create it where it was
// asked to.
class FolderDenied : public TransferError {
 public:
  using TransferError::TransferError;
};

class FtpSession {
 public:
  explicit FtpSession(const Server& server);

  // Called with the bytes moved and the size (0 while unknown) as the next put or get
  // moves its file; an empty function stops the calls.
  using Progress = std::function<void(long long done, long long total)>;
  void onProgress(Progress progress) { progress_ = std::move(progress); }

  // The names in a server folder; a missing folder is created (empty).
  std::vector<std::string> list(const std::string& dir);
  // Puts `local` into the server folder `dir` as `name`, creating missing folders. The
  // file travels under name + ".part" and is renamed when complete, so that a receiver
  // never sees half a package.
  void put(const std::filesystem::path& local, const std::string& dir, const std::string& name);
  // Writes the server file dir + name into `target`.
  void get(const std::string& dir, const std::string& name, const std::filesystem::path& target);
  void remove(const std::string& dir, const std::string& name);
  // Whether the server lets the account enter `dir`; creates nothing.
  bool enters(const std::string& dir);

 private:
  // Resets the handle (keeping its connection) for a request to `address`.
  void start(const std::string& address);
  void perform();
  // Reports the transfer that `perform` runs next to progress_, if there is one.
  void followProgress(bool upload);
  static int uploadProgress(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done);
  static int downloadProgress(void* self, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t);
  // Sends FTP commands ("*" before one: its failure is ignored).
  void command(const std::vector<std::string>& commands);
  std::string url(const std::string& dir, const std::string& name) const;

  Server server_;
  std::unique_ptr<CURL, void (*)(CURL*)> curl_;
  std::string fatal_;  // the error that ended the session, empty while it works
  Progress progress_;
};

}  // namespace ftpe
