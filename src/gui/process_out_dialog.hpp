#pragma once
// The Process Out dialog: the date range and the OK button in front of the core's
// process_out::ProcessOut, whose progress it shows. Opened modally by the main window's
// Process Out command, or by the schedule runner through runScheduled().
//
// The constructor throws settings::ConversionError when CHANGED_DAYS or CHANGED_DAYS_TF
// is not a whole number: the dialog then does not open.
#include <memory>

#include "gui/run_dialog.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"


namespace polling::process_out {
class ProcessOut;
}

namespace polling::gui {

class DateField;

class ProcessOutDialog : public RunDialog {
  Q_OBJECT
 public:
  // Everything given must outlive the dialog.
  ProcessOutDialog(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                 app::Prompter& prompter, QWidget* parent = nullptr);
  ~ProcessOutDialog() override;

  // Set once OK passed the date check; the main window then shows its summaries.
  bool runStarted() const;

  DateField* fromDateField;  // From
  DateField* toDateField;  // To : (File Date)

 private slots:
  // Leaving the To field: a fixed From date follows it.
  void toDateFieldLeft();

 private:
  bool pressOk() override;

  std::unique_ptr<process_out::ProcessOut> run_;
};

}  // namespace polling::gui
