#include "ftp_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

namespace ftpe {
namespace {

// Time-outs of the steps before the first command of a request can run.
constexpr long kConnectSeconds = 15;
constexpr long kLoginSeconds = 30;
constexpr long kResponseSeconds = 30;
// A transfer that moves less than one byte a second for this long is aborted.
constexpr long kStallSeconds = 60;
// How long a closing TLS connection waits for the server to close its side.
constexpr int kDrainMilliseconds = 5000;

using SList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Errors after which no further request to the same server can succeed.
bool concernsServer(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return true;
    default:
      return false;
  }
}

// What a TLS failure means to the person who keeps the settings; libcurl's own text
// follows in brackets.
struct TlsAdvice {
  CURLcode code;
  const char* text;
};
constexpr TlsAdvice kTlsAdvice[] = {
    {CURLE_USE_SSL_FAILED,
     "The FTP server does not offer encryption (TLS), which USE_TLS 2 requires: the user name and password "
     "were not sent"},
    {CURLE_PEER_FAILED_VERIFICATION,
     "The FTP server's certificate could not be verified: TLS_CA_FILE must name the CA that signed it, and "
     "SERVER_HOSTNAME a name the certificate carries"},
    {CURLE_SSL_CACERT_BADFILE, "The CA file named in TLS_CA_FILE cannot be read"},
    {CURLE_SSL_CONNECT_ERROR, "The encrypted connection (TLS) to the FTP server could not be set up"},
};

// The steps as an error names them, with the time each may take (0: bounded by the
// response and stall time-outs alone).
struct StepText {
  Step step;
  const char* name;
  long seconds;
};
constexpr StepText kSteps[] = {
    {Step::Connect, "Connect", kConnectSeconds},
    {Step::Tls, "TLS handshake", kConnectSeconds},
    {Step::Login, "Login", kLoginSeconds},
    {Step::Folder, "Folder", 0},
    {Step::Transfer, "Transfer", 0},
};

const StepText& textOf(Step step) {
  for (const StepText& s : kSteps)
    if (s.step == step) return s;
  return kSteps[0];
}

// The step each FTP command belongs to; any other command is part of the transfer.
struct CommandStep {
  const char* command;
  Step step;
};
constexpr CommandStep kCommandSteps[] = {
    {"AUTH", Step::Tls},    {"PBSZ", Step::Tls},    {"PROT", Step::Tls},  {"USER", Step::Login},
    {"PASS", Step::Login},  {"ACCT", Step::Login},  {"PWD", Step::Folder}, {"CWD", Step::Folder},
    {"MKD", Step::Folder},  {"CDUP", Step::Folder},
};

Step stepOf(const std::string& command) {
  const std::string verb = command.substr(0, command.find(' '));
  for (const CommandStep& c : kCommandSteps)
    if (verb == c.command) return c.step;
  return Step::Transfer;
}

// Words of the replies with which servers refuse a login in clear text (vsftpd "must use
// encryption", ProFTPD "SSL/TLS required", Pure-FTPd "cleartext sessions").
constexpr const char* kClearTextRefusals[] = {"encrypt", "tls", "ssl", "cleartext", "clear text"};

bool refusesClearText(std::string reply) {
  std::transform(reply.begin(), reply.end(), reply.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(std::begin(kClearTextRefusals), std::end(kClearTextRefusals),
                     [&](const char* word) { return reply.find(word) != std::string::npos; });
}

bool isConnectFailure(CURLcode code) {
  return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_WEIRD_SERVER_REPLY ||
         code == CURLE_GOT_NOTHING;
}

// Closes a socket of a TLS session only once the server has closed its side, reading
// what is still on the way. A TLS 1.3 server sends its session tickets after the
// handshake; during an upload nothing reads them, and a socket closed with unread bytes
// is reset (RST) instead of closed, so that the server can lose the end of the upload
// and answer 426 (vsftpd), or refuse the next data connection's session reuse (522).
// Half-closing first lets the server see the end of the data; the wait is bounded.
int closeAfterServer(void*, curl_socket_t socket) {
  ::shutdown(socket, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{socket, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    if (::recv(socket, buffer, sizeof buffer, 0) <= 0) break;
  }
  return ::close(socket);
}

size_t appendText(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The server path of a file in a folder, as FTP commands take it.
std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Opens a local file to read or to write anew; never through a symbolic link, which may
// lead out of the polling root.
File openFile(const std::filesystem::path& path, bool write) {
  const int fd = ::open(path.c_str(), (write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ELOOP)
    throw TransferError(path.string() + " is a symbolic link: the engine reads and writes packages only, not links");
  if (fd < 0) throw TransferError("Cannot open " + path.string() + ": " + std::strerror(errno));
  File f(::fdopen(fd, write ? "wb" : "rb"));
  if (!f) {
    ::close(fd);
    throw TransferError("Cannot open " + path.string());
  }
  return f;
}

}  // namespace

FtpSession::FtpSession(const Server& server) : server_(server), curl_(curl_easy_init(), curl_easy_cleanup) {
  if (!curl_) throw TransferError("Cannot start the FTP client");
}

std::string FtpSession::url(const std::string& dir, const std::string& name) const {
  // Each folder is one escaped segment ("#" in package names would end a URL); a
  // leading "/" names the server's root rather than the login folder.
  std::string out = "ftp://" + server_.host + "/";
  if (!dir.empty() && dir.front() == '/') out += "%2F";
  std::stringstream segments(dir);
  std::string segment;
  const auto escape = [&](const std::string& text) {
    char* e = curl_easy_escape(curl_.get(), text.c_str(), static_cast<int>(text.size()));
    std::string s = e ? e : "";
    curl_free(e);
    return s;
  };
  while (std::getline(segments, segment, '/'))
    if (!segment.empty()) out += escape(segment) + "/";
  return out + escape(name);
}

void FtpSession::start(const std::string& address) {
  CURL* c = curl_.get();
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, server_.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, server_.password.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl counts the greeting, the TLS handshake and the login as part of connecting;
  // watch() holds each step to its own time within this bound.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 2 * kConnectSeconds + kLoginSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseSeconds);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &FtpSession::watch);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &FtpSession::follow);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  uploading_ = false;
  following_ = false;
  overdue_ = false;
  lastReply_.clear();
  enter(Step::Connect);
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, kConnectSeconds * 1000);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // Active mode: the server connects back to the address of the control connection.
  // Not with TLS: a firewall or NAT cannot read an encrypted PORT command to let the
  // server's connection through, and libcurl 7.88 cannot put TLS on an active data
  // connection at all.
  if (server_.tls == Tls::Never) {
    if (!server_.passive) curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    return;
  }
  // Explicit TLS: "AUTH TLS" before the login, then the control and data connections
  // encrypted alike.
  const long level = server_.tls == Tls::Required ? CURLUSESSL_ALL : CURLUSESSL_TRY;
  curl_easy_setopt(c, CURLOPT_USE_SSL, level);
  curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, server_.verify ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, server_.verify ? 2L : 0L);
  if (!server_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server_.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_SSLVERSION,
                   static_cast<long>(server_.tlsMax == TlsMax::V1_3 ? CURL_SSLVERSION_MAX_TLSv1_3
                                                                    : CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &closeAfterServer);
}

void FtpSession::followProgress(bool upload) {
  uploading_ = upload;
  following_ = true;
}

void FtpSession::enter(Step step) {
  step_ = step;
  stepStart_ = std::chrono::steady_clock::now();
}

int FtpSession::watch(void* self, curl_off_t downTotal, curl_off_t downDone, curl_off_t upTotal, curl_off_t upDone) {
  auto* session = static_cast<FtpSession*>(self);
  const long limit = textOf(session->step_).seconds;
  if (limit > 0 && std::chrono::steady_clock::now() - session->stepStart_ > std::chrono::seconds(limit)) {
    session->overdue_ = true;
    return 1;
  }
  if (session->following_ && session->progress_) {
    if (session->uploading_)
      session->progress_(upDone, upTotal);
    else
      session->progress_(downDone, downTotal);
  }
  return 0;
}

int FtpSession::follow(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* session = static_cast<FtpSession*>(self);
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (type == CURLINFO_HEADER_IN && !line.empty()) {
    // A reply of several lines arrives line by line; the last one carries the code.
    session->lastReply_ = line.substr(line.rfind('\n') + 1);
    if (session->step_ == Step::Tls && session->lastReply_.rfind("234", 0) == 0) session->encrypted_ = true;
  } else if (type == CURLINFO_HEADER_OUT && !line.empty()) {
    const Step step = stepOf(line);
    // The session's own goodbye is no step of the request.
    if (line.rfind("QUIT", 0) != 0 && step != session->step_) session->enter(step);
  }
  return 0;
}

std::string FtpSession::described(CURLcode code, const std::string& curlText) const {
  const StepText& step = textOf(step_);
  const std::string name = step.name;
  // A refused login is named as such whatever libcurl made of it: some servers close
  // the connection after their refusal, which libcurl may report as a time-out.
  const bool refused = !lastReply_.empty() && (lastReply_[0] == '4' || lastReply_[0] == '5');
  if (step_ == Step::Login && refused) {
    if (server_.tls == Tls::Never && refusesClearText(lastReply_))
      return "Login failed: the FTP server refuses logins in clear text (" + lastReply_ +
             "): set USE_TLS to 2 (or 1), with TLS_CA_FILE naming the CA of its certificate";
    return "Login failed: the FTP server refused the account (" + lastReply_ + "): check USER_NAME and PASSWORD";
  }
  if (overdue_)
    return name + " timed out: the FTP server " + server_.host + " did not get through it within " +
           std::to_string(step.seconds) + " s";
  if (code == CURLE_OPERATION_TIMEDOUT) return name + " timed out (" + curlText + ")";
  for (const TlsAdvice& advice : kTlsAdvice)
    if (advice.code == code) return "TLS handshake failed: " + std::string(advice.text) + " (" + curlText + ")";
  if (step_ == Step::Connect && isConnectFailure(code))
    return "Connect failed: cannot reach the FTP server " + server_.host +
           ": check SERVER_HOSTNAME and that the server runs (" + curlText + ")";
  return name + " failed: " + curlText;
}

void FtpSession::perform() {
  if (!fatal_.empty()) throw TransferError(fatal_);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl_.get());
  curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, nullptr);
  if (code == CURLE_OK) return;
  const std::string text = described(code, *error ? error : curl_easy_strerror(code));
  if (concernsServer(code) || overdue_ || step_ == Step::Login) fatal_ = text;
  if (code == CURLE_REMOTE_ACCESS_DENIED && step_ != Step::Login) throw FolderDenied(text);
  throw TransferError(text);
}

void FtpSession::command(const std::vector<std::string>& commands) {
  SList list(nullptr, curl_slist_free_all);
  for (const std::string& c : commands) {
    curl_slist* grown = curl_slist_append(list.get(), c.c_str());
    if (!grown) throw TransferError("Out of memory");
    list.release();
    list.reset(grown);
  }
  // No folder in the address: the commands name their paths in full.
  start("ftp://" + server_.host + "/");
  curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl_.get(), CURLOPT_QUOTE, list.get());
  perform();
}

std::vector<std::string> FtpSession::list(const std::string& dir) {
  std::string text;
  start(url(dir, ""));
  curl_easy_setopt(curl_.get(), CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, appendText);
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, &text);
  perform();
  std::vector<std::string> names;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Some servers list "folder/name".
    if (const auto slash = line.rfind('/'); slash != std::string::npos) line.erase(0, slash + 1);
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

void FtpSession::put(const std::filesystem::path& local, const std::string& dir, const std::string& name) {
  const File file = openFile(local, false);
  const std::string part = name + ".part";
  start(url(dir, part));
  curl_easy_setopt(curl_.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_.get(), CURLOPT_READDATA, file.get());
  curl_easy_setopt(curl_.get(), CURLOPT_INFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::filesystem::file_size(local)));
  curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
  followProgress(true);
  try {
    perform();
  } catch (const TransferError&) {
    removePart(joined(dir, part));
    throw;
  }
  // "*": an older copy that is not there is no error. Some servers refuse to rename
  // onto an existing file, hence the delete first.
  command({"*DELE " + joined(dir, name), "RNFR " + joined(dir, part), "RNTO " + joined(dir, name)});
}

void FtpSession::removePart(const std::string& path) {
  // After an error that ended the session there is no connection to send it on.
  if (!fatal_.empty()) return;
  try {
    command({"*DELE " + path});
  } catch (const TransferError&) {
    // The upload's own error is the one to report; the next upload replaces the file.
  }
}

void FtpSession::get(const std::string& dir, const std::string& name, const std::filesystem::path& target) {
  File file = openFile(target, true);
  start(url(dir, name));
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, file.get());
  followProgress(false);
  perform();
  if (std::fclose(file.release()) != 0) throw TransferError("Cannot write " + target.string());
}

bool FtpSession::enters(const std::string& dir) {
  // A folder address without a body: libcurl changes into each folder and stops there.
  start(url(dir.empty() || dir.back() == '/' ? dir : dir + "/", ""));
  curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 1L);
  try {
    perform();
    return true;
  } catch (const FolderDenied&) {
    return false;
  }
}

void FtpSession::remove(const std::string& dir, const std::string& name) { command({"DELE " + joined(dir, name)}); }

}  // namespace ftpe
