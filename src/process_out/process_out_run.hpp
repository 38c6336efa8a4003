#pragma once
// A Process Out run: the Process Out dialog without its window. Opening it sets the
// date range from the settings; run() checks the range and, for every station active
// for sending, prepares its working databases, exports its job rows and packs its
// package. The window (or the headless command) shows the RunView and forwards the
// dates and the OK button.
//
// Errors: a database error, a log or directory that cannot be written end the run with
// an exception carrying the message; stations packed before it keep their packages.
// settings::ConversionError from the constructor when CHANGED_DAYS or CHANGED_DAYS_TF
// is not a whole number.
#include <chrono>
#include <map>
#include <string>

#include "platform/package_journal.hpp"
#include "platform/prompter.hpp"
#include "platform/run_view.hpp"
#include "platform/store_identity.hpp"
#include "process_out/exporters.hpp"
#include "process_out/package_reuse.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::process_out {

struct RunSnapshot;
struct StationPackage;

class ProcessOut {
 public:
  // The data module, settings, view and prompter must outlive the run. After each user
  // and sp schema copy step the run asks the view for its rest (RunView::pause).
  ProcessOut(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
             app::RunView& view, app::Prompter& prompter);
  // Clears the filters the run put on the station and job tables.
  ~ProcessOut();
  ProcessOut(const ProcessOut&) = delete;
  ProcessOut& operator=(const ProcessOut&) = delete;

  // "Process Out...[ Last Process Date : <LAST_PROCESS_OUT or Nil> ]".
  std::string caption() const;
  std::chrono::year_month_day from() const { return from_; }
  std::chrono::year_month_day to() const { return to_; }
  // False when CHANGED_DAYS_TF fixes the From date at To minus CHANGED_DAYS.
  bool fromEditable() const { return fromEditable_; }
  void setFrom(std::chrono::year_month_day from) { from_ = from; }
  // Leaving the To field: a fixed From date follows it.
  void setTo(std::chrono::year_month_day to);

  enum class Result {
    DateRangeError,  // From after To: the error was shown, nothing ran
    Completed,       // every station exported and packed
    PackingFailed,   // every station exported; a package could not be packed (logged)
  };
  // The OK button. Throws on the first error that ends the run.
  Result run();
  bool runStarted() const { return runStarted_; }
  // Where each station's package is reported once packed, with the rows of each table it
  // holds; none when null. Must outlive the run.
  void setJournal(app::PackageJournal* journal) { journal_ = journal; }

 private:
  void copyTemplates();
  bool processStations();
  void warnOfNothingSent(const JobContext& context);
  // The steps of each job row of the station, in order.
  std::vector<std::vector<Step>> planStation(const std::string& station, const std::string& status,
                                             RunSnapshot& snapshot);
  // Fills the station's package databases in `dir`: each database whose key was built
  // earlier in the run is linked to that build, the others are written here.
  void exportStation(const std::string& station, const std::string& status, const std::string& dir,
                     RunSnapshot& snapshot, BuiltPackages& built, StationPackage& package);
  void setGauge(app::RunGauge gauge, int n, int total);

  stations::PollingData& dm_;
  settings::Settings& settings_;
  app::StoreIdentity identity_;
  app::RunView& view_;
  app::Prompter& prompter_;
  std::chrono::year_month_day from_, to_;
  long long changedDays_ = 0;
  bool fromEditable_ = false;
  bool runStarted_ = false;
  app::PackageJournal* journal_ = nullptr;
  // The rows copied into each package database built in this run, by its key: a station
  // that gets a database built for another reports them too.
  std::map<std::string, std::vector<std::pair<std::string, long long>>> rowsByDatabase_;
};

}  // namespace polling::process_out
