/*
 * Runs the connection check by driving an FtpSession directly: one listing of /Polling walks the
 * session through connect, TLS, login, folder and data connection, and a probe file is then put
 * and removed. When the listing throws, the session's step() says where it stopped. Each step
 * before that one is reported as passed, and that one as failed with the error text. A failed put
 * ends the check before the remove.
 */
#include "server_check.hpp"

#include <array>

#include "ftp_session.hpp"

namespace ftpe {
namespace {

// The trailing slash is kept because list, put and remove take it as the folder.
constexpr const char* kTop = "/Polling/";

// The steps of the first request (list /Polling), in the order it reaches them.
struct FirstStep {
  Step step;
  const char* caption;  // completed with the host, the account or the folder
};
// The order must be the session's own, since checkServer reports every entry before the failing
// one as passed.
constexpr std::array<FirstStep, 5> kFirstSteps{{
    {Step::Connect, "Connect to "},
    {Step::Tls, "TLS handshake"},
    {Step::Login, "Login as "},
    {Step::Folder, "Folder /Polling"},
    {Step::Transfer, "List /Polling (data connection)"},
}};

std::string captionOf(const FirstStep& s, const Server& server) {
  if (s.step == Step::Connect) return s.caption + server.host;
  if (s.step == Step::Login) return s.caption + server.user;
  return s.caption;
}

// How TLS went, for a session that got through the login.
CheckStep tlsStep(const Server& server, const FtpSession& session) {
  // Only called once the session is past TLS, so the step is always passed; the remark tells
  // whether the traffic was encrypted and whether the certificate was checked.
  if (server.tls == Tls::Never)
    return {"TLS handshake", true, "not asked, USE_TLS 0: the password and the packages travel in clear"};
  if (!session.encrypted()) return {"TLS handshake", true, "the server offers no TLS: USE_TLS 1 went on in clear"};
  return {"TLS handshake", true, server.verify ? "certificate verified" : "certificate not verified, TLS_VERIFY 0"};
}

}  // namespace

std::string rootFolderAdvice(const std::string& top) {
  return "Cannot create or enter " + top +
         " at the FTP account's root: the account must be chrooted to its home or the folder created by the "
         "administrator, writable by the account";
}

std::vector<CheckStep> checkServer(const Server& server, const std::filesystem::path& probe) {
  std::vector<CheckStep> steps;
  FtpSession session(server);
  try {
    session.list(kTop);
  } catch (const TransferError& e) {
    // A failure at Login yields Connect as passed, the TLS remark from tlsStep, and then Login as
    // failed.
    for (const FirstStep& s : kFirstSteps) {
      if (s.step == session.step()) {
        std::string text = e.what();
        // A folder failure usually means a missing /Polling or an account not chrooted, so the
        // admin advice is added.
        if (s.step == Step::Folder) text += ". " + rootFolderAdvice("/Polling");
        steps.push_back({captionOf(s, server), false, text});
        return steps;
      }
      steps.push_back(s.step == Step::Tls ? tlsStep(server, session) : CheckStep{captionOf(s, server), true, ""});
    }
    return steps;
  }
  // The listing succeeded, so all five steps passed.
  for (const FirstStep& s : kFirstSteps)
    steps.push_back(s.step == Step::Tls ? tlsStep(server, session) : CheckStep{captionOf(s, server), true, ""});
  const std::string name = probe.filename().string();
  try {
    session.put(probe, kTop, name);
    steps.push_back({"Create the probe file /Polling/" + name, true, ""});
  } catch (const TransferError& e) {
    steps.push_back({"Create the probe file /Polling/" + name, false,
                     std::string(e.what()) + ". The FTP account must be allowed to create, rename and delete files "
                                             "in /Polling"});
    return steps;
  }
  try {
    session.remove(kTop, name);
    steps.push_back({"Remove the probe file", true, ""});
  } catch (const TransferError& e) {
    steps.push_back({"Remove the probe file", false,
                     std::string(e.what()) + ". The FTP account must be allowed to delete files in /Polling"});
  }
  return steps;
}

}  // namespace ftpe
