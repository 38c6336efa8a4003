#pragma once
// The Preferences of Polling.ini without their window: what the dialog shows, what its
// opening writes, the checks of Apply and the keys Apply writes, in its order. The
// dialog and the `preferences` command both go through this code.
//
// Every key is one row of preferenceFields(): its form says how it is shown, checked
// and written. No stored value keeps the dialog from opening: one its control cannot
// show is shown as nothing chosen. Errors: InvalidValue when a value handed to setField
// does not fit its key; std::runtime_error "Cannot create " + path; the settings' write
// errors.
#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"

namespace polling::settings {

// A value that its key does not take; the text names the key.
class InvalidValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks of a value given for a key; InvalidValue "[SECTION] KEY: '<value>' is not
// <expected>" otherwise. A flag is one of two texts, without regard to case (true for
// `on`); a number is a whole number, blanks around it allowed, within [min, max] unless
// min > max, and comes back without blanks or a plus sign.
[[noreturn]] void refuseValue(const Key& key, const std::string& value, const std::string& expected);
bool checkedFlag(const Key& key, const std::string& value, const char* on, const char* off);
std::string checkedNumber(const Key& key, const std::string& value, long long min, long long max);
std::string numberDescription(long long min, long long max);

// The items of the connection type box and the value each writes to CONNECTION_TYPE.
struct ConnectionTypeItem {
  const char* caption;
  const char* stored;
};
inline constexpr std::array<ConnectionTypeItem, 3> kConnectionTypes{{
    {"PC Anywhere", "PCANY"},
    {"VEL Web Server", "VORIVI"},
    {"FTP Server", "FTP"},
}};

// What the box shows for a stored CONNECTION_TYPE: its caption, or empty.
std::string connectionTypeCaption(const std::string& stored);
// What Apply writes for the text of the box: the stored value of the caption it equals
// without regard to case, or empty.
std::string connectionTypeValue(const std::string& shown);

// The file filter of "Connection File :-" for the connection type shown, in the
// "Description|pattern" form. Opening and leaving the box spell "Files" differently.
enum class FilterMoment { Opening, LeavingTypeBox };
std::string connectionFileFilter(const std::string& shownType, FilterMoment moment);

// Everything the dialog shows, control by control.
struct Preferences {
  // General
  std::string changedDays;         // "Include # Of Days Ago Which Data Been Changed"
  int allowToChange = 1;           // "Allow To Change": 0 "Yes", 1 "No", -1 nothing selected
  std::string pollingPath;         // "Polling Path"
  std::string pollingLogFileSize;  // "Polling Log File Size :"
  std::string stationLogFileSize;  // "Station Log File Size :"
  // Confirmation
  bool confirmRemove = false;
  bool confirmCopy = false;
  bool confirmPaste = false;
  bool confirmDeleteSuppStkCust = false;
  std::string textDeleteSuppStkCust;
  bool confirmProcessOut = false;  // hidden
  bool confirmProcessIn = false;   // hidden
  bool confirmExchange = false;    // hidden
  std::string deleteFromDay;       // "# Of Days To Keep Polling Files ..."
  std::string deleteToDay;         // hidden "To"
  // Connection
  std::string connectionType;  // the text of the box
  std::string connectionFile;
  // Process In
  bool clearDataFirst = false;
  bool clearChild = false;
  // Process Out
  bool supplierLink = false;
  bool allPriceLevel = false;  // hidden
  bool posCloseInfo = false;
  bool posPayment = false;
  bool posPaySumm = false;
  bool posSales = false;
  bool posSalesDtl = false;
  bool posTransVoid = false;
  bool posTimeAttendance = false;
  // FTP Setup
  std::string serverHostname;
  std::string userName;
  std::string password;
  bool usedPassive = false;
  bool createLogFile = false;
  bool replaceLocalExistsFile = false;
  bool deleteFtpFileAfterReceived = false;
  // Encryption: FTP Setup's "Encryption (TLS)", "Verify the server's certificate" and
  // "CA file"; General's "Package key".
  std::string useTls;
  std::string tlsVerify;
  std::string tlsCaFile;
  std::string tlsMaxVersion;
  std::string packageKey;
};

// Which controls the installation enables.
struct PreferenceStates {
  bool processOutChecks = false;  // "Process Out With Supplier Link", "... All Price Level"
  bool salesChecks = true;        // the seven SALES_TRANSACTION boxes
  bool processInGroups = true;    // the two radio groups of "Process In"
};
PreferenceStates preferenceStates(const app::StoreIdentity& identity);

// How a key is shown, checked and written.
enum class Form {
  Text,            // as typed
  Password,        // as typed; shown masked
  Directory,       // as typed; Apply offers to create it when missing
  Number,          // a spinner: a whole number within its bounds
  YesNo,           // a check box or radio group: "Y" or "N"
  SalesFlag,       // a check box: "1" or "0", read as an integer (non-zero is ticked)
  FtpFlag,         // a check box: "1" or "0", ticked when exactly "1"
  AllowToChange,   // the item index "0" ("Yes") or "1" ("No")
  ConnectionType,  // the editable list; writes "PCANY", "VORIVI", "FTP" or empty
  TlsVersion,      // a list: one of kTlsVersions
  CaFile,          // as typed: empty, or the full path of a file that exists
};

struct PreferenceField {
  const Key* key;
  Form form;
  std::variant<std::string Preferences::*, bool Preferences::*, int Preferences::*> member;
  long long min = 0;  // Number: its bounds; min > max for a spinner without bounds
  long long max = -1;
  bool PreferenceStates::*enabledBy = nullptr;  // the state that enables its control; none: always
};

// Whether the installation lets the user change the field.
bool fieldEnabled(const PreferenceField& field, const PreferenceStates& states);

// Every key of the dialog, in the order Apply writes them.
std::span<const PreferenceField> preferenceFields();
// The row of a key, section and key compared without regard to case; nullptr when none.
const PreferenceField* findPreferenceField(const std::string& section, const std::string& key);

// What Apply writes for the field.
std::string fieldText(const PreferenceField& field, const Preferences& preferences);
// Sets the field from a value in the form its key is stored in (for the form
// ConnectionType, a caption is taken too), checked as the control would take it.
// Throws InvalidValue "[SECTION] KEY: ..." otherwise, IniLineError when a text holds a
// line break or NUL.
void setField(const PreferenceField& field, Preferences& preferences, const std::string& value);
// A line for help texts: what the key takes.
std::string formDescription(const PreferenceField& field);
// Why the value shown for the field is one its key does not take ("'' is not a whole
// number from 0 to 1024"); empty when it takes it.
std::string invalidReason(const PreferenceField& field, const Preferences& preferences);
// The reason of an InvalidValue without the "[SECTION] KEY: " that starts it.
std::string reasonOf(const InvalidValue& error);

// What the dialog shows when it opens, without writing anything: POLLING_PATH, when
// empty, as the program directory followed by "/DB/Polling/"; the sales flags of an
// information centre cleared.
Preferences readPreferences(const Settings& settings, const app::StoreIdentity& identity,
                            const std::string& programDir);
// The opening: at an information centre the seven SALES_TRANSACTION keys written "0";
// every key read (CHANGED_DAYS_TF before POLLING_PATH); POLLING_PATH, when empty,
// written as the program directory followed by "/DB/Polling/".
Preferences openPreferences(Settings& settings, const app::StoreIdentity& identity, const std::string& programDir);

// Apply's first step. A missing directory asks "Directory Not Found !\nAre you sure to
// create new directory ?"; Yes creates it with its parents (std::runtime_error "Cannot
// create " + path when that fails). False when the answer was No.
bool createMissingPollingPath(const std::string& path, app::Prompter& prompter);
// Apply's writes: every key, in order.
void savePreferences(Settings& settings, const Preferences& preferences);
// Every value of `shown` that differs from `opened` checked as `preferences set` checks
// it; InvalidValue for the first that its key does not take.
void checkChangedPreferences(const Preferences& shown, const Preferences& opened);
// Whether the "Polling" command is enabled after Apply: always at a remote store; at a
// main store when the connection type shown is "VEL Web Server" or "FTP Server".
bool pollingEnabledAfterApply(const app::StoreIdentity& identity, const std::string& shownType);

}  // namespace polling::settings
