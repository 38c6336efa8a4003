/*
 * Builds the Preferences dialog's six tab pages, fills them from the model the core opens, and
 * turns the controls back into that model on Apply. The constructor opens the preferences into
 * opened_, builds every page, sets which controls are enabled for the installation, and then shows
 * the model. That order matters, because showPreferences and enableForInstallation use the
 * controls that the page builders create. shownPreferences starts from opened_ and overwrites what
 * the controls hold, and apply hands the result to the core's check, folder creation and save in
 * turn. An event filter on the connection type box recomputes the connection file filter when
 * focus leaves it.
 */
#include "gui/preferences_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "gui/dialog_buttons.hpp"
#include "gui/font_scale.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {
namespace {

// Sets the object name and returns the same widget, so a control can be created, named and stored
// in one expression.
template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A spinner that takes any whole number while it is typed and brings it into its bounds
// when it is left.
class Spinner final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // The base validation is tried first. Only a text it rejects, such as a number beyond the
  // maximum, is looked at again: any trimmed whole number counts as Intermediate, so typing can go
  // on, while other text stays Invalid.
  QValidator::State validate(QString& input, int& pos) const override {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    bool number = false;
    input.trimmed().toLongLong(&number);
    return number ? QValidator::Intermediate : QValidator::Invalid;
  }
  // Qt calls this for an Intermediate text when editing ends. With a range of 0 to 365, "500"
  // becomes "365" and "-3" becomes "0", while a text that is no number is left untouched.
  void fixup(QString& input) const override {
    bool number = false;
    const long long value = input.trimmed().toLongLong(&number);
    if (number) input = QString::number(std::clamp<long long>(value, minimum(), maximum()));
  }
};

// A spinner within the bounds of its key.
QSpinBox* spinner(QWidget* parent, const char* name, const settings::Key& key) {
  // The key must have a field in the core's table, because the result is used without a null
  // check.
  const settings::PreferenceField* field = settings::findPreferenceField(key.section, key.name);
  auto* box = named(new Spinner(parent), name);
  // A minimum above the maximum marks a field with no bounds, so the box then takes the whole int
  // range.
  if (field->min <= field->max)
    box->setRange(static_cast<int>(field->min), static_cast<int>(field->max));
  else
    box->setRange(INT_MIN, INT_MAX);
  return box;
}

// A spinner shows its key's text as a number; a text that is none shows as 0.
void showNumber(QSpinBox* box, const std::string& text) {
  // The text is trimmed before it is parsed, so " 12 " shows 12, while "abc" or "" shows 0.
  box->setValue(static_cast<int>(settings::parseInteger(settings::trim(text)).value_or(0)));
}

// The key gets the box's text rather than its value(), so what is written is the digits as the box
// shows them.
std::string numberText(const QSpinBox* box) { return box->text().toStdString(); }

// A line edit with a browse button beside it.
QWidget* withBrowseButton(QLineEdit* edit, QToolButton* button, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  // The button gets only its caption here; each page connects its own click handler.
  button->setText(QStringLiteral("..."));
  layout->addWidget(button);
  return row;
}

// A "Yes" / "No" radio pair side by side under a caption.
QGroupBox* yesNoGroup(const QString& caption, const char* name, QRadioButton*& yes, QRadioButton*& no,
                      QWidget* parent) {
  auto* group = named(new QGroupBox(caption, parent), name);
  auto* layout = new QHBoxLayout(group);
  yes = new QRadioButton(QObject::tr("Yes"), group);
  no = new QRadioButton(QObject::tr("No"), group);
  layout->addWidget(yes);
  layout->addWidget(no);
  layout->addStretch(1);
  return group;
}

// "Description|pattern" as Qt writes a filter: the description, which names the pattern.
QString qtFilter(const std::string& filter) { return qs(filter.substr(0, filter.find('|'))); }

}  // namespace

PreferencesDialog::PreferencesDialog(settings::Settings& settings, const app::StoreIdentity& identity,
                                 const std::string& programDir, app::Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), identity_(identity), programDir_(programDir), prompter_(prompter) {
  // opened_ is set before any widget exists. Every later step reads it, through the reference
  // below, in shownPreferences, or in apply's comparison.
  opened_ = settings::openPreferences(settings_, identity_, programDir_);
  // A reference to opened_, not a copy.
  const settings::Preferences& preferences = opened_;
  setObjectName(QStringLiteral("dlgPreferences"));
  setWindowTitle(tr("Preferences"));
  auto* outer = new QVBoxLayout(this);
  pages = named(new QTabWidget(this), "pages");
  pages->addTab(createGeneralPage(), tr("   General    "));
  pages->addTab(createConfirmationPage(), tr(" Confirmation "));
  pages->addTab(createConnectionPage(), tr(" Connection "));
  pages->addTab(createProcessInPage(), tr("Process In"));
  pages->addTab(createProcessOutPage(), tr("Process Out"));
  pages->addTab(createFtpPage(), tr("FTP Setup"));
  // All six tabs in view, as on the form.
  pages->setUsesScrollButtons(false);
  outer->addWidget(pages, 1);
  btnOK = dialogButton(tr("OK"), "btnOK", this);
  btnOK->setDefault(true);
  btnCancel = dialogButton(tr("Cancel"), "btnCancel", this);
  btnApply = dialogButton(tr("Apply"), "btnApply", this);
  addButtonRow(outer, {btnOK, btnCancel, btnApply});
  connect(btnOK, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApply, &QPushButton::clicked, this, [this] { apply(); });

  // This runs after every page is built, because it touches controls on the Process In and Process
  // Out pages.
  enableForInstallation();
  pages->setCurrentIndex(0);
  showPreferences(preferences);
  // The first filter comes from the opened connection type. eventFilter replaces it whenever the
  // type box loses focus.
  fileFilter_ = settings::connectionFileFilter(preferences.connectionType, settings::FilterMoment::Opening);
  // The base size of 480 by 380 is scaled to the dialog's font.
  resize(fontScaled(this, QSize(480, 380)));
}

QWidget* PreferencesDialog::createGeneralPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  // Each spinner takes its bounds from the core's field for the given key.
  seChangedDays = spinner(page, "seChangedDays", settings::kChangedDays);
  cbAllowToChange = named(new QComboBox(page), "cbAllowToChange");
  // Index 0 is "Yes" and index 1 is "No". showPreferences sets the index straight from
  // allowToChange, and shownPreferences reads it straight back, so this item order is part of the
  // stored value.
  cbAllowToChange->addItems({tr("Yes"), tr("No")});
  dePollingPath = named(new QLineEdit(page), "dePollingPath");
  btnPollingPath = named(new QToolButton(page), "btnPollingPath");
  connect(btnPollingPath, &QToolButton::clicked, this, [this] { browsePollingPath(); });
  grid->addWidget(new QLabel(tr("Include # Of Days Ago Which Data Been Changed"), page), 0, 0);
  grid->addWidget(seChangedDays, 0, 1);
  grid->addWidget(new QLabel(tr("Allow To Change"), page), 1, 0);
  grid->addWidget(cbAllowToChange, 1, 1);
  grid->addWidget(new QLabel(tr("Polling Path"), page), 2, 0, 1, 2);
  grid->addWidget(withBrowseButton(dePollingPath, btnPollingPath, page), 3, 0, 1, 2);

  auto* logSizes = named(new QGroupBox(tr("Max Log File Size ( KB )"), page), "gbLogFileSize");
  auto* sizes = new QGridLayout(logSizes);
  sePollingLogFileSize = spinner(logSizes, "sePollingLogFileSize", settings::kPollingLogFileSize);
  seStationLogFileSize = spinner(logSizes, "seStationLogFileSize", settings::kStationLogFileSize);
  sizes->addWidget(new QLabel(tr("Polling Log File Size :"), logSizes), 0, 0);
  sizes->addWidget(sePollingLogFileSize, 0, 1);
  sizes->addWidget(new QLabel(tr("Station Log File Size :"), logSizes), 1, 0);
  sizes->addWidget(seStationLogFileSize, 1, 1);
  grid->addWidget(logSizes, 4, 0, 1, 2);

  // The chain's package key, masked unless the user asks to see it.
  edPackageKey = named(new QLineEdit(page), "edPackageKey");
  // The key is masked until "Show" is checked, and the toggle below switches the echo mode either
  // way.
  edPackageKey->setEchoMode(QLineEdit::Password);
  // An empty key shows this hint instead of blank text.
  edPackageKey->setPlaceholderText(tr("none: packages are not encrypted"));
  cbShowPackageKey = named(new QCheckBox(tr("Show"), page), "cbShowPackageKey");
  connect(cbShowPackageKey, &QCheckBox::toggled, this, [this](bool show) {
    edPackageKey->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
  });
  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(new QLabel(tr("Package key"), page));
  keyRow->addWidget(edPackageKey, 1);
  keyRow->addWidget(cbShowPackageKey);
  grid->addLayout(keyRow, 5, 0, 1, 2);
  // Rows 0 to 5 hold the controls, and row 6 takes the spare height so they stay at the top.
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* PreferencesDialog::createConfirmationPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(tr("Confirmations :-"), page));
  cbConfirmRemove = named(new QCheckBox(tr("Confirm Remove Station"), page), "cbConfirmRemove");
  cbConfirmCopy = named(new QCheckBox(tr("Confirm To Copy Station"), page), "cbConfirmCopy");
  cbConfirmPaste = named(new QCheckBox(tr("Confirm Paste To Station"), page), "cbConfirmPaste");
  cbConfirmProcessOut = named(new QCheckBox(tr("Confirm Process Out"), page), "cbConfirmProcessOut");
  cbConfirmProcessIn = named(new QCheckBox(tr("Confirm Process In"), page), "cbConfirmProcessIn");
  cbConfirmExchange = named(new QCheckBox(tr("Confirm Exchange"), page), "cbConfirmExchange");
  for (QCheckBox* box : {cbConfirmRemove, cbConfirmCopy, cbConfirmPaste, cbConfirmProcessOut, cbConfirmProcessIn,
                         cbConfirmExchange})
    layout->addWidget(box);
  // These three boxes are filled and read back like the visible ones, so their keys are still
  // written back with whatever value was opened.
  for (QCheckBox* hidden : {cbConfirmProcessOut, cbConfirmProcessIn, cbConfirmExchange}) hidden->hide();

  auto* deleteRow = new QHBoxLayout;
  // "&&" shows a single "&" in a Qt caption instead of marking a shortcut letter.
  cbConfirmDeleteSuppStkCust = named(new QCheckBox(tr("Delete Supplier, Stock && Customer When Description ="), page),
                                     "cbConfirmDeleteSuppStkCust");
  edTextDeleteSuppStkCust = named(new QLineEdit(page), "edTextDeleteSuppStkCust");
  edTextDeleteSuppStkCust->setMaximumWidth(80);
  deleteRow->addWidget(cbConfirmDeleteSuppStkCust);
  deleteRow->addWidget(edTextDeleteSuppStkCust);
  deleteRow->addStretch(1);
  layout->addLayout(deleteRow);

  auto* daysRow = new QHBoxLayout;
  seDeleteFromDay = spinner(page, "seDeleteFromDay", settings::kDeleteFromDay);
  seDeleteToDay = spinner(page, "seDeleteToDay", settings::kDeleteToDay);
  auto* toLabel = named(new QLabel(tr("To"), page), "lblDeleteToDay");
  daysRow->addWidget(new QLabel(tr("# Of Days To Keep Polling Files (.#zv) In ...\\Polling\\Files\\... Directory"), page));
  daysRow->addWidget(seDeleteFromDay);
  daysRow->addWidget(toLabel);
  daysRow->addWidget(seDeleteToDay);
  daysRow->addStretch(1);
  // The "To" day is hidden, but showPreferences and shownPreferences still pass its key through
  // the hidden spinner.
  toLabel->hide();
  seDeleteToDay->hide();
  layout->addLayout(daysRow);
  layout->addStretch(1);
  return page;
}

QWidget* PreferencesDialog::createConnectionPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  cbConnectionType = named(new QComboBox(page), "cbConnectionType");
  // With NoInsert, typed text never becomes a new item, and currentText returns exactly what was
  // typed.
  cbConnectionType->setEditable(true);
  cbConnectionType->setInsertPolicy(QComboBox::NoInsert);
  // What is typed stays as typed: "ftp" is no connection type.
  cbConnectionType->setCompleter(nullptr);
  // Items follow the order of the core's connection type table, and each caption is translated.
  for (const settings::ConnectionTypeItem& item : settings::kConnectionTypes)
    cbConnectionType->addItem(tr(item.caption));
  // The filter watches both the box and its line edit, because the focus-out may reach either one.
  cbConnectionType->installEventFilter(this);
  cbConnectionType->lineEdit()->installEventFilter(this);
  feConnectionFile = named(new QLineEdit(page), "feConnectionFile");
  btnConnectionFile = named(new QToolButton(page), "btnConnectionFile");
  connect(btnConnectionFile, &QToolButton::clicked, this, [this] { browseConnectionFile(); });
  layout->addWidget(new QLabel(tr("Connection Type :-"), page));
  layout->addWidget(cbConnectionType);
  layout->addWidget(new QLabel(tr("Connection File :-"), page));
  layout->addWidget(withBrowseButton(feConnectionFile, btnConnectionFile, page));
  layout->addStretch(1);
  return page;
}

QWidget* PreferencesDialog::createProcessInPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(tr("Procedure Of Process In :-"), page));
  // yesNoGroup writes the two radio buttons into these members through its reference parameters.
  rgClearDataFirst = yesNoGroup(tr("Data Clear First If Transmission In [ALL] Mode"), "rgClearDataFirst",
                                rbClearDataFirstYes, rbClearDataFirstNo, page);
  rgClearChild = yesNoGroup(tr("Delete Sub Link Records If Those Not In Master List"), "rgClearChild",
                            rbClearChildYes, rbClearChildNo, page);
  layout->addWidget(rgClearDataFirst);
  layout->addWidget(rgClearChild);
  layout->addStretch(1);
  return page;
}

QWidget* PreferencesDialog::createProcessOutPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  cbSupplierLink = named(new QCheckBox(tr("Process Out With Supplier Link"), page), "cbSupplierLink");
  cbAllPriceLevel = named(new QCheckBox(tr("Process Out With All Price Level"), page), "cbAllPriceLevel");
  // Hidden like the confirmation boxes above, it still round-trips its key and is enabled together
  // with cbSupplierLink.
  cbAllPriceLevel->hide();
  layout->addWidget(cbSupplierLink);
  layout->addWidget(cbAllPriceLevel);
  auto* sales = named(new QGroupBox(tr("Sales Transaction Included :-"), page), "gbSalesTransaction");
  auto* salesLayout = new QVBoxLayout(sales);
  // Each entry pairs the member to fill with its caption and object name. The loop below then
  // creates, names and lays out the seven boxes, writing each one through *box.
  const std::pair<QCheckBox**, std::pair<QString, const char*>> boxes[] = {
      {&cbPosCloseInfo, {tr("Closing Information - Pos_CloseInfo"), "cbPosCloseInfo"}},
      {&cbPosPayment, {tr("Payment Transaction - Pos_Payment"), "cbPosPayment"}},
      {&cbPosPaySumm, {tr("Payment Summary - Pos_PaySumm"), "cbPosPaySumm"}},
      {&cbPosSales, {tr("Sales Header - Pos_Sales"), "cbPosSales"}},
      {&cbPosSalesDtl, {tr("Sales Details - Pos_SalesDtl"), "cbPosSalesDtl"}},
      {&cbPosTransVoid, {tr("Transaction Void - Pos_TransVoid"), "cbPosTransVoid"}},
      {&cbPosTimeAttendance, {tr("Time Attendance"), "cbPosTimeAttendance"}},
  };
  for (const auto& [box, caption] : boxes) {
    *box = named(new QCheckBox(caption.first, sales), caption.second);
    salesLayout->addWidget(*box);
  }
  layout->addWidget(sales);
  layout->addStretch(1);
  return page;
}

QWidget* PreferencesDialog::createFtpPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  edServerHostname = named(new QLineEdit(page), "edServerHostname");
  edUserName = named(new QLineEdit(page), "edUserName");
  edPassword = named(new QLineEdit(page), "edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  grid->addWidget(new QLabel(tr("Server Host Name "), page), 0, 0);
  grid->addWidget(edServerHostname, 0, 1);
  grid->addWidget(new QLabel(tr("User Name"), page), 1, 0);
  grid->addWidget(edUserName, 1, 1);
  grid->addWidget(new QLabel(tr("Password"), page), 2, 0);
  grid->addWidget(edPassword, 2, 1);
  cbUsedPassive = named(new QCheckBox(tr("Use Passive Transfer"), page), "cbUsedPassive");
  cbCreateLogFile = named(new QCheckBox(tr("Generate FTP Log Files"), page), "cbCreateLogFile");
  cbReplaceLocalExistsFile = named(new QCheckBox(tr("Replace Local Existing File "), page), "cbReplaceLocalExistsFile");
  cbDeleteFtpFileAfterReceived =
      named(new QCheckBox(tr("Delete FTP File After Download"), page), "cbDeleteFtpFileAfterReceived");
  // The checkboxes take rows 3 to 6 below the three text rows. Because row advances after each
  // use, the TLS combo lands on row 7, the verify box on 8, the CA file on 9, and the stretch on
  // 10.
  int row = 3;
  for (QCheckBox* box : {cbUsedPassive, cbCreateLogFile, cbReplaceLocalExistsFile, cbDeleteFtpFileAfterReceived})
    grid->addWidget(box, row++, 0, 1, 2);

  // USE_TLS 0, 1, 2 are the items in this order.
  cbUseTls = named(new QComboBox(page), "cbUseTls");
  cbUseTls->addItems({tr("Off"), tr("When the server offers it"), tr("Required")});
  cbTlsVerify = named(new QCheckBox(tr("Verify the server's certificate"), page), "cbTlsVerify");
  edTlsCaFile = named(new QLineEdit(page), "edTlsCaFile");
  edTlsCaFile->setPlaceholderText(tr("the system's certificates"));
  btnTlsCaFile = named(new QToolButton(page), "btnTlsCaFile");
  connect(btnTlsCaFile, &QToolButton::clicked, this, [this] { browseTlsCaFile(); });
  grid->addWidget(new QLabel(tr("Encryption (TLS)"), page), row, 0);
  grid->addWidget(cbUseTls, row++, 1);
  grid->addWidget(cbTlsVerify, row++, 0, 1, 2);
  grid->addWidget(new QLabel(tr("CA file"), page), row, 0);
  grid->addWidget(withBrowseButton(edTlsCaFile, btnTlsCaFile, page), row++, 1);
  grid->setRowStretch(row, 1);
  return page;
}

void PreferencesDialog::enableForInstallation() {
  // The core decides from the installation's identity which groups may change. A disabled control
  // is still filled and read back, so its key keeps the value it shows.
  const settings::PreferenceStates states = settings::preferenceStates(identity_);
  cbSupplierLink->setEnabled(states.processOutChecks);
  cbAllPriceLevel->setEnabled(states.processOutChecks);
  for (QCheckBox* box :
       {cbPosCloseInfo, cbPosPayment, cbPosPaySumm, cbPosSales, cbPosSalesDtl, cbPosTransVoid, cbPosTimeAttendance})
    box->setEnabled(states.salesChecks);
  // Disabling a group box also disables both of its radio buttons.
  rgClearDataFirst->setEnabled(states.processInGroups);
  rgClearChild->setEnabled(states.processInGroups);
}

void PreferencesDialog::showPreferences(const settings::Preferences& p) {
  showNumber(seChangedDays, p.changedDays);
  cbAllowToChange->setCurrentIndex(p.allowToChange);
  dePollingPath->setText(qs(p.pollingPath));
  showNumber(sePollingLogFileSize, p.pollingLogFileSize);
  showNumber(seStationLogFileSize, p.stationLogFileSize);
  edPackageKey->setText(qs(p.packageKey));

  cbConfirmRemove->setChecked(p.confirmRemove);
  cbConfirmCopy->setChecked(p.confirmCopy);
  cbConfirmPaste->setChecked(p.confirmPaste);
  cbConfirmDeleteSuppStkCust->setChecked(p.confirmDeleteSuppStkCust);
  edTextDeleteSuppStkCust->setText(qs(p.textDeleteSuppStkCust));
  cbConfirmProcessOut->setChecked(p.confirmProcessOut);
  cbConfirmProcessIn->setChecked(p.confirmProcessIn);
  cbConfirmExchange->setChecked(p.confirmExchange);
  showNumber(seDeleteFromDay, p.deleteFromDay);
  showNumber(seDeleteToDay, p.deleteToDay);

  // findText gives the index of a matching item, or -1 if none matches. An empty type also clears
  // the edit text, so that nothing stays in the box.
  cbConnectionType->setCurrentIndex(cbConnectionType->findText(qs(p.connectionType)));
  if (p.connectionType.empty()) cbConnectionType->setEditText(QString());
  feConnectionFile->setText(qs(p.connectionFile));

  (p.clearDataFirst ? rbClearDataFirstYes : rbClearDataFirstNo)->setChecked(true);
  (p.clearChild ? rbClearChildYes : rbClearChildNo)->setChecked(true);

  cbSupplierLink->setChecked(p.supplierLink);
  cbAllPriceLevel->setChecked(p.allPriceLevel);
  cbPosCloseInfo->setChecked(p.posCloseInfo);
  cbPosPayment->setChecked(p.posPayment);
  cbPosPaySumm->setChecked(p.posPaySumm);
  cbPosSales->setChecked(p.posSales);
  cbPosSalesDtl->setChecked(p.posSalesDtl);
  cbPosTransVoid->setChecked(p.posTransVoid);
  cbPosTimeAttendance->setChecked(p.posTimeAttendance);

  edServerHostname->setText(qs(p.serverHostname));
  edUserName->setText(qs(p.userName));
  edPassword->setText(qs(p.password));
  cbUsedPassive->setChecked(p.usedPassive);
  cbCreateLogFile->setChecked(p.createLogFile);
  cbReplaceLocalExistsFile->setChecked(p.replaceLocalExistsFile);
  cbDeleteFtpFileAfterReceived->setChecked(p.deleteFtpFileAfterReceived);
  // A USE_TLS the box has no item for shows none and is written back as it was.
  const auto useTls = settings::parseInteger(settings::trim(p.useTls));
  // With the three items, " 2 " selects "Required". A value of "3", "-1" or "" gives index -1, and
  // shownPreferences then leaves the opened value alone.
  cbUseTls->setCurrentIndex(useTls && *useTls >= 0 && *useTls < cbUseTls->count() ? static_cast<int>(*useTls) : -1);
  // The engine checks the certificate unless TLS_VERIFY is 0.
  cbTlsVerify->setChecked(settings::trim(p.tlsVerify) != "0");
  edTlsCaFile->setText(qs(p.tlsCaFile));
}

settings::Preferences PreferencesDialog::shownPreferences() const {
  // This is a copy, so opened_ stays exactly as it was read, for the comparison in apply.
  settings::Preferences p = opened_;
  p.changedDays = numberText(seChangedDays);
  p.allowToChange = cbAllowToChange->currentIndex();
  p.pollingPath = dePollingPath->text().toStdString();
  p.pollingLogFileSize = numberText(sePollingLogFileSize);
  p.stationLogFileSize = numberText(seStationLogFileSize);
  p.packageKey = edPackageKey->text().toStdString();

  p.confirmRemove = cbConfirmRemove->isChecked();
  p.confirmCopy = cbConfirmCopy->isChecked();
  p.confirmPaste = cbConfirmPaste->isChecked();
  p.confirmDeleteSuppStkCust = cbConfirmDeleteSuppStkCust->isChecked();
  p.textDeleteSuppStkCust = edTextDeleteSuppStkCust->text().toStdString();
  p.confirmProcessOut = cbConfirmProcessOut->isChecked();
  p.confirmProcessIn = cbConfirmProcessIn->isChecked();
  p.confirmExchange = cbConfirmExchange->isChecked();
  p.deleteFromDay = numberText(seDeleteFromDay);
  p.deleteToDay = numberText(seDeleteToDay);

  // For an editable box, currentText is the edit text, so a type that is in no item is saved as
  // typed.
  p.connectionType = cbConnectionType->currentText().toStdString();
  p.connectionFile = feConnectionFile->text().toStdString();

  p.clearDataFirst = rbClearDataFirstYes->isChecked();
  p.clearChild = rbClearChildYes->isChecked();

  p.supplierLink = cbSupplierLink->isChecked();
  p.allPriceLevel = cbAllPriceLevel->isChecked();
  p.posCloseInfo = cbPosCloseInfo->isChecked();
  p.posPayment = cbPosPayment->isChecked();
  p.posPaySumm = cbPosPaySumm->isChecked();
  p.posSales = cbPosSales->isChecked();
  p.posSalesDtl = cbPosSalesDtl->isChecked();
  p.posTransVoid = cbPosTransVoid->isChecked();
  p.posTimeAttendance = cbPosTimeAttendance->isChecked();

  p.serverHostname = edServerHostname->text().toStdString();
  p.userName = edUserName->text().toStdString();
  p.password = edPassword->text().toStdString();
  p.usedPassive = cbUsedPassive->isChecked();
  p.createLogFile = cbCreateLogFile->isChecked();
  p.replaceLocalExistsFile = cbReplaceLocalExistsFile->isChecked();
  p.deleteFtpFileAfterReceived = cbDeleteFtpFileAfterReceived->isChecked();
  // An index of -1 means no item is shown, so useTls keeps the value it had at opening.
  if (cbUseTls->currentIndex() >= 0) p.useTls = std::to_string(cbUseTls->currentIndex());
  // The key is always written as "1" or "0". An opened value of "" showed the box checked, so it
  // comes back as "1".
  p.tlsVerify = std::string(1, cbTlsVerify->isChecked() ? '1' : '0');
  p.tlsCaFile = edTlsCaFile->text().toStdString();
  return p;
}

// The steps run in this order, and the first std::exception ends the run: a failed check writes
// nothing, and the signal is sent only after the save. opened_ is not updated here, so a later
// Apply still compares against what the dialog first read.
bool PreferencesDialog::apply() {
  try {
    const settings::Preferences p = shownPreferences();
    settings::checkChangedPreferences(p, opened_);
    settings::createMissingPollingPath(p.pollingPath, prompter_);
    settings::savePreferences(settings_, p);
    // The flag is the core's answer for this installation and the connection type just saved.
    emit applied(settings::pollingEnabledAfterApply(identity_, p.connectionType));
    return true;
  } catch (const std::exception& e) {
    prompter_.error(e.what());
    return false;
  }
}

// Opening the drop-down list moves focus with PopupFocusReason while the user is still in the box,
// so that case is skipped. Any other focus-out recomputes the filter. The event is always passed
// on, never consumed.
bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the connection type box sets the file filter from its text.
  if ((watched == cbConnectionType || watched == cbConnectionType->lineEdit()) && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    fileFilter_ = settings::connectionFileFilter(cbConnectionType->currentText().toStdString(),
                                                 settings::FilterMoment::LeavingTypeBox);
  return QDialog::eventFilter(watched, event);
}

void PreferencesDialog::browsePollingPath() {
  // With no path yet, browsing starts at the program folder's Reports folder.
  const QString start = dePollingPath->text().isEmpty() ? qs(programDir_ + "/Reports/") : dePollingPath->text();
  const QString dir = QFileDialog::getExistingDirectory(this, tr("Polling Path"), start);
  // Cancelling returns an empty string, so the path typed before stays.
  if (!dir.isEmpty()) dePollingPath->setText(dir);
}

void PreferencesDialog::browseConnectionFile() {
  // The search always starts on the desktop, whatever the field holds, and only the filter's
  // description is passed to Qt.
  const QString file = QFileDialog::getOpenFileName(
      this, tr("Connection File"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
      qtFilter(fileFilter_));
  if (!file.isEmpty()) feConnectionFile->setText(file);
}

void PreferencesDialog::browseTlsCaFile() {
  // The search starts at the current CA file text. An empty text leaves the starting folder to Qt.
  const QString file = QFileDialog::getOpenFileName(this, tr("CA file"), edTlsCaFile->text(),
                                                    tr("Certificates (*.pem *.crt);;All files (*)"));
  // Cancelling keeps the current CA file.
  if (!file.isEmpty()) edTlsCaFile->setText(file);
}

}  // namespace polling::gui
