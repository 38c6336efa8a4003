#pragma once
// Polling.ini: the one settings object of the program, its keys with their defaults, and
// the conversions of its value forms.
//
// Every read names its default, which applies only when the key is absent; every write
// is on disk before it returns (the file is written owner-only: it holds the FTP
// password). Errors: std::runtime_error when the file cannot be read or written;
// IniLineError when a value to write holds a line break or NUL; ConversionError when a
// number or date key holds something else.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/date_text.hpp"
#include "platform/ini_file.hpp"
#include "platform/text.hpp"

namespace polling::settings {

// The run-time library's conversion error: "'abc' is not a valid integer value",
// "'abc' is not a valid date".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using polling::parseInteger;
using polling::trim;
using polling::upper;
// As parseInteger; throws ConversionError "'<text>' is not a valid integer value".
long long toInteger(const std::string& text);

// The polling root used when POLLING_PATH is absent.
inline constexpr const char* kDefaultPollingRoot = "/opt/VelDev/Office/DB/Polling";

struct Key {
  const char* section;
  const char* name;
  const char* defaultValue;
};

// Section GENERAL.
inline constexpr Key kPollingPath{"GENERAL", "POLLING_PATH", kDefaultPollingRoot};
inline constexpr Key kChangedDays{"GENERAL", "CHANGED_DAYS", "0"};
inline constexpr Key kChangedDaysTF{"GENERAL", "CHANGED_DAYS_TF", "1"};
inline constexpr Key kSupplierLink{"GENERAL", "SUPPLIER_LINK", "N"};
inline constexpr Key kAllPriceLevel{"GENERAL", "ALL_PRICE_LEVEL", "N"};
inline constexpr Key kClearDataFirst{"GENERAL", "CLEAR_DATA_FIRST", "N"};
inline constexpr Key kClearChild{"GENERAL", "CLEAR_CHILD", "N"};
inline constexpr Key kPollingLogFileSize{"GENERAL", "POLLINGLOG_FILESIZE", "0"};
inline constexpr Key kStationLogFileSize{"GENERAL", "STATIONLOG_FILESIZE", "0"};
inline constexpr Key kDeleteFromDay{"GENERAL", "DELETE_FROM_DAY", "999"};
inline constexpr Key kDeleteToDay{"GENERAL", "DELETE_TO_DAY", "999"};
// The chain's package key: when set, the combined archive's entries are written with
// AES-256 under it, and Process In opens encrypted packages with it. Empty: plain packages.
inline constexpr Key kPackageKey{"GENERAL", "PACKAGE_KEY", ""};

// Section CONFIRMATION.
inline constexpr Key kConfirmRemove{"CONFIRMATION", "CONFIRM_REMOVE", "N"};
inline constexpr Key kConfirmCopy{"CONFIRMATION", "CONFIRM_COPY", "N"};
inline constexpr Key kConfirmPaste{"CONFIRMATION", "CONFIRM_PASTE", "N"};
inline constexpr Key kConfirmProcessOut{"CONFIRMATION", "CONFIRM_PROCESS_OUT", "N"};
inline constexpr Key kConfirmProcessIn{"CONFIRMATION", "CONFIRM_PROCESS_IN", "N"};
inline constexpr Key kConfirmExchange{"CONFIRMATION", "CONFIRM_EXCHANGE", "N"};
inline constexpr Key kConfirmDeleteSuppStkCust{"CONFIRMATION", "CONFIRM_DELETE_SUPP_STK_CUST", "N"};
inline constexpr Key kTextDeleteSuppStkCust{"CONFIRMATION", "TEXT_DELETE_SUPP_STK_CUST", "#"};

// Section LAYOUT: where the main window's tool bar docks ("TOP", "RIGHT", "BOTTOM",
// "LEFT") and how its station list shows ("LARGE", "SMALL", "LIST", "DETAILS").
inline constexpr Key kToolBar{"LAYOUT", "TOOL_BAR", "TOP"};
inline constexpr Key kViewStyle{"LAYOUT", "VIEW_STYLE", "DETAILS"};

// Section CONNECTION.
inline constexpr Key kConnectionType{"CONNECTION", "CONNECTION_TYPE", ""};
inline constexpr Key kConnectionFile{"CONNECTION", "CONNECTION_FILE", ""};

// Section FTP: the Preferences dialog and the FTP job writer read it with different
// defaults, and both are kept.
inline constexpr const char* kLoopbackHost = "localhost";
inline constexpr Key kServerHostname{"FTP", "SERVER_HOSTNAME", kLoopbackHost};
inline constexpr Key kUserName{"FTP", "USER_NAME", "administrator"};
inline constexpr Key kPassword{"FTP", "PASSWORD", "1234567890"};
inline constexpr Key kUsedPassive{"FTP", "USED_PASSIVE", "0"};
inline constexpr Key kCreateLogFile{"FTP", "CREATE_LOG_FILE", "0"};
inline constexpr Key kReplaceLocalExistsFile{"FTP", "REPLACE_LOCAL_EXISTS_FILE", "0"};
inline constexpr Key kDeleteFtpFileAfterReceived{"FTP", "DELETE_FTP_FILE_AFTER_RECEIVED", "0"};
inline constexpr Key kJobServerHostname{"FTP", "SERVER_HOSTNAME", kLoopbackHost};
inline constexpr Key kJobUserName{"FTP", "USER_NAME", kLoopbackHost};
inline constexpr Key kJobPassword{"FTP", "PASSWORD", kLoopbackHost};
inline constexpr Key kJobUsedPassive{"FTP", "USED_PASSIVE", "F"};
inline constexpr Key kJobCreateLogFile{"FTP", "CREATE_LOG_FILE", "F"};
inline constexpr Key kJobReplaceLocalExistsFile{"FTP", "REPLACE_LOCAL_EXISTS_FILE", "F"};
inline constexpr Key kJobDeleteFtpFileAfterReceived{"FTP", "DELETE_FTP_FILE_AFTER_RECEIVED", "F"};
// Explicit TLS: USE_TLS "0" never, "1" when the server offers it, "2" required;
// TLS_VERIFY "1" checks the server's certificate and name, "0" does not; TLS_CA_FILE the
// CA bundle to check with, empty for the system's.
inline constexpr Key kUseTls{"FTP", "USE_TLS", "0"};
inline constexpr Key kTlsVerify{"FTP", "TLS_VERIFY", "1"};
inline constexpr Key kTlsCaFile{"FTP", "TLS_CA_FILE", ""};
// The highest TLS version the engine offers, "1.2" or "1.3". 1.2 by default: over TLS 1.3
// with libcurl 7.88, ProFTPD refuses data connections that cannot resume the session
// ("client did not reuse TLS session"), whatever the client does when it closes them.
inline constexpr const char* kTlsVersions[] = {"1.2", "1.3"};
inline constexpr Key kTlsMaxVersion{"FTP", "TLS_MAX_VERSION", "1.2"};

// Section SALES_TRANSACTION: "1"/"0" flags read as integers.
inline constexpr Key kPosSales{"SALES_TRANSACTION", "POS_SALES", "0"};
inline constexpr Key kPosSalesDtl{"SALES_TRANSACTION", "POS_SALESDTL", "0"};
inline constexpr Key kPosPayment{"SALES_TRANSACTION", "POS_PAYMENT", "0"};
inline constexpr Key kPosPaySumm{"SALES_TRANSACTION", "POS_PAYSUMM", "0"};
inline constexpr Key kPosCloseInfo{"SALES_TRANSACTION", "POS_CLOSEINFO", "0"};
inline constexpr Key kPosTransVoid{"SALES_TRANSACTION", "POS_TRANSVOID", "0"};
inline constexpr Key kPosTimeAttendance{"SALES_TRANSACTION", "POS_TIME_ATTENDANCE", "0"};

// Section HISTORY: dates "DD/MM/YYYY".
inline constexpr Key kLastProcessOut{"HISTORY", "LAST_PROCESS_OUT", ""};
inline constexpr Key kLastProcessIn{"HISTORY", "LAST_PROCESS_IN", ""};

// Section SCHEDULE: "T"/"F" flags, times "HH:MM", positions 1 to 4 and repeats in
// minutes, as the schedule runner reads them. The Schedule Setup dialog shows absent
// positions as 1, 2, 3, 4 (kSetupSequence*), the runner as 1.
inline constexpr Key kScheduleAuto{"SCHEDULE", "AUTO", "F"};
inline constexpr Key kProcessInOut{"SCHEDULE", "PROCESS_INOUT", "1"};
inline constexpr Key kMinimizeScreen{"SCHEDULE", "MINIMIZE_SCREEN", "F"};
inline constexpr Key kProcessInTF{"SCHEDULE", "PROCESS_IN_TF", "F"};
inline constexpr Key kProcessOutTF{"SCHEDULE", "PROCESS_OUT_TF", "F"};
inline constexpr Key kFtpUploadTF{"SCHEDULE", "FTP_UPLOAD_TF", "F"};
inline constexpr Key kFtpDownloadTF{"SCHEDULE", "FTP_DOWNLOAD_TF", "F"};
inline constexpr Key kProcessInTime{"SCHEDULE", "PROCESS_IN_TIME", "00:00"};
inline constexpr Key kProcessOutTime{"SCHEDULE", "PROCESS_OUT_TIME", "00:00"};
inline constexpr Key kFtpUploadTime{"SCHEDULE", "FTP_UPLOAD", "00:00"};
inline constexpr Key kFtpDownloadTime{"SCHEDULE", "FTP_DOWNLOAD", "00:00"};
inline constexpr Key kSequenceIn{"SCHEDULE", "SEQUENCE_IN", "1"};
inline constexpr Key kSequenceOut{"SCHEDULE", "SEQUENCE_OUT", "1"};
inline constexpr Key kSequenceFtpUpload{"SCHEDULE", "SEQUENCE_FTP_UPLOAD", "1"};
inline constexpr Key kSequenceFtpDownload{"SCHEDULE", "SEQUENCE_FTP_DOWNLOAD", "1"};
inline constexpr Key kSetupSequenceIn{"SCHEDULE", "SEQUENCE_IN", "1"};
inline constexpr Key kSetupSequenceOut{"SCHEDULE", "SEQUENCE_OUT", "2"};
inline constexpr Key kSetupSequenceFtpUpload{"SCHEDULE", "SEQUENCE_FTP_UPLOAD", "3"};
inline constexpr Key kSetupSequenceFtpDownload{"SCHEDULE", "SEQUENCE_FTP_DOWNLOAD", "4"};
inline constexpr Key kContinueIn{"SCHEDULE", "CONTINUE_IN", "0"};
inline constexpr Key kContinueOut{"SCHEDULE", "CONTINUE_OUT", "0"};
inline constexpr Key kContinueUpload{"SCHEDULE", "CONTINUE_UPLOAD", "0"};
inline constexpr Key kContinueDownload{"SCHEDULE", "CONTINUE_DOWNLOAD", "0"};
// "1": the schedule's Process In also takes in the packages of earlier days that wait in
// Files/ (a package written before midnight and fetched after it); "0": today's only.
inline constexpr Key kProcessInWaiting{"SCHEDULE", "PROCESS_IN_WAITING", "0"};

// Section STATUS: a station whose last Process Out or Process In is older than this many
// hours is late for the status command and its monitoring check.
inline constexpr Key kLateAfterHours{"STATUS", "LATE_AFTER_HOURS", "26"};

// "1" while a chain moves to a package key: plain packages and packages without a
// manifest are still taken in although a key is set. "0": with a key, only packages
// encrypted under it, with their manifest.
inline constexpr Key kAcceptPlainPackages{"GENERAL", "ACCEPT_PLAIN_PACKAGES", "0"};
// The signatures of received packages, while a chain moves over to them: "1" rejects a
// package that is not signed with the key recorded for its station (unsigned, or a key not
// recorded); "0" takes it in with a warning. A package signed with another key than the
// recorded one is rejected either way.
inline constexpr Key kRequireSignedPackages{"GENERAL", "REQUIRE_SIGNED_PACKAGES", "0"};
// "1": the key of the first signed package of a station without a recorded key is
// recorded for it (as ssh records a new host's); "0": only `keys trust` records keys.
inline constexpr Key kTrustFirstKey{"GENERAL", "TRUST_FIRST_KEY", "0"};
// The most that one received package may unpack to, in MB; the free space of the
// polling root less a margin bounds it too.
inline constexpr Key kMaxPackageMb{"PROCESS_IN", "MAX_PACKAGE_MB", "16384"};
// How many seconds a package's merge waits for a row that another program holds before
// it is rolled back and left for the next run; 0: it does not wait.
inline constexpr Key kLockTimeout{"PROCESS_IN", "LOCK_TIMEOUT", "60"};
// How many days the schedule keeps packages; absent or 0: it prunes nothing.
inline constexpr Key kKeepDays{"HOUSEKEEPING", "KEEP_DAYS", "0"};
// How many hours after its minute a job that the schedule did not tick through (the
// machine off, the service stopped, the hour skipped when summer time starts) still runs,
// late, at the schedule's next tick; older runs are logged as missed. 0: none is caught up.
inline constexpr Key kCatchUpHours{"SCHEDULE", "CATCH_UP_HOURS", "6"};
inline constexpr long long kMaxCatchUpHours = 168;

class Settings;
// The whole number that setting `key` holds, from `least` to `most`; otherwise
// std::runtime_error "[SECTION] KEY '<text>' is not a whole number of <what>".
long long boundedNumber(const Settings& settings, const Key& key, long long least, long long most,
                        const std::string& what);

class Settings {
 public:
  // Opens the file; a missing file is no error (every key reads as its default, the
  // first write creates it).
  explicit Settings(std::filesystem::path file);
  // Polling.ini in the given program directory.
  static std::filesystem::path fileIn(const std::string& programDir);

  std::string read(const Key& key) const;
  // IniLineError (nothing written) when the value holds a line break or NUL.
  void write(const Key& key, const std::string& value);
  struct KeyValue {
    const Key* key;
    std::string value;
  };
  // Writes the keys in their order, each on disk before the next. A value that holds a
  // line break or NUL refuses them all (IniLineError) before the first is written.
  void writeAll(const std::vector<KeyValue>& values);

  // "Y"/"N" flag: the value, upper-cased, equals "Y".
  bool yes(const Key& key) const;
  void writeYes(const Key& key, bool value);
  // "1"/"0" flag read as an integer: non-zero is true; zero, absence and a value that is
  // not a number are false.
  bool numberFlag(const Key& key) const;
  void writeNumberFlag(const Key& key, bool value);
  // A number computed with: blanks trimmed, then converted (ConversionError otherwise).
  long long number(const Key& key) const;
  // A date "DD/MM/YYYY"; nothing when the value is empty (ConversionError when it is
  // not a date).
  std::optional<TimePoint> date(const Key& key) const;
  void writeDate(const Key& key, TimePoint value);

  const std::filesystem::path& path() const { return ini_.path(); }

 private:
  IniFile ini_;
};

}  // namespace polling::settings
