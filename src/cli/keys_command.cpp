// `keys show`, `keys trust STORE FILE|-`, `keys list`: this store's signing key, and the
// keys its stations' packages must be signed with.
#include <fmt/core.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "logs/log_writer.hpp"
#include "package/store_keys.hpp"
#include "platform/program_dir.hpp"
#include "platform/store_identity.hpp"

namespace polling::cli {
namespace {

// A key text is a few hundred bytes.
constexpr std::streamsize kMostKeyTextBytes = 64 * 1024;

// Reads a key text from the named file, or from standard input when source is "-".
std::string readKeyText(const std::string& source) {
  std::ifstream file;
  if (source != "-") {
    file.open(source, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read " + source);
  }
  std::istream& in = source == "-" ? std::cin : file;
  // The buffer is one byte larger than the limit, so an oversized text can be told apart from one
  // exactly at the limit: 65,537 bytes read means too large.
  std::string text(static_cast<size_t>(kMostKeyTextBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Only a stream fault counts as an error; the eof and fail bits from a short read are the normal
  // end of a small text.
  if (in.bad()) throw std::runtime_error("Cannot read " + source);
  // gcount gives the number of bytes actually read, which drops the unused zero padding.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kMostKeyTextBytes))
    throw std::runtime_error(source + " is too large for a key: give the text keys show prints, or a PEM public key");
  return text;
}

// The recorded key's fingerprint, or why it does not read.
std::string recordedFingerprint(const std::string& store) {
  try {
    const auto key = package::recordedKey(store);
    // With no recorded key this returns an empty string, which runKeysTrust reads as nothing to
    // replace.
    return key ? key->fingerprint() : std::string();
  } catch (const std::runtime_error& e) {
    return std::string("does not read: ") + e.what();
  }
}

}  // namespace

std::string keysHelp() {
  return "Each store signs its packages with a key pair of its own: Keys/Store.key in the program\n"
         "directory, made by init (or at the first Process Out of an older installation).\n"
         "A receiving store checks every package against the key recorded for its station\n"
         "(Keys/Stations/<store>.pem):\n"
         "  signed with the recorded key                 taken in\n"
         "  signed with another key, or changed since    rejected\n"
         "  unsigned, or signed with a key not recorded  rejected when [GENERAL] REQUIRE_SIGNED_PACKAGES\n"
         "                                               is 1, taken in with a warning when it is 0\n"
         "With [GENERAL] TRUST_FIRST_KEY=1 the first key a station signs with is recorded.\n"
         "To exchange keys: keys show at the station, keys trust STORE FILE here, and compare the\n"
         "fingerprints over the phone.";
}

// Prints the own public key in the form keyText makes, labelled with this installation's default
// store code, ready to give to keys trust at a station.
int runKeysShow() {
  const app::StoreIdentity identity = app::readStoreIdentity(programDir());
  app::setDateTimeFormats();
  const package::PublicKey key = package::ownSigningKey().publicKey();
  std::cout << package::keyText(identity.defaultStore, key);
  return 0;
}

int runKeysTrust(app::Prompter& prompter, const std::string& store, const std::string& source) {
  app::setDateTimeFormats();
  const std::string text = readKeyText(source);
  // A key that does not parse raises an error naming the source and the store; it leaves
  // runKeysTrust, so nothing is recorded.
  const package::PublicKey key = [&] {
    try {
      return package::PublicKey::fromPem(text);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(source + ": " + e.what() + ": give the text keys show prints at " + store +
                               ", or its PEM public key");
    }
  }();
  // A key text that names its store must name the store given here; a plain PEM names none and
  // passes this check.
  if (const auto named = package::keyTextStore(text); named && *named != store) {
    prompter.error(fmt::format("{} is the key of store {}, not of {}: nothing recorded", source, *named, store));
    return 1;
  }
  if (package::isOwnKey(key)) {
    prompter.error(fmt::format("{} is this store's own key, not {}'s: run keys show at {} and give its output here",
                               source, store, store));
    return 1;
  }
  // Refuses a key already recorded for another store; the same store's key passes on to the
  // comparison below.
  if (const auto holder = package::stationOfKey(key); holder && *holder != store) {
    prompter.error(fmt::format("{} is recorded for {} already: a key signs for one store only, or {} could pose as "
                               "{}. Nothing recorded",
                               source, *holder, *holder, store));
    return 1;
  }
  // If the recorded key cannot be read, before holds the "does not read" message. That never
  // equals a fingerprint, so the new key is recorded and the message appears as the replaced one.
  const std::string before = recordedFingerprint(store);
  // Recording the key that is already there changes nothing and writes no log line, and it still
  // succeeds.
  if (before == key.fingerprint()) {
    std::cout << "Key " << key.fingerprint() << " is recorded for " << store << " already\n";
    return 0;
  }
  package::recordKey(store, key);
  const std::string line = "Signing key " + key.fingerprint() + " recorded for " + store + " (keys trust" +
                           (before.empty() ? std::string() : ", replacing " + before) + ")   (Key Recorded)";
  // The same line goes to the station's log and to the polling log.
  logs::writeStationLog(logs::kStep, store, line);
  logs::writePollingLog(logs::kStep, store, line);
  std::cout << "Recorded key " << key.fingerprint() << " for " << store
            << (before.empty() ? std::string() : " (it replaces " + before + ")") << "\n";
  return 0;
}

int runKeysList() {
  // An empty list returns before the date/time formats are set, since no recorded date is printed
  // then.
  const auto files = package::recordedKeyFiles();
  if (files.empty()) {
    std::cout << "No station key is recorded: keys trust STORE FILE records one\n";
    return 0;
  }
  app::setDateTimeFormats();
  // The header and the rows use the same widths, 6 and 41, so the columns line up.
  fmt::print("{:<6}{:<41}{}\n", "Store", "Fingerprint", "Recorded");
  for (const package::RecordedKeyFile& file : files)
    fmt::print("{:<6}{:<41}{}\n", file.store, recordedFingerprint(file.store), app::dateTimeText(file.recorded));
  return 0;
}

}  // namespace polling::cli
