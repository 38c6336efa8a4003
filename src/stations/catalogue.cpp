/*
 * Holds the fixed tables behind station setup: the categories, the catalogue of data files with
 * the modes each offers, the role, price and activity captions, and the journal document letters.
 * Lookups scan these arrays linearly and match text exactly, with case. A station's options travel
 * as a digit string: position 0 is an index into kRoleCaptions, position 1 an index into
 * kPriceCaptions, and '9' stands for none. The installation's role decides which categories are
 * offered and how much of an options string survives normalising.
 */
#include "stations/catalogue.hpp"

#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace polling::stations {
namespace {

using C = Category;
// Mode sets written as ORs of single-mode bits; offers() tests an entry's set against bit(mode).
inline constexpr Modes NAI = kN | kA | kI, NDA = kN | kD | kA, NA = kN | kA, ALL = kN | kD | kA | kI;

}  // namespace

// categoryInfo indexes this array by the Category's integer value, so each row must sit at the
// position of its id; reordering rows without reordering the enum returns the wrong info.
const std::array<CategoryInfo, 12> kCategories{{
    {C::General, "General", 0},
    {C::StoreSetup, "Store Setup", NAI},
    {C::TerminalSetup, "Terminal Setup", NAI},
    {C::SecurityLevel, "Security Level", NAI},
    {C::PosMaintenance, "Pos Maintenance", NAI},
    {C::DataEntry, "Data Entry", ALL},
    {C::CustomerProfile, "Customer Profile", ALL},
    {C::StockAREntry, "Stock AR Entry", NDA},
    {C::StockAPEntry, "Stock AP Entry", NDA},
    {C::StockMovement, "Stock Movement", NDA},
    {C::SalesTransaction, "Sales Transaction", NDA},
    {C::Preferences, "Preferences", NA},
}};

// A row's position is the index entryIndex reports, so inserting or moving a row shifts the index
// of every row after it. findEntry returns the first row whose file matches.
const std::array<CatalogueEntry, kCatalogueSize> kCatalogue{{
    {C::StoreSetup, "Region", "REGION", "SYS", "MAS_Region", 1, "Region Maintenance", NAI, false},
    {C::StoreSetup, "Store Type", "STORET", "SYS", "MAS_StoreType", 1, "Store Type Maintenance", NAI, false},
    {C::StoreSetup, "Store", "STOREX", "SYS", "MAS_Store", 1, "Store Maintenance", NAI, false},
    {C::TerminalSetup, "Terminal Class", "TERMCL", "APP", "MAS_WSClass", 1, "Terminal Class Maintenance", NAI, false},
    {C::SecurityLevel, "User Group", "USERGR", "SYS", "MAS_UserGroup", 1, "User Group Maintenance", NAI, false},
    {C::SecurityLevel, "Group Access", "GROUPA", "SYS", "MAS_UserGroupAccess", 1, "User Group Access Maintenance", NAI, false},
    {C::SecurityLevel, "User", "USERXX", "APP", "MAS_User", 1, "User Maintenance", NAI, false},
    {C::PosMaintenance, "Shift", "SHIFTX", "APP", "MAS_Shift", 1, "Shift Maintenance", NAI, false},
    {C::PosMaintenance, "Payment", "PAYMEN", "APP", "MAS_Payment", 1, "Payment Maintenance", NAI, false},
    {C::PosMaintenance, "Discount", "DISCOU", "APP", "MAS_Discount", 1, "Discount Maintenance", NAI, false},
    {C::PosMaintenance, "Premium", "PREMIU", "APP", "MAS_Premium", 1, "Premium Maintenance", NAI, false},
    {C::PosMaintenance, "Money Note", "MONEYN", "APP", "MAS_MoneyNote", 1, "Money Note Maintenance", NAI, false},
    {C::PosMaintenance, "Foreign Rate", "FOREIGN", "APP", "MAS_Exchange", 1, "Foreign Rate Maintenance", NAI, false},
    {C::DataEntry, "Price Level", "PRICEL", "APP", "MAS_PriceLevel", 1, "Price Level Maintenance", NAI, false},
    {C::DataEntry, "Supplier", "SUPPLI", "APP", "MAS_Supplier", 3, "Supplier Maintenance", NDA, false},
    {C::DataEntry, "Brand", "BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", NAI, false},
    {C::DataEntry, "Category", "CATEGO", "APP", "MAS_Category", 1, "Category Maintenance", NAI, false},
    {C::DataEntry, "Group", "GROUPX", "APP", "MAS_Group", 1, "Group Maintenance", NAI, false},
    {C::DataEntry, "Department", "DEPART", "APP", "MAS_Department", 1, "Department Maintenance", NAI, false},
    {C::DataEntry, "Attribute & Size", "SIZEXX", "APP", "MAS_ColorSize", 1, "Attribute & Size Maintenance", NAI, false},
    {C::DataEntry, "Measurement", "MEASUR", "APP", "MAS_Measurement", 2, "Measurement Maintenance", NAI, false},
    {C::DataEntry, "Stock", "STOCKX", "APP", "MAS_Stock", 3, "Stock Maintenance", NDA, false},
    {C::CustomerProfile, "Class", "CLASSX", "APP", "MAS_Class", 1, "Class Maintenance", NAI, false},
    {C::CustomerProfile, "Type", "TYPEXX", "APP", "MAS_Type", 1, "Type Maintenance", NAI, false},
    {C::CustomerProfile, "Customer", "CUSTOM", "APP", "MAS_Customer", 3, "Customer Maintenance", NDA, false},
    {C::DataEntry, "Promotion", "PROMOT", "APP", "MAS_PROMOTION", 3, "Promotion Menu", NA, true},
    {C::DataEntry, "Survey", "SURVEY", "APP", "MAS_SURVEY", 1, "Survey Maintainance", NA, true},
    {C::DataEntry, "Voucher", "VOCHER", "STK", "MAS_VOUCHER", 14, "Voucher Maintainance", NDA, true},
    {C::StockAREntry, "Quotation", "QUOTAT", "STK", "STK_MLedger", 11, "Quotation Journal", NDA, false},
    {C::StockAREntry, "Sales Order", "SALESO", "STK", "STK_MLedger", 11, "Sales Order Journal", NDA, false},
    {C::StockAREntry, "Delivery Order", "DELIVE", "STK", "STK_MLedger", 11, "Delivery Order Journal", NDA, false},
    {C::StockAPEntry, "Purchase Order", "PURCHA", "STK", "STK_MLedger", 11, "Purchase Order Journal", NDA, false},
    {C::StockAPEntry, "Stock Receiving", "RECEIV", "STK", "STK_MLedger", 11, "Stock Receiving Journal", NDA, false},
    {C::StockAPEntry, "Stock Adjustment", "ADJUST", "STK", "STK_MLedger", 11, "Stock Adjustment Journal", NDA, false},
    {C::StockAPEntry, "Return Outwards", "RETURN", "STK", "STK_MLedger", 11, "Return Outwards Journal", NDA, false},
    {C::StockAPEntry, "Transfer Out", "TRFOUT", "STK", "STK_MLedger", 11, "Stock Transfer Out Journal", NDA, false},
    {C::StockAPEntry, "Stock Production", "PRODUC", "STK", "STK_MLedger", 11, "Stock Production Journal", NDA, false},
    {C::StockAPEntry, "Stock Take", "STOCKT", "STK", "STK_MLedger", 11, "Stock Take Journal", NDA, false},
    {C::Preferences, "Setup", "SETUPX", "STP", "Setup.ini", 0, "General Setup", NA, false},
    {C::Preferences, "Barcode", "BARCOD", "STP", "Barcode.ini", 0, "Barcode Setup", NA, false},
    {C::Preferences, "Scale", "SCALEX", "STP", "Scale.ini", 0, "Scale Setup", NA, false},
    {C::StockMovement, "MTD/YTD Stock Movement", "MYMOVE", "STK", "STK_Movement", 12, "MTD/YTD Stock Movement", NDA, false},
    {C::StockMovement, "Last Month Stock Movement", "LMMOVE", "STK", "STK_Movement_LMth", 12, "Last Month Stock Movement", NDA, false},
    {C::StockMovement, "Last Year Stock Movement", "LYMOVE", "STK", "STK_Movement_LYr", 12, "Last Year Stock Movement", NDA, false},
    {C::StockMovement, "Supplier's Stock Information", "SUPPIF", "STK", "STK_Stock_Supp", 13, "Supplier's Stock Information", NDA, false},
    {C::SalesTransaction, "Sales Transaction", "SLSTRN", "POS", "POS_Sales", 21, "Sales Transaction", NDA, false},
    {C::SalesTransaction, "Sales Electronic Audit Roll", "AUDROL", "HIS", "CTRAudit", 31, "Electronic Audit Roll", NDA, false},
    {C::SalesTransaction, "Customer Sales Log", "CUSLOG", "CUS", "SAL_CUSTOMER_LOG", 41, "Customer Sales Log", NDA, false},
    {C::SalesTransaction, "POS Activities Log", "ACTLOG", "HIS", "POS_ACTIVITIES", 31, "Pos Activities Log", NDA, false},
}};

// Indexes 0 to 3 here are the only digits readOptionString accepts for role and price; any other
// digit reads as none.
const std::array<const char*, 4> kRoleCaptions{"Remote Store", "Remote Store - Inventory Posting",
                                               "Main Store", "Main Store - Information Centre"};
const std::array<const char*, 4> kPriceCaptions{"Own Price Level", "Main Store Price Level",
                                                "Own & Main Store Price Level", "All Price Level"};

const std::array<ActiveChoice, 4> kActiveChoices{{{"Process Out & Process In", "T"},
                                                   {"Process Out Only", "O"},
                                                   {"Process In Only", "I"},
                                                   {"No Process", "F"}}};

// The position of the exact flag in kActiveChoices, for example "O" gives 1. A lower-case "o" or
// an empty flag gives -1.
int activeIndex(const std::string& flag) {
  for (size_t i = 0; i < kActiveChoices.size(); ++i)
    if (flag == kActiveChoices[i].flag) return static_cast<int>(i);
  return -1;
}

const CategoryInfo& categoryInfo(Category category) {
  return kCategories[static_cast<size_t>(category)];
}

// An information centre offers General only. A remote store offers four categories, plus Stock
// Movement when stockPost is set. A main store offers every category in kCategories order.
std::vector<Category> offeredCategories(app::StoreRole kind, bool stockPost) {
  switch (kind) {
    case app::StoreRole::InfoCenter:
      return {C::General};
    case app::StoreRole::Remote:
      if (stockPost) return {C::General, C::StockAREntry, C::StockAPEntry, C::StockMovement, C::SalesTransaction};
      return {C::General, C::StockAREntry, C::StockAPEntry, C::SalesTransaction};
    case app::StoreRole::Main:
      break;
  }
  std::vector<Category> all;
  for (const CategoryInfo& c : kCategories) all.push_back(c.id);
  return all;
}

const CatalogueEntry* findEntry(std::string_view file) {
  for (const CatalogueEntry& e : kCatalogue)
    if (file == e.file) return &e;
  return nullptr;
}

// Pointer difference from the array's start, so it holds only for a reference into kCatalogue
// itself, such as findEntry's result; a copied entry gives no meaningful index.
size_t entryIndex(const CatalogueEntry& entry) { return static_cast<size_t>(&entry - kCatalogue.data()); }

bool offers(const CatalogueEntry& entry, Mode mode) { return (entry.offered & bit(mode)) != 0; }

// Indexes the letters by the Mode's integer value; the mode whose value is 0 gets the empty
// letter.
std::string modeLetter(Mode mode) {
  static const char* const kLetters[] = {"", "C", "A", "I"};
  return kLetters[static_cast<size_t>(mode)];
}

// Standalone entries recognise only Differences and All, so their modeLetter(AllIfChanged) gives
// no choice. Other entries recognise all three. A letter that matches no recognised mode also
// yields nullopt.
Choice choiceOfLetter(const CatalogueEntry& entry, const std::string& letter) {
  const Modes recognised = entry.standalone ? (kD | kA) : (kD | kA | kI);
  for (Mode m : {Mode::Differences, Mode::All, Mode::AllIfChanged})
    if (letter == modeLetter(m) && (recognised & bit(m))) return m;
  return std::nullopt;
}

// Role digit, then price digit, an absent index written as '9', then padText fills to
// kOptionLength with '0'; role 2 with no price starts "29".
std::string buildOptionString(const StationOptions& options) {
  const auto digit = [](std::optional<int> index) -> std::string { return index ? std::to_string(*index) : "9"; };
  return padText(digit(options.role) + digit(options.price), kOptionLength, '0');
}

// The reverse of buildOptionString, reading positions 0 and 1. A digit from 0 to 3 is kept and 9
// becomes nullopt; a non-digit throws ConversionError from toInteger. Empty text gives default
// options without reading.
StationOptions readOptionString(const std::string& text) {
  if (text.empty()) return {};
  const auto index = [&](size_t pos) -> std::optional<int> {
    const long long n = settings::toInteger(text.substr(pos, 1));
    return n >= 0 && n <= 3 ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
  };
  return {index(0), index(1)};
}

// Empty text is left empty. A remote installation replaces the whole string with '9's, so it keeps
// neither role nor price. An information centre keeps only the role digit and fills the rest with
// '9', always giving kOptionLength characters. A main store keeps the text unchanged.
std::string normaliseOptionString(const std::string& text, app::StoreRole installation) {
  if (text.empty()) return text;
  switch (installation) {
    case app::StoreRole::Remote:
      return std::string(kOptionLength, '9');
    case app::StoreRole::InfoCenter:
      return text.substr(0, 1) + std::string(kOptionLength - 1, '9');
    case app::StoreRole::Main:
      break;
  }
  return text;
}

namespace {

struct JournalDocument {
  const char* file;
  const char* document;
};
// One letter for each of the ten STK_MLedger journal files in kCatalogue.
constexpr JournalDocument kJournalDocuments[] = {
    {"QUOTAT", "Q"}, {"SALESO", "S"}, {"DELIVE", "D"}, {"PURCHA", "P"}, {"RECEIV", "R"},
    {"ADJUST", "A"}, {"RETURN", "E"}, {"TRFOUT", "O"}, {"PRODUC", "C"}, {"STOCKT", "T"},
};

}  // namespace

// The document letter of a journal file, for example "RETURN" gives "E"; any other file, including
// the non-journal catalogue files, gives "".
std::string journalDocument(const std::string& file) {
  for (const JournalDocument& j : kJournalDocuments)
    if (file == j.file) return j.document;
  return "";
}

}  // namespace polling::stations
