/*
 * Maps each Polling.ini key of the Preferences dialog to a member of Preferences through kFields.
 * Each entry's Form decides how the value is read, shown as text, checked and stored. readField
 * fills the model when the dialog opens. fieldText turns a member back into stored text, and
 * setField checks text and sets the member, throwing InvalidValue through refuseValue.
 * savePreferences writes every field in table order. invalidReason and checkChangedPreferences
 * check a value by passing its fieldText through setField on a scratch Preferences. enabledBy ties
 * some fields to PreferenceStates, which preferenceStates derives from the store identity.
 */
#include "settings/preferences.hpp"

#include <filesystem>
#include <system_error>

namespace polling::settings {
namespace {

using P = Preferences;
using S = PreferenceStates;

// POLLING_PATH as the dialog reads it: empty when absent.
constexpr Key kShownPollingPath{"GENERAL", "POLLING_PATH", ""};

// The positional entries are key, form, member, min and max; the designated ones add enabledBy. A
// Number field whose min is above its max, as with 1 and 0 for changedDays, has no range, and
// checkedNumber then takes any whole number.
const PreferenceField kFields[] = {
    {&kChangedDays, Form::Number, &P::changedDays, 1, 0},
    {&kChangedDaysTF, Form::AllowToChange, &P::allowToChange},
    {&kPollingPath, Form::Directory, &P::pollingPath},
    {.key = &kAllPriceLevel, .form = Form::YesNo, .member = &P::allPriceLevel, .enabledBy = &S::processOutChecks},
    {.key = &kSupplierLink, .form = Form::YesNo, .member = &P::supplierLink, .enabledBy = &S::processOutChecks},
    {.key = &kPosCloseInfo, .form = Form::SalesFlag, .member = &P::posCloseInfo, .enabledBy = &S::salesChecks},
    {.key = &kPosPayment, .form = Form::SalesFlag, .member = &P::posPayment, .enabledBy = &S::salesChecks},
    {.key = &kPosPaySumm, .form = Form::SalesFlag, .member = &P::posPaySumm, .enabledBy = &S::salesChecks},
    {.key = &kPosSalesDtl, .form = Form::SalesFlag, .member = &P::posSalesDtl, .enabledBy = &S::salesChecks},
    {.key = &kPosTransVoid, .form = Form::SalesFlag, .member = &P::posTransVoid, .enabledBy = &S::salesChecks},
    {.key = &kPosSales, .form = Form::SalesFlag, .member = &P::posSales, .enabledBy = &S::salesChecks},
    {.key = &kPosTimeAttendance, .form = Form::SalesFlag, .member = &P::posTimeAttendance, .enabledBy = &S::salesChecks},
    {&kConfirmRemove, Form::YesNo, &P::confirmRemove},
    {&kConfirmProcessOut, Form::YesNo, &P::confirmProcessOut},
    {&kConfirmProcessIn, Form::YesNo, &P::confirmProcessIn},
    {&kConfirmExchange, Form::YesNo, &P::confirmExchange},
    {&kConfirmCopy, Form::YesNo, &P::confirmCopy},
    {&kConfirmPaste, Form::YesNo, &P::confirmPaste},
    {&kConfirmDeleteSuppStkCust, Form::YesNo, &P::confirmDeleteSuppStkCust},
    {&kTextDeleteSuppStkCust, Form::Text, &P::textDeleteSuppStkCust},
    {.key = &kClearDataFirst, .form = Form::YesNo, .member = &P::clearDataFirst, .enabledBy = &S::processInGroups},
    {.key = &kClearChild, .form = Form::YesNo, .member = &P::clearChild, .enabledBy = &S::processInGroups},
    {&kPollingLogFileSize, Form::Number, &P::pollingLogFileSize, 0, 1024},
    {&kStationLogFileSize, Form::Number, &P::stationLogFileSize, 0, 1024},
    {&kConnectionType, Form::ConnectionType, &P::connectionType},
    {&kConnectionFile, Form::Text, &P::connectionFile},
    {&kDeleteFromDay, Form::Number, &P::deleteFromDay, 1, 999},
    {&kDeleteToDay, Form::Number, &P::deleteToDay, 1, 999},
    {&kServerHostname, Form::Text, &P::serverHostname},
    {&kUserName, Form::Text, &P::userName},
    {&kPassword, Form::Password, &P::password},
    {&kUsedPassive, Form::FtpFlag, &P::usedPassive},
    {&kCreateLogFile, Form::FtpFlag, &P::createLogFile},
    {&kReplaceLocalExistsFile, Form::FtpFlag, &P::replaceLocalExistsFile},
    {&kDeleteFtpFileAfterReceived, Form::FtpFlag, &P::deleteFtpFileAfterReceived},
    {&kUseTls, Form::Number, &P::useTls, 0, 2},
    {&kTlsVerify, Form::Number, &P::tlsVerify, 0, 1},
    {&kTlsCaFile, Form::CaFile, &P::tlsCaFile},
    {&kTlsMaxVersion, Form::TlsVersion, &P::tlsMaxVersion},
    {&kPackageKey, Form::Password, &P::packageKey},
};

// The control of a field in a model, const or not.
template <class Model>
auto& text(const PreferenceField& f, Model& p) { return p.*std::get<std::string P::*>(f.member); }
template <class Model>
auto& flag(const PreferenceField& f, Model& p) { return p.*std::get<bool P::*>(f.member); }
template <class Model>
auto& index(const PreferenceField& f, Model& p) { return p.*std::get<int P::*>(f.member); }

// The default polling root of an installation: its program directory's DB/Polling/.
std::string installationPollingPath(const std::string& programDir) { return programDir + "/DB/Polling/"; }

// Reads one key into its control, as the dialog's opening does.
void readField(const PreferenceField& f, P& p, const Settings& settings) {
  switch (f.form) {
    case Form::Text:
    case Form::Password:
    case Form::Number:
    case Form::TlsVersion:
    case Form::CaFile: text(f, p) = settings.read(*f.key); break;
    // This reads through kShownPollingPath, whose default is empty, so an absent POLLING_PATH
    // shows an empty box rather than the fallback root that kPollingPath gives.
    case Form::Directory: text(f, p) = settings.read(kShownPollingPath); break;
    case Form::YesNo: flag(f, p) = settings.yes(*f.key); break;
    case Form::SalesFlag: flag(f, p) = settings.numberFlag(*f.key); break;
    case Form::FtpFlag: flag(f, p) = settings.read(*f.key) == "1"; break;
    case Form::AllowToChange: {
      // A value that is no number selects nothing, as any other number does: the dialog
      // still opens, and the key can be set again.
      const auto value = parseInteger(trim(settings.read(*f.key)));
      // "1" selects 1 and "0" selects 0; "2", "abc" or an empty value select -1.
      index(f, p) = value == 0 || value == 1 ? static_cast<int>(*value) : -1;
      break;
    }
    // A stored type missing from kConnectionTypes shows an empty caption.
    case Form::ConnectionType: text(f, p) = connectionTypeCaption(settings.read(*f.key)); break;
  }
}

Preferences readAll(const Settings& settings) {
  Preferences p;
  for (const PreferenceField& f : kFields) readField(f, p, settings);
  return p;
}

void clearSalesFlags(Preferences& p) {
  for (const PreferenceField& f : kFields)
    if (f.form == Form::SalesFlag) flag(f, p) = false;
}

std::string connectionTypeArgument(const PreferenceField& f, const std::string& value) {
  if (value.empty()) return "";
  for (const ConnectionTypeItem& item : kConnectionTypes)
    if (upper(value) == item.stored || upper(value) == upper(item.caption)) return item.caption;
  refuseValue(*f.key, value, formDescription(f));
}

// The CA bundle the FTP engine checks the server's certificate with. The engine opens it
// from whatever directory the program runs in, so the path is a full one; a file that is
// not there would fail every transfer over TLS at its handshake.
std::string caFileArgument(const PreferenceField& f, const std::string& value) {
  // checkIniLine runs before the empty test, so an empty value is checked by it too and then kept.
  checkIniLine(f.key->section, f.key->name, value);
  if (value.empty()) return value;
  const std::string lead = "[" + std::string(f.key->section) + "] " + f.key->name + ": ";
  const std::string which = "the certificate (PEM) of the CA that signed the FTP server's certificate";
  std::error_code ec;
  // A relative path such as "ca.pem" is refused. An error while checking for existence counts as
  // not existing.
  if (!std::filesystem::path(value).is_absolute())
    throw InvalidValue(lead + "'" + value + "' is not a full path: give the full path of " + which +
                       " (the schedule reads it from whatever directory it runs in)");
  if (!std::filesystem::exists(value, ec))
    throw InvalidValue(lead + value + " does not exist: copy " + which +
                       " there, or give the file that holds it ('' uses the system's CAs)");
  if (!std::filesystem::is_regular_file(value, ec))
    throw InvalidValue(lead + value + " is not a file: give the file of " + which + " ('' uses the system's CAs)");
  return value;
}

std::string tlsVersionArgument(const PreferenceField& f, const std::string& value) {
  for (const char* version : kTlsVersions)
    if (trim(value) == version) return version;
  refuseValue(*f.key, value, formDescription(f));
}

}  // namespace

void refuseValue(const Key& key, const std::string& value, const std::string& expected) {
  // Always throws. The message has the form "[SECTION] KEY: 'value' is not expected", which
  // reasonOf later cuts after the key.
  throw InvalidValue("[" + std::string(key.section) + "] " + key.name + ": '" + value + "' is not " + expected);
}

bool checkedFlag(const Key& key, const std::string& value, const char* on, const char* off) {
  // The value is upper-cased before the comparison, so with "Y" and "N" a lower-case "y" is taken
  // as true.
  if (upper(value) == on) return true;
  if (upper(value) == off) return false;
  refuseValue(key, value, std::string(on) + " or " + off);
}

std::string checkedNumber(const Key& key, const std::string& value, long long min, long long max) {
  const auto number = parseInteger(trim(value));
  // The range applies only when min is not above max. For 1 to 999, "0" is refused. Otherwise the
  // parsed number is returned in canonical form, so " 42" gives "42".
  if (!number || (min <= max && (*number < min || *number > max)))
    refuseValue(key, value, numberDescription(min, max));
  return std::to_string(*number);
}

std::string numberDescription(long long min, long long max) {
  return min <= max ? "a whole number from " + std::to_string(min) + " to " + std::to_string(max)
                    : "a whole number";
}

std::string connectionTypeCaption(const std::string& stored) {
  for (const ConnectionTypeItem& item : kConnectionTypes)
    if (stored == item.stored) return item.caption;
  return "";
}

std::string connectionTypeValue(const std::string& shown) {
  for (const ConnectionTypeItem& item : kConnectionTypes)
    if (upper(shown) == upper(item.caption)) return item.stored;
  return "";
}

std::string connectionFileFilter(const std::string& shownType, FilterMoment moment) {
  struct Filter {
    const char* stored;
    const char* opening;
    const char* leaving;
  };
  static const Filter kFilters[] = {
      {"PCANY", "CHF Files (*.chf)|*.chf", "CHF files (*.chf)|*.chf"},
      {"VORIVI", "EXE Files (*.exe)|*.exe", "EXE files (*.exe)|*.exe"},
      {"", "All Files (*.*)|*.*", "All files (*.*)|*.*"},
  };
  const std::string value = connectionTypeValue(shownType);
  for (const Filter& f : kFilters)
    if (value == f.stored || *f.stored == '\0')
      return moment == FilterMoment::Opening ? f.opening : f.leaving;
  return "";
}

PreferenceStates preferenceStates(const app::StoreIdentity& identity) {
  PreferenceStates states;
  // A store that is not the main store keeps the default states. A main store gets
  // processOutChecks on; an InfoCenter installation then turns salesChecks off, and any other role
  // turns processInGroups off.
  if (!identity.isMainStore()) return states;
  states.processOutChecks = true;
  if (identity.installation() == app::StoreRole::InfoCenter) states.salesChecks = false;
  else states.processInGroups = false;
  return states;
}

bool fieldEnabled(const PreferenceField& field, const PreferenceStates& states) {
  // A field without enabledBy is always enabled.
  return !field.enabledBy || states.*field.enabledBy;
}

std::span<const PreferenceField> preferenceFields() { return kFields; }

const PreferenceField* findPreferenceField(const std::string& section, const std::string& key) {
  for (const PreferenceField& f : kFields)
    if (upper(section) == f.key->section && upper(key) == f.key->name) return &f;
  return nullptr;
}

std::string fieldText(const PreferenceField& f, const Preferences& p) {
  switch (f.form) {
    case Form::Text:
    case Form::Password:
    case Form::Directory:
    case Form::Number:
    case Form::TlsVersion:
    case Form::CaFile: return text(f, p);
    case Form::YesNo: return flag(f, p) ? "Y" : "N";
    case Form::SalesFlag:
    case Form::FtpFlag: return flag(f, p) ? "1" : "0";
    // The index of an unreadable value is -1, which setField refuses, so invalidReason reports it.
    case Form::AllowToChange: return std::to_string(index(f, p));
    // An unknown caption gives "", which is then stored as no connection type.
    case Form::ConnectionType: return connectionTypeValue(text(f, p));
  }
  return "";
}

void setField(const PreferenceField& f, Preferences& p, const std::string& value) {
  switch (f.form) {
    case Form::Text:
    case Form::Password:
    case Form::Directory:
      checkIniLine(f.key->section, f.key->name, value);
      text(f, p) = value;
      break;
    case Form::Number: text(f, p) = checkedNumber(*f.key, value, f.min, f.max); break;
    case Form::YesNo: flag(f, p) = checkedFlag(*f.key, value, "Y", "N"); break;
    case Form::SalesFlag:
    case Form::FtpFlag: flag(f, p) = checkedFlag(*f.key, value, "1", "0"); break;
    // Stores index 1 for "1" and 0 for "0", the same numbers readField selects.
    case Form::AllowToChange: index(f, p) = checkedFlag(*f.key, value, "1", "0") ? 1 : 0; break;
    case Form::ConnectionType: text(f, p) = connectionTypeArgument(f, value); break;
    case Form::TlsVersion: text(f, p) = tlsVersionArgument(f, value); break;
    case Form::CaFile: text(f, p) = caFileArgument(f, value); break;
  }
}

std::string formDescription(const PreferenceField& f) {
  switch (f.form) {
    case Form::Text: return "a text";
    case Form::Password: return "a text (shown masked)";
    case Form::Directory: return "a directory (a missing one is created with --yes)";
    case Form::Number: return numberDescription(f.min, f.max);
    case Form::YesNo: return "Y or N";
    case Form::SalesFlag:
    case Form::FtpFlag: return "1 or 0";
    case Form::AllowToChange: return "0 (the start date may be changed) or 1 (it may not)";
    case Form::TlsVersion: return "1.2 or 1.3";
    case Form::CaFile: return "the full path of a CA file (PEM) that exists, or '' for the system's CAs";
    case Form::ConnectionType: {
      std::string values;
      for (const ConnectionTypeItem& item : kConnectionTypes) values += std::string(item.stored) + ", ";
      return values + "or '' for none";
    }
  }
  return "";
}

std::string reasonOf(const InvalidValue& error) {
  const std::string text = error.what();
  // Section and key names hold no ": ", so the first one after "] " ends the key.
  const size_t colon = text.find(": ", text.find("] "));
  // For example, "[S] K: 'abc' is not Y or N" gives "'abc' is not Y or N"; a message without ": "
  // after "] " is returned whole.
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::string invalidReason(const PreferenceField& field, const Preferences& preferences) {
  try {
    // setField writes to its model, so the check uses a scratch one and the shown preferences stay
    // unchanged.
    Preferences scratch;
    setField(field, scratch, fieldText(field, preferences));
    return "";
  } catch (const InvalidValue& e) {
    return reasonOf(e);
  }
}

Preferences readPreferences(const Settings& settings, const app::StoreIdentity& identity,
                            const std::string& programDir) {
  // Nothing is written here. InfoCenter sales flags are cleared only in the model, and an empty
  // path becomes programDir + "/DB/Polling/".
  Preferences p = readAll(settings);
  if (identity.installation() == app::StoreRole::InfoCenter) clearSalesFlags(p);
  if (p.pollingPath.empty()) p.pollingPath = installationPollingPath(programDir);
  return p;
}

Preferences openPreferences(Settings& settings, const app::StoreIdentity& identity, const std::string& programDir) {
  // Unlike readPreferences, this writes to the settings: InfoCenter sales flags are stored as off
  // before reading.
  if (identity.installation() == app::StoreRole::InfoCenter)
    for (const PreferenceField& f : kFields)
      if (f.form == Form::SalesFlag) settings.writeNumberFlag(*f.key, false);
  Preferences p = readAll(settings);
  if (p.pollingPath.empty()) {
    settings.write(kPollingPath, installationPollingPath(programDir));
    // The default root is read back through the shown key, so the box shows it as it was stored.
    p.pollingPath = settings.read(kShownPollingPath);
  }
  return p;
}

bool createMissingPollingPath(const std::string& path, app::Prompter& prompter) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing directory needs no prompt. A declined prompt returns false and creates nothing.
  if (fs::is_directory(path, ec)) return true;
  if (!prompter.confirm("Directory Not Found !\nAre you sure to create new directory ?")) return false;
  // An empty path throws without trying to create anything. Otherwise creation is attempted and
  // then checked, since any error code is ignored.
  if (path.empty() || (fs::create_directories(path, ec), !fs::is_directory(path, ec)))
    throw std::runtime_error("Cannot create " + path);
  return true;
}

void savePreferences(Settings& settings, const Preferences& preferences) {
  std::vector<Settings::KeyValue> values;
  // Every field is written in table order in one writeAll, the unchanged ones included.
  for (const PreferenceField& f : kFields) values.push_back({f.key, fieldText(f, preferences)});
  settings.writeAll(values);
}

void checkChangedPreferences(const Preferences& shown, const Preferences& opened) {
  // Only fields whose text differs from what was opened are checked, so a stored value the dialog
  // left alone never blocks. The first changed value that does not fit throws InvalidValue, in
  // table order.
  for (const PreferenceField& f : kFields) {
    const std::string value = fieldText(f, shown);
    if (value == fieldText(f, opened)) continue;
    Preferences scratch;
    setField(f, scratch, value);
  }
}

bool pollingEnabledAfterApply(const app::StoreIdentity& identity, const std::string& shownType) {
  // A store that is not the main store is always enabled; a main store is enabled only for the
  // VORIVI or FTP connection type.
  if (!identity.isMainStore()) return true;
  const std::string value = connectionTypeValue(shownType);
  return value == "VORIVI" || value == "FTP";
}

}  // namespace polling::settings
