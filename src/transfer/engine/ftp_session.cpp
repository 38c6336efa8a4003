#include "ftp_session.hpp"

#include <cstdio>
#include <sstream>

namespace ftpe {
namespace {

constexpr long kConnectSeconds = 15;
constexpr long kResponseSeconds = 30;
// A transfer that moves less than one byte a second for this long is aborted.
constexpr long kStallSeconds = 60;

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

std::string explained(CURLcode code, const std::string& text) {
  for (const TlsAdvice& advice : kTlsAdvice)
    if (advice.code == code) return std::string(advice.text) + " (" + text + ")";
  return text;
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

File openFile(const std::filesystem::path& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) throw TransferError("Cannot open " + path.string());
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
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseSeconds);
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
}

void FtpSession::followProgress(bool upload) {
  if (!progress_) return;
  curl_easy_setopt(curl_.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_.get(), CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl_.get(), CURLOPT_XFERINFOFUNCTION,
                   upload ? &FtpSession::uploadProgress : &FtpSession::downloadProgress);
}

int FtpSession::uploadProgress(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done) {
  static_cast<FtpSession*>(self)->progress_(done, total);
  return 0;
}

int FtpSession::downloadProgress(void* self, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  static_cast<FtpSession*>(self)->progress_(done, total);
  return 0;
}

void FtpSession::perform() {
  if (!fatal_.empty()) throw TransferError(fatal_);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl_.get());
  curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, nullptr);
  if (code == CURLE_OK) return;
  const std::string text = explained(code, *error ? error : curl_easy_strerror(code));
  if (concernsServer(code)) fatal_ = text;
  if (code == CURLE_REMOTE_ACCESS_DENIED) throw FolderDenied(text);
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
  const File file = openFile(local, "rb");
  const std::string part = name + ".part";
  start(url(dir, part));
  curl_easy_setopt(curl_.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_.get(), CURLOPT_READDATA, file.get());
  curl_easy_setopt(curl_.get(), CURLOPT_INFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::filesystem::file_size(local)));
  curl_easy_setopt(curl_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
  followProgress(true);
  perform();
  // "*": an older copy that is not there is no error. Some servers refuse to rename
  // onto an existing file, hence the delete first.
  command({"*DELE " + joined(dir, name), "RNFR " + joined(dir, part), "RNTO " + joined(dir, name)});
}

void FtpSession::get(const std::string& dir, const std::string& name, const std::filesystem::path& target) {
  File file = openFile(target, "wb");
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
