#pragma once
// Waits until an FTP server just started accepts the login of its account (Python's
// ftplib, FTP_TLS with the chain's CA when `caFile` is given), up to about twenty
// seconds: vsftpd refuses TLS logins for up to about a second after it starts ("530 Login
// incorrect"), and a server on a loaded machine may be slow to answer at all.
// Returns an empty text when the login went through, else what the last try said.
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace polling::test {

inline std::string awaitLogin(int port, const std::string& user, const std::string& password,
                              const std::string& caFile = "") {
  static const char kProbe[] =
      "import ftplib, ssl, sys, time\n"
      "password = sys.stdin.readline().strip()\n"
      "error = ''\n"
      "deadline = time.time() + 20\n"
      "while time.time() < deadline:\n"
      "    try:\n"
      "        if sys.argv[3]:\n"
      "            f = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=sys.argv[3]))\n"
      "        else:\n"
      "            f = ftplib.FTP()\n"
      "        f.connect('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
      "        f.login(sys.argv[2], password)\n"
      "        f.quit()\n"
      "        sys.exit(0)\n"
      "    except ftplib.all_errors as e:\n"
      "        error = str(e)\n"
      "        time.sleep(0.5)\n"
      "print(error)\n"
      "sys.exit(1)\n";
  const TempDir dir;
  std::ofstream(dir.file("probe.py")) << kProbe;
  const RunResult ready = run("echo '" + password + "' | /usr/bin/python3 '" + dir.file("probe.py") + "' " +
                              std::to_string(port) + " '" + user + "' '" + caFile + "'");
  return ready.exitCode == 0 ? "" : "no login within 20 s: " + ready.output;
}

}  // namespace polling::test
