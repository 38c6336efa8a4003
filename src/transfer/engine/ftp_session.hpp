#pragma once
// One FTP session over libcurl: one handle, so that the control connection is kept from
// one request to the next. Every request is bounded by the connect and response
// timeouts and aborted when a transfer stalls, so an unreachable or silent server never
// hangs the caller. With USE_TLS the login and every transfer go through explicit TLS
// (AUTH TLS), with the certificate checks of the job file, in passive mode whatever
// USED_PASSIVE says.
//
// Errors: TransferError naming the step that failed (connect, TLS handshake, login,
// folder, transfer; for a time-out, the step that took too long) and what to do, with
// libcurl's message in brackets. The connection and the TLS handshake each have
// kConnectSeconds, the login kLoginSeconds of its own. After an error
// that concerns the server as a whole (it cannot be reached, refuses the login, does not
// answer, fails TLS) every later request fails at once with the same error, without
// trying again. A folder the server
// does not let the account enter or create gives FolderDenied.
#include <curl/curl.h>

#include <chrono>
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

// The steps of a request, in the order a new connection goes through them; an error
// names the step it stopped at.
enum class Step { Connect, Tls, Login, Folder, Transfer };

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
  // never sees half a package; after a failure the ".part" is deleted when the server
  // still answers.
  void put(const std::filesystem::path& local, const std::string& dir, const std::string& name);
  // Writes the server file dir + name into `target`.
  void get(const std::string& dir, const std::string& name, const std::filesystem::path& target);
  void remove(const std::string& dir, const std::string& name);
  // Whether the server lets the account enter `dir`; creates nothing.
  bool enters(const std::string& dir);

  // The step the last request reached: where it stopped when it failed.
  Step step() const { return step_; }
  // Whether the server accepted AUTH TLS on the control connection.
  bool encrypted() const { return encrypted_; }

 private:
  // Resets the handle (keeping its connection) for a request to `address`.
  void start(const std::string& address);
  void perform();
  // Reports the transfer that `perform` runs next to progress_, if there is one.
  void followProgress(bool upload);
  // Called by libcurl about once a second: ends a step that went over its time and
  // passes the bytes moved on to progress_.
  static int watch(void* self, curl_off_t downTotal, curl_off_t downDone, curl_off_t upTotal, curl_off_t upDone);
  // Follows the commands sent and the replies received, to know the step under way.
  static int follow(CURL*, curl_infotype type, char* data, size_t size, void* self);
  void enter(Step step);
  // The error of a failed request: what failed, at which step, and what to do.
  std::string described(CURLcode code, const std::string& curlText) const;
  // Deletes what a failed upload left at `path`, as far as the server lets it.
  void removePart(const std::string& path);
  // Sends FTP commands ("*" before one: its failure is ignored).
  void command(const std::vector<std::string>& commands);
  std::string url(const std::string& dir, const std::string& name) const;

  Step step_ = Step::Connect;
  std::chrono::steady_clock::time_point stepStart_;
  bool overdue_ = false;       // watch() ended the request: step_ took too long
  bool uploading_ = false;     // the request's progress is that of an upload
  bool following_ = false;     // the request moves a file whose progress is told
  bool encrypted_ = false;
  std::string lastReply_;      // the server's last reply line
  Server server_;
  std::unique_ptr<CURL, void (*)(CURL*)> curl_;
  std::string fatal_;  // the error that ended the session, empty while it works
  Progress progress_;
};

}  // namespace ftpe
