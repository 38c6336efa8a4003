#pragma once
// The Preferences dialog PreferencesDialog: the keys of Polling.ini's sections GENERAL,
// CONFIRMATION, CONNECTION, FTP and SALES_TRANSACTION on six tabs. OK and Apply write
// these keys only; every other key of the file stays as it is. What it reads, writes
// at opening, checks and writes on Apply is the core's (settings/preferences.hpp); the
// window only shows the model and hands back what the user set.
//
// The constructor does the opening and throws what it throws (the dialog then does not
// open). Apply shows its errors through the prompter; OK closes even after one.
#include <QDialog>
#include <string>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "settings/preferences.hpp"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace polling::gui {

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  PreferencesDialog(settings::Settings& settings, const app::StoreIdentity& identity, const std::string& programDir,
                  app::Prompter& prompter, QWidget* parent = nullptr);

  // Apply: the checks and writes of the core; false when it stopped on an error (shown).
  bool apply();
  // What the controls hold now.
  settings::Preferences shownPreferences() const;
  // The filter of "Connection File :-", in the "Description|pattern" form.
  const std::string& connectionFileFilter() const { return fileFilter_; }

  QTabWidget* pages;
  // General
  QSpinBox* seChangedDays;
  QComboBox* cbAllowToChange;
  QLineEdit* dePollingPath;
  QToolButton* btnPollingPath;
  QSpinBox* sePollingLogFileSize;
  QSpinBox* seStationLogFileSize;
  QLineEdit* edPackageKey;
  QCheckBox* cbShowPackageKey;
  // Confirmation
  QCheckBox* cbConfirmRemove;
  QCheckBox* cbConfirmCopy;
  QCheckBox* cbConfirmPaste;
  QCheckBox* cbConfirmDeleteSuppStkCust;
  QLineEdit* edTextDeleteSuppStkCust;
  QCheckBox* cbConfirmProcessOut;
  QCheckBox* cbConfirmProcessIn;
  QCheckBox* cbConfirmExchange;
  QSpinBox* seDeleteFromDay;
  QSpinBox* seDeleteToDay;
  // Connection
  QComboBox* cbConnectionType;
  QLineEdit* feConnectionFile;
  QToolButton* btnConnectionFile;
  // Process In
  QGroupBox* rgClearDataFirst;
  QRadioButton* rbClearDataFirstYes;
  QRadioButton* rbClearDataFirstNo;
  QGroupBox* rgClearChild;
  QRadioButton* rbClearChildYes;
  QRadioButton* rbClearChildNo;
  // Process Out
  QCheckBox* cbSupplierLink;
  QCheckBox* cbAllPriceLevel;
  QCheckBox* cbPosCloseInfo;
  QCheckBox* cbPosPayment;
  QCheckBox* cbPosPaySumm;
  QCheckBox* cbPosSales;
  QCheckBox* cbPosSalesDtl;
  QCheckBox* cbPosTransVoid;
  QCheckBox* cbPosTimeAttendance;
  // FTP Setup
  QLineEdit* edServerHostname;
  QLineEdit* edUserName;
  QLineEdit* edPassword;
  QCheckBox* cbUsedPassive;
  QCheckBox* cbCreateLogFile;
  QCheckBox* cbReplaceLocalExistsFile;
  QCheckBox* cbDeleteFtpFileAfterReceived;
  QComboBox* cbUseTls;
  QCheckBox* cbTlsVerify;
  QLineEdit* edTlsCaFile;
  QToolButton* btnTlsCaFile;

  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;

 signals:
  // After Apply has written: the main window shows the polling path and sets "Polling".
  void applied(bool pollingEnabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* createGeneralPage();
  QWidget* createConfirmationPage();
  QWidget* createConnectionPage();
  QWidget* createProcessInPage();
  QWidget* createProcessOutPage();
  QWidget* createFtpPage();
  void showPreferences(const settings::Preferences& preferences);
  void enableForInstallation();
  void browsePollingPath();
  void browseConnectionFile();
  void browseTlsCaFile();

  settings::Settings& settings_;
  const app::StoreIdentity& identity_;
  const std::string programDir_;
  app::Prompter& prompter_;
  std::string fileFilter_;
  // What the opening read: a key without a control here is written back as it was.
  settings::Preferences opened_;
};

}  // namespace polling::gui
