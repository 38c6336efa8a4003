#pragma once
// Certificates for the TLS tests, made with the openssl command line in a temporary
// directory they own (removed with them; the test may put files of its own there too):
// a CA of the test's own, and server certificates (certificate and key in one PEM file,
// as the test FTP server takes them) signed by it or self-signed. EC keys keep them quick
// to make. Throws std::runtime_error when openssl fails or a file cannot be written.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"

namespace polling::test {

class TestCertificates {
 public:
  TestCertificates() {
    openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Test Chain CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
            " -keyout " + quoted(file("ca.key")) + " -out " + quoted(caFile()));
  }

  // A file of the certificates' directory.
  std::string file(const std::string& name) const { return dir_.file(name); }

  // The CA's certificate: what TLS_CA_FILE names.
  std::string caFile() const { return file("ca.pem"); }

  // The server's key: EC keeps the tests quick; RSA is what vsftpd's default cipher list
  // needs below TLS 1.3 (and what Debian's own snakeoil certificate has).
  enum class Key { Ec, Rsa };

  // A server certificate for the subject alternative name `altName` ("IP:127.0.0.1",
  // "DNS:ftp.example"), signed by the CA; returns the PEM file of certificate and key.
  std::string signedServer(const std::string& name, const std::string& altName, Key type = Key::Ec) const {
    const std::string key = file(name + ".key");
    const std::string request = file(name + ".csr");
    const std::string extensions = file(name + ".ext");
    const std::string certificate = file(name + ".crt");
    const std::string newKey = type == Key::Rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:prime256v1";
    openssl("req -newkey " + newKey + " -nodes -subj '/CN=" + name + "' -keyout " + quoted(key) + " -out " +
            quoted(request));
    std::ofstream(extensions) << "subjectAltName=" << altName << "\n";
    openssl("x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(caFile()) + " -CAkey " +
            quoted(file("ca.key")) + " -CAcreateserial -extfile " + quoted(extensions) + " -out " +
            quoted(certificate));
    return joined(name, certificate, key);
  }

  // A self-signed server certificate for `altName` that no CA vouches for.
  std::string selfSignedServer(const std::string& name, const std::string& altName) const {
    const std::string key = file(name + ".key");
    const std::string certificate = file(name + ".crt");
    openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
            "' -addext " + quoted("subjectAltName=" + altName) + " -keyout " + quoted(key) + " -out " +
            quoted(certificate));
    return joined(name, certificate, key);
  }

 private:
  static std::string quoted(const std::string& text) { return "'" + text + "'"; }

  static void openssl(const std::string& args) {
    const RunResult result = run("openssl " + args);
    if (result.exitCode != 0) throw std::runtime_error("openssl " + args + " failed: " + result.output);
  }

  // The PEM file `name`.pem: the certificate followed by its key.
  std::string joined(const std::string& name, const std::string& certificate, const std::string& key) const {
    const std::string pem = file(name + ".pem");
    std::ofstream out(pem, std::ios::binary);
    for (const std::string& part : {certificate, key}) {
      std::ifstream in(part, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + part);
      out << in.rdbuf();
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + pem);
    return pem;
  }

  TempDir dir_;
};

}  // namespace polling::test
