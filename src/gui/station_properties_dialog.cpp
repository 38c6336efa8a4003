/*
 * Edits one station's properties through a stations::StationProperties core, which holds all the
 * state; the dialog turns clicks into core calls and redraws itself from the core afterwards. A
 * category tree on the left picks a page on the right: General, with the store drop-downs, flags
 * and the additional-store grid, or one transmission page per other category, whose rows carry
 * four mode radio buttons. Handlers run through guarded(), so a throw is shown by the prompter and
 * the dialog stays open. Apply and a role change first post the grid and any typed station code,
 * then redraw everything with showAll(). OK does the same and then closes in any case, cancelling
 * the core if the commit throws.
 */
#include "gui/station_properties_dialog.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "gui/dialog_buttons.hpp"
#include "gui/font_scale.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {
namespace {

using stations::Category;
using stations::Mode;

// The header of a transmission page; a resize puts the widths back.
constexpr int kCaptionWidth = 215;
// Each mode column is 78 pixels wide; the header and every row frame are 215 + 4 × 78 = 527 pixels
// wide, so the radio cells line up under the header sections.
constexpr int kModeWidth = 78;
// Maps a column to a mode: radio button c, and header section c + 1, both stand for kColumns[c].
constexpr Mode kColumns[] = {Mode::None, Mode::Differences, Mode::All, Mode::AllIfChanged};

// A combo box whose list, wider than the box, opens within the dialog's edges where it
// fits, and within the screen in any case.
class WideDropDown final : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Lets Qt place the popup first. If the popup runs past the dialog's right edge, it is pulled
  // back to end there, but never left of the box's own right edge; it is then clamped into the
  // screen's available area.
  void showPopup() override {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    QRect placed = popup->geometry();
    const QRect dialog = window()->frameGeometry();
    if (placed.right() > dialog.right()) placed.moveRight(std::max(dialog.right(), mapToGlobal(QPoint(width(), 0)).x()));
    if (const QScreen* screen = this->screen()) {
      const QRect available = screen->availableGeometry();
      if (placed.right() > available.right()) placed.moveRight(available.right());
      if (placed.left() < available.left()) placed.moveLeft(available.left());
    }
    popup->move(placed.topLeft());
  }
};

// A store drop-down whose list shows several columns of MAS_STORE under a header.
QComboBox* storeDropDown(QWidget* parent, const QStringList& columns, int popupWidth) {
  auto* combo = new WideDropDown(parent);
  // The model has one column per caption; the combo's text comes from model column 0, so the first
  // caption names the value shown in the box.
  auto* model = new QStandardItemModel(0, static_cast<int>(columns.size()), combo);
  model->setHorizontalHeaderLabels(columns);
  combo->setModel(model);
  // A tree view with no expansion serves as a multi-column list under a header, and its minimum
  // width lets the list open wider than the box.
  auto* view = new QTreeView(combo);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setMinimumWidth(popupWidth);
  combo->setView(view);
  combo->setMaxVisibleItems(12);
  return combo;
}

// The header's font, made smaller where a caption would not fit its fixed column.
QFont fittingFont(const QHeaderView* header, const QStandardItemModel* model) {
  QFont font = header->font();
  // A caption fits when its text width, plus twice the style's header margin, plus 2 pixels, is no
  // wider than its section.
  const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) + 2;
  const auto fits = [&] {
    const QFontMetrics metrics(font);
    for (int c = 0; c < model->columnCount(); ++c)
      if (metrics.horizontalAdvance(model->horizontalHeaderItem(c)->text()) + margins > header->sectionSize(c))
        return false;
    return true;
  };
  while (!fits() && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
  return font;
}

void fillDropDown(QComboBox* combo, const std::vector<QStringList>& rows) {
  auto* model = static_cast<QStandardItemModel*>(combo->model());
  // Existing rows are replaced, not appended to. Each QStringList becomes one row with one item
  // per column, and the columns are then sized to their contents.
  model->setRowCount(0);
  for (const QStringList& row : rows) {
    QList<QStandardItem*> items;
    for (const QString& text : row) items.append(new QStandardItem(text));
    model->appendRow(items);
  }
  auto* view = static_cast<QTreeView*>(combo->view());
  for (int c = 0; c < model->columnCount(); ++c) view->resizeColumnToContents(c);
}

// The cell editor of the additional-store grid: a drop-down of the store codes. The
// chosen code goes to `picked` with the row.
class StoreDelegate final : public QStyledItemDelegate {
 public:
  // Holds a reference to the dialog's stores_, so the editor always offers the list as
  // fillStoreLists() last set it.
  StoreDelegate(const std::vector<stations::StationProperties::Store>& stores,
                std::function<void(int, const QString&)> picked, QObject* parent)
      : QStyledItemDelegate(parent), stores_(stores), picked_(std::move(picked)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* combo = new QComboBox(parent);
    // Each entry shows the code and the description but carries the bare code as its data, which
    // setEditorData and setModelData match on.
    for (const auto& s : stores_) combo->addItem(qs(s.code + "  " + s.desc), qs(s.code));
    // Picking an item commits and closes the editor at once, so one click in the list ends the
    // edit.
    connect(combo, &QComboBox::activated, combo, [this, combo] {
      emit const_cast<StoreDelegate*>(this)->commitData(combo);
      emit const_cast<StoreDelegate*>(this)->closeEditor(combo);
    });
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    // A cell that is empty, or holds a code not in the list, gives -1 from findData and leaves
    // nothing selected.
    combo->setCurrentIndex(combo->findData(index.data().toString()));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString code = static_cast<QComboBox*>(editor)->currentData().toString();
    // An empty choice, or the code already in the cell, does nothing, so `picked` hears only of
    // real changes.
    if (code.isEmpty() || code == index.data().toString()) return;
    model->setData(index, code);
    picked_(index.row(), code);
  }

 private:
  const std::vector<stations::StationProperties::Store>& stores_;
  std::function<void(int, const QString&)> picked_;
};

}  // namespace

// Passes the handler, with the prompter, to reportErrors, so a throw from a user action is
// reported rather than leaving the Qt slot.
template <class F>
void StationPropertiesDialog::guarded(F&& handler) {
  reportErrors(prompter_, std::forward<F>(handler));
}

StationPropertiesDialog::StationPropertiesDialog(stations::StationProperties& properties, app::Prompter& prompter, QWidget* parent)
    : QDialog(parent), properties_(properties), prompter_(prompter) {
  setObjectName("dlgProperties");
  setWindowTitle(qs(properties_.caption()));

  tvCategory = new QTreeWidget(this);
  tvCategory->setObjectName("tvCategory");
  tvCategory->setHeaderHidden(true);
  tvCategory->setRootIsDecorated(false);
  tvCategory->setFixedWidth(160);
  // The filter turns Return or Enter on the tree into showing the chosen page.
  tvCategory->installEventFilter(this);
  // The page changes only on a click or on Return; moving the selection with the arrow keys alone
  // leaves the page as it is.
  connect(tvCategory, &QTreeWidget::itemClicked, this, [this] { showCategory(); });

  pcPages = new QStackedWidget(this);
  pcPages->setObjectName("pcPages");
  // rows_ has one slot per catalogue entry, indexed like stations::kCatalogue;
  // makeTransmissionPage fills the slots of its own category.
  rows_.resize(stations::kCatalogueSize);
  pages_[Category::General] = makeGeneralPage();
  for (const stations::CategoryInfo& c : stations::kCategories)
    if (c.id != Category::General) pages_[c.id] = makeTransmissionPage(c.id);
  for (const auto& [category, widget] : pages_) pcPages->addWidget(widget);
  pcPages->setCurrentWidget(pages_[Category::General]);

  btnOK = dialogButton(tr("OK"), "btnOK", this);
  btnOK->setDefault(true);
  btnCancel = dialogButton(tr("Cancel"), "btnCancel", this);
  btnApply = dialogButton(tr("Apply"), "btnApply", this);
  // Only OK acts as the default, so Return in a field presses OK, not Apply or Cancel.
  btnApply->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { ok(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { apply(); });

  auto* body = new QHBoxLayout;
  body->addWidget(tvCategory);
  body->addWidget(pcPages, 1);
  for (QPushButton* b : {btnOK, btnCancel, btnApply}) b->setMinimumWidth(80);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body, 1);
  addButtonRow(outer, {btnOK, btnCancel, btnApply});

  // The tree starts with nothing selected, so the General page set above shows until the user
  // picks a category.
  fillCategoryTree();
  // If filling the store lists or loading throws, the core is cancelled before the exception
  // passes on to the caller, which then gets no dialog.
  try {
    fillStoreLists();
    properties_.load();
  } catch (...) {
    properties_.cancel();
    throw;
  }
  showAll();
  // The Station box takes the focus only when the core lets the store be changed.
  if (properties_.storeFieldsEnabled()) cbStation->setFocus();
  resize(fontScaled(this, QSize(760, 500)));
}

// ---------------------------------------------------------------- building

QWidget* StationPropertiesDialog::makeGeneralPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsGeneral");
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  int line = 0;
  // Each add() puts a label in column 0 and the field in column 1 on the next grid line; with
  // stretch false, the field keeps its own width and sits at the left.
  const auto add = [&](const QString& caption, QWidget* field, bool stretch = true) {
    auto* label = new QLabel(caption, page);
    label->setBuddy(field);
    grid->addWidget(label, line, 0);
    if (stretch)
      grid->addWidget(field, line, 1);
    else
      grid->addWidget(field, line, 1, Qt::AlignLeft);
    ++line;
  };

  cbStation = storeDropDown(page, {tr("Code"), tr("Description"), tr("Other Description")}, 460);
  cbStation->setObjectName("cbStation");
  // The box is editable so that a code can be typed. NoInsert and the removed completer keep typed
  // text out of the list; a typed code reaches the core through editingFinished.
  cbStation->setEditable(true);
  cbStation->setInsertPolicy(QComboBox::NoInsert);
  cbStation->setCompleter(nullptr);
  cbStation->setFixedWidth(110);
  // Choosing from the list passes the code in column 0 of the chosen row.
  connect(cbStation, &QComboBox::activated, this,
          [this](int index) { pickStation(cbStation->model()->index(index, 0).data().toString()); });
  // A typed code is sent only when it differs from the core's station, so leaving an unchanged box
  // does nothing.
  connect(cbStation->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (stationTextChanged()) pickStation(cbStation->currentText());
  });
  add(tr("Station"), cbStation, false);

  cbDescription = storeDropDown(page, {tr("Description"), tr("Other Description")}, 380);
  cbDescription->setObjectName("cbDescription");
  connect(cbDescription, &QComboBox::activated, this,
          [this](int index) { pickStation(qs(stores_.at(static_cast<size_t>(index)).code)); });
  add(tr("Description"), cbDescription);

  // The read-only boxes take the window colour as their background and never take the focus;
  // showStation fills them from the core's lookup.
  const auto readOnly = [page](const char* name) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
  };
  edODesc = readOnly("edODesc");
  add(tr("Other Description"), edODesc);
  edRegion = readOnly("edRegion");
  add(tr("Region"), edRegion);
  edType = readOnly("edType");
  add(tr("Station Type"), edType);

  cbActive = new QComboBox(page);
  cbActive->setObjectName("cbActive");
  for (const stations::ActiveChoice& a : stations::kActiveChoices) cbActive->addItem(qs(a.caption));
  connect(cbActive, &QComboBox::activated, this,
          [this](int index) { guarded([&] { properties_.setActive(stations::kActiveChoices[index].flag); }); });
  add(tr("Activate Station For Processing"), cbActive);

  cbPrice = new QComboBox(page);
  cbPrice->setObjectName("cbPrice");
  for (const char* caption : stations::kPriceCaptions) cbPrice->addItem(qs(caption));
  // The price level is the list index itself; showStation puts it back the same way.
  connect(cbPrice, &QComboBox::activated, this, [this](int index) { properties_.setPrice(index); });
  add(tr("Process Out Price Level"), cbPrice);

  cbStatus = new QComboBox(page);
  cbStatus->setObjectName("cbStatus");
  for (const char* caption : stations::kRoleCaptions) cbStatus->addItem(qs(caption));
  // A role change is applied as Apply is, through applying().
  connect(cbStatus, &QComboBox::activated, this, [this](int index) { chooseRole(index); });
  add(tr("Store Status"), cbStatus);

  grid->addWidget(new QLabel(tr("Process Out Include Data Of Store :-"), page), line++, 0, 1, 2);
  grdStore = new QTableWidget(0, 1, page);
  grdStore->setObjectName("grdStore");
  grdStore->setHorizontalHeaderLabels({tr("Store")});
  grdStore->horizontalHeader()->setStretchLastSection(true);
  grdStore->verticalHeader()->setDefaultSectionSize(22);
  grdStore->verticalHeader()->setFixedWidth(14);
  grdStore->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing in a cell open the store drop-down at once.
  grdStore->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  grdStore->setItemDelegate(new StoreDelegate(
      stores_,
      [this](int row, const QString& code) {
        guarded([&] { properties_.editStore(static_cast<size_t>(row), code.toStdString()); });
      },
      grdStore));
  // Leaving a row with a pending change posts it, as moving in a table does.
  connect(grdStore, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    // Only a move to another row counts. The post runs from a zero timer, after the cell change
    // has finished, and the grid is then redrawn from the core.
    if (row != previous && properties_.storeEditPending())
      QTimer::singleShot(0, this, [this] {
        guarded([this] { properties_.postStore(); });
        showStoreGrid();
      });
  });
  grid->addWidget(grdStore, line++, 0, 1, 2);
  grid->setRowStretch(line - 1, 1);

  auto* navigator = new QHBoxLayout;
  navigator->setSpacing(0);
  // Each navigator button runs its action guarded and then redraws the grid, whether or not the
  // action threw; showStoreGrid skips the redraw while an edit is still pending.
  const auto navButton = [&](const char* name, QStyle::StandardPixmap icon, const QString& hint,
                             std::function<void()> act) {
    auto* b = new QToolButton(page);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->setFixedSize(28, 24);
    connect(b, &QToolButton::clicked, this, [this, act] {
      guarded(act);
      showStoreGrid();
    });
    navigator->addWidget(b);
    return b;
  };
  navDelete = navButton("navDelete", QStyle::SP_DialogDiscardButton, tr("Delete record"), [this] {
    // With no current row, currentRow() is -1 and nothing is deleted.
    const int row = grdStore->currentRow();
    if (row >= 0) properties_.deleteStore(static_cast<size_t>(row));
  });
  navPost = navButton("navPost", QStyle::SP_DialogApplyButton, tr("Post edit"), [this] { properties_.postStore(); });
  navCancel =
      navButton("navCancel", QStyle::SP_DialogCancelButton, tr("Cancel edit"), [this] { properties_.cancelStore(); });
  navRefresh =
      navButton("navRefresh", QStyle::SP_BrowserReload, tr("Refresh data"), [this] { properties_.refreshStores(); });
  navigator->addStretch(1);
  grid->addLayout(navigator, line++, 0, 1, 2);
  return page;
}

QWidget* StationPropertiesDialog::makeTransmissionPage(Category category) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("ts%1").arg(static_cast<int>(category)));
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(2);

  auto* model = new QStandardItemModel(0, 5, page);
  model->setHorizontalHeaderLabels(
      {tr("Transmission Options"), tr("None"), tr("Differences"), tr("All"), tr("All If Changed")});
  // A bare header stands above the rows in place of a table; its model holds only the five
  // captions.
  auto* header = new QHeaderView(Qt::Horizontal, page);
  header->setModel(model);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  // The widths are fixed, and any resize is put back at once. resizingHeader_ stops the resizes
  // made here from re-entering through sectionResized.
  const auto setWidths = [this, header] {
    if (resizingHeader_) return;
    resizingHeader_ = true;
    header->resizeSection(0, kCaptionWidth);
    for (int c = 1; c < 5; ++c) header->resizeSection(c, kModeWidth);
    resizingHeader_ = false;
  };
  setWidths();
  connect(header, &QHeaderView::sectionResized, this, setWidths);
  // The font is fitted after the widths are set, because fittingFont measures against the section
  // sizes.
  header->setFont(fittingFont(header, model));
  // Clicking a mode section sets that mode for the whole category; clickHeader ignores section 0.
  connect(header, &QHeaderView::sectionClicked, this, [this, category](int column) { clickHeader(category, column); });
  header->setFixedSize(kCaptionWidth + 4 * kModeWidth, 24);
  headers_[category] = header;
  layout->addWidget(header);

  // Only the entries of this category get a row, placed in their catalogue slot of rows_, so
  // rows_[i] and choices[i] refer to the same entry.
  for (size_t i = 0; i < stations::kCatalogueSize; ++i) {
    const stations::CatalogueEntry& e = stations::kCatalogue[i];
    if (e.category != category) continue;
    rows_[i] = makeRow(page, qs(e.row), e.offered);
    layout->addWidget(rows_[i].frame);
    for (size_t c = 0; c < 4; ++c)
      connect(rows_[i].buttons[c], &QRadioButton::clicked, this, [this, &e, c] { properties_.choose(e, kColumns[c]); });
  }
  if (category == Category::TerminalSetup) {
    // A row "Terminal" with no catalogue entry, never shown and never changed.
    const Row terminal = makeRow(page, tr("Terminal"), stations::kN | stations::kA | stations::kI);
    terminal.frame->setObjectName("rowTerminal");
    terminal.frame->setEnabled(false);
    terminal.frame->hide();
    layout->addWidget(terminal.frame);
  }
  layout->addStretch(1);
  return page;
}

StationPropertiesDialog::Row StationPropertiesDialog::makeRow(QWidget* page, const QString& caption, stations::Modes offered) {
  Row row;
  row.frame = new QFrame(page);
  row.frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  row.frame->setLineWidth(1);
  row.frame->setFixedSize(kCaptionWidth + 4 * kModeWidth, 26);
  // Every row frame is watched for Enter events and listed in frames_, which raiseRow uses to
  // raise only the row under the mouse.
  row.frame->installEventFilter(this);
  frames_.push_back(row.frame);
  auto* line = new QHBoxLayout(row.frame);
  line->setContentsMargins(1, 0, 1, 0);
  line->setSpacing(0);
  row.caption = new QLabel(caption, row.frame);
  QFont bold = row.caption->font();
  bold.setBold(true);
  row.caption->setFont(bold);
  row.caption->setIndent(6);
  // The caption and the last cell are each one pixel narrower than their columns, so the row's
  // contents fit inside its sunken border.
  row.caption->setFixedWidth(kCaptionWidth - 1);
  line->addWidget(row.caption);
  row.group = new QButtonGroup(row.frame);
  for (size_t c = 0; c < 4; ++c) {
    auto* cell = new QWidget(row.frame);
    cell->setFixedWidth(kModeWidth - (c == 3 ? 1 : 0));
    auto* centre = new QHBoxLayout(cell);
    centre->setContentsMargins(0, 0, 0, 0);
    row.buttons[c] = new QRadioButton(cell);
    centre->addWidget(row.buttons[c], 0, Qt::AlignCenter);
    // The button ids 0 to 3 follow kColumns, the same order that the click handlers and
    // showChoices use.
    row.group->addButton(row.buttons[c], static_cast<int>(c));
    // A column the row does not offer keeps its button, hidden, so that a stored mode
    // survives loading and applying.
    row.buttons[c]->setVisible(offered & stations::bit(kColumns[c]));
    line->addWidget(cell);
  }
  return row;
}

void StationPropertiesDialog::fillCategoryTree() {
  for (Category c : properties_.categories()) {
    auto* item = new QTreeWidgetItem(tvCategory, QStringList{qs(stations::categoryInfo(c).caption)});
    // The category is stored on the item so that showCategory can find its page.
    item->setData(0, Qt::UserRole, static_cast<int>(c));
  }
  tvCategory->setCurrentItem(nullptr);
  tvCategory->clearSelection();
}

void StationPropertiesDialog::fillStoreLists() {
  // stores_ is kept for the index look-ups in the drop-down handlers, showStation and the grid's
  // delegate; both drop-downs list it in the same order.
  stores_ = properties_.stores();
  std::vector<QStringList> byCode, byDesc;
  for (const auto& s : stores_) {
    byCode.push_back({qs(s.code), qs(s.desc), qs(s.odesc)});
    byDesc.push_back({qs(s.desc), qs(s.odesc)});
  }
  fillDropDown(cbStation, byCode);
  fillDropDown(cbDescription, byDesc);
}

// ---------------------------------------------------------------- what the user does

bool StationPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvCategory && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      showCategory();
      return true;
    }
  }
  // The tree is a QFrame too, so the mouse entering it makes every row frame sunken.
  if (event->type() == QEvent::Enter)
    if (auto* frame = qobject_cast<QFrame*>(watched)) raiseRow(frame);
  return QDialog::eventFilter(watched, event);
}

void StationPropertiesDialog::showCategory() {
  const auto selected = tvCategory->selectedItems();
  if (selected.isEmpty()) return;
  // The category is read from the item's user data; pages_.at throws for a category that has no
  // page.
  const auto category = static_cast<Category>(selected.front()->data(0, Qt::UserRole).toInt());
  pcPages->setCurrentWidget(pages_.at(category));
}

void StationPropertiesDialog::raiseRow(const QFrame* hovered) {
  for (QFrame* frame : frames_) frame->setFrameShadow(frame == hovered ? QFrame::Raised : QFrame::Sunken);
}

void StationPropertiesDialog::pickStation(const QString& code) {
  // While the core locks the store, picked or typed codes are ignored. Otherwise the trimmed code
  // goes to the core, and the General fields are redrawn even when the core refused it.
  if (!properties_.storeFieldsEnabled()) return;
  guarded([&] { properties_.setStation(code.trimmed().toStdString()); });
  showStation();
}

void StationPropertiesDialog::clickHeader(Category category, int column) {
  // Section 0 is the caption column, and sections 1 to 4 map to kColumns[0] to kColumns[3].
  if (column < 1 || column > 4) return;
  properties_.clickHeader(category, kColumns[column - 1]);
  showChoices();
}

// A change in the grid that waits is posted when the user turns to the rest of the
// dialog; and a code keyed into "Station" counts even when the field was not left.
void StationPropertiesDialog::leaveStoreGrid() {
  properties_.postStore();
  if (stationTextChanged()) properties_.setStation(cbStation->currentText().trimmed().toStdString());
}

bool StationPropertiesDialog::stationTextChanged() const {
  // True only when the store can change and the box text differs from the core's code; right after
  // showStation sets the box, it is false.
  return properties_.storeFieldsEnabled() && cbStation->currentText() != qs(properties_.station());
}

// Apply, alone or after a role change: a refused store code sends the focus back to
// "Station" while the store can still change.
void StationPropertiesDialog::applying(const std::function<bool()>& act) {
  guarded([&] {
    leaveStoreGrid();
    // act() returns whether the core took the change; on false, focus returns to Station if the
    // store can still change. A throw is reported, and in every case showAll() redraws from the
    // core.
    if (!act() && properties_.storeFieldsEnabled()) cbStation->setFocus();
  });
  showAll();
}

void StationPropertiesDialog::chooseRole(int index) {
  applying([this, index] { return properties_.chooseRole(index); });
}

void StationPropertiesDialog::apply() {
  applying([this] { return properties_.apply(); });
}

void StationPropertiesDialog::ok() {
  // A throw from posting or committing cancels the core and is shown, and the dialog still closes
  // as accepted.
  try {
    leaveStoreGrid();
    properties_.ok();
  } catch (const std::exception& e) {
    properties_.cancel();
    prompter_.error(e.what());
  }
  QDialog::accept();
}

void StationPropertiesDialog::reject() {
  // Escape and the close box reach here too, since QDialog routes them to reject(). The core is
  // cancelled first, and the dialog closes even if that throws.
  guarded([this] { properties_.cancel(); });
  QDialog::reject();
}

// ---------------------------------------------------------------- showing the core

void StationPropertiesDialog::showAll() {
  showStation();
  showStates();
  showChoices();
  showStoreGrid();
}

void StationPropertiesDialog::showStation() {
  // Signals are blocked so that setting the boxes here does not feed back into pickStation or the
  // core's setters.
  const QSignalBlocker quiet1(cbStation), quiet2(cbDescription), quiet3(cbActive), quiet4(cbPrice), quiet5(cbStatus);
  const std::string code = properties_.station();
  // The index stays -1 for a code not found in stores_, which leaves both lists unselected while
  // the edit text still shows the code.
  int at = -1;
  for (size_t i = 0; i < stores_.size(); ++i)
    if (stores_[i].code == code) at = static_cast<int>(i);
  cbStation->setCurrentIndex(at);
  cbStation->setEditText(qs(code));
  cbDescription->setCurrentIndex(at);
  const stations::StationLookup lookup = properties_.lookup();
  edODesc->setText(qs(lookup.odesc));
  edRegion->setText(qs(lookup.region));
  edType->setText(qs(lookup.type));
  cbActive->setCurrentIndex(stations::activeIndex(properties_.active()));
  // A missing price or role shows as an empty box through index -1.
  cbPrice->setCurrentIndex(properties_.price().value_or(-1));
  cbStatus->setCurrentIndex(properties_.role().value_or(-1));
}

void StationPropertiesDialog::showStates() {
  cbStation->setEnabled(properties_.storeFieldsEnabled());
  cbDescription->setEnabled(properties_.storeFieldsEnabled());
  cbActive->setEnabled(properties_.activeEnabled());
  cbPrice->setEnabled(properties_.priceEnabled());
  cbStatus->setEnabled(properties_.roleEnabled());
  const bool grid = properties_.storeGridEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{grdStore, navDelete, navPost, navCancel, navRefresh})
    w->setEnabled(grid);
  QPalette palette = grdStore->palette();
  // The base is white while the grid can be edited and the button colour otherwise; it is set for
  // all three colour groups so the colour holds whatever the grid's state.
  const QColor base = grid ? QColor(Qt::white) : palette.color(QPalette::Active, QPalette::Button);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, base);
  grdStore->setPalette(palette);
  // The General page is never disabled here; each other page follows the core's categoryEnabled.
  for (const auto& [category, page] : pages_)
    if (category != Category::General) page->setEnabled(properties_.categoryEnabled(category));
}

void StationPropertiesDialog::showChoices() {
  const stations::Choices& choices = properties_.choices();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    // Clearing every button of an exclusive group needs it open for a moment.
    row.group->setExclusive(false);
    // Button c is checked only when the entry's choice equals kColumns[c]; a choice that matches
    // none leaves the whole row unchecked.
    for (size_t c = 0; c < 4; ++c) row.buttons[c]->setChecked(choices[i] == kColumns[c]);
    row.group->setExclusive(true);
  }
}

void StationPropertiesDialog::showStoreGrid() {
  // A change still waiting stays on show as the user made it.
  if (properties_.storeEditPending()) return;
  // Signals are blocked while the grid is rebuilt, so currentCellChanged does not post from here.
  const QSignalBlocker quiet(grdStore);
  const std::vector<std::string> codes = properties_.additionalStores();
  // One empty row after the stores takes a new one.
  const int rows = static_cast<int>(codes.size()) + (properties_.storeGridEnabled() ? 1 : 0);
  // Two additional stores with the grid enabled give three rows, the last one empty; with the grid
  // disabled, they give two.
  grdStore->setRowCount(rows);
  for (int r = 0; r < rows; ++r)
    grdStore->setItem(
        r, 0, new QTableWidgetItem(r < static_cast<int>(codes.size()) ? qs(codes[static_cast<size_t>(r)]) : QString()));
}

// ---------------------------------------------------------------- for the tests

QRadioButton* StationPropertiesDialog::radio(const stations::CatalogueEntry& entry, Mode mode) const {
  // Finds the built row by catalogue index and uses the mode's value directly as the button index.
  return rows_.at(stations::entryIndex(entry)).buttons[static_cast<size_t>(mode)];
}

QLabel* StationPropertiesDialog::rowCaption(const stations::CatalogueEntry& entry) const {
  return rows_.at(stations::entryIndex(entry)).caption;
}

}  // namespace polling::gui
