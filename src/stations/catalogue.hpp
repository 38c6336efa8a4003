#pragma once
// The transmission catalogue: the 49 files that can travel to and from a station, with
// their job rows' codes, the transmission modes, the categories of the station properties
// dialog, and the station option string (store role and price level option).
//
// Both ends of a transfer rely on these codes: they must not change.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store_identity.hpp"

namespace polling::stations {

// The columns of a transmission row. None has no job row; the others are the P_STATUS
// letters "C", "A" and "I".
enum class Mode { None, Differences, All, AllIfChanged };
// A row's choice: a column, or no column chosen (a job row without a mode, or a mode
// the row does not recognise).
using Choice = std::optional<Mode>;

// The pages of the station properties dialog, in the order of its category tree.
enum class Category {
  General,
  StoreSetup,
  TerminalSetup,
  SecurityLevel,
  PosMaintenance,
  DataEntry,
  CustomerProfile,
  StockAREntry,
  StockAPEntry,
  StockMovement,
  SalesTransaction,
  Preferences,
};

// Sets of columns.
using Modes = unsigned;
constexpr Modes bit(Mode m) { return 1u << static_cast<unsigned>(m); }
inline constexpr Modes kN = bit(Mode::None), kD = bit(Mode::Differences), kA = bit(Mode::All),
                       kI = bit(Mode::AllIfChanged);

struct CategoryInfo {
  Category id;
  const char* caption;
  Modes headers;  // the header columns a click acts on
};
extern const std::array<CategoryInfo, 12> kCategories;
const CategoryInfo& categoryInfo(Category category);
// The categories the station properties dialog offers at an installation of `kind`: all
// twelve at a main store, General only at an information centre, and at a remote store
// General, the two stock journal pages, Stock Movement (with `stockPost` only) and
// Sales Transaction.
std::vector<Category> offeredCategories(app::StoreRole kind, bool stockPost);

struct CatalogueEntry {
  Category category;
  const char* row;    // caption of the row in the dialog
  const char* file;   // P_FILE
  const char* type;   // P_TYPE
  const char* table;  // P_TABLE
  int fileNo;         // P_FILENO
  const char* desc;   // P_DESC
  Modes offered;      // the columns the dialog shows for the row
  // Promotion, Survey and Voucher: no header click changes them, and of the stored
  // modes they recognise only "C" and "A".
  bool standalone;
};
inline constexpr size_t kCatalogueSize = 49;
extern const std::array<CatalogueEntry, kCatalogueSize> kCatalogue;

// The entry of a file code, matched exactly (case included); nullptr when none.
const CatalogueEntry* findEntry(std::string_view file);
size_t entryIndex(const CatalogueEntry& entry);
bool offers(const CatalogueEntry& entry, Mode mode);

// P_STATUS of a job row: "C", "A" or "I"; empty for None.
std::string modeLetter(Mode mode);
// The column of a stored mode letter for the entry: "C", "A", "I" (the standalone rows
// only "C" and "A"); no choice for anything else.
Choice choiceOfLetter(const CatalogueEntry& entry, const std::string& letter);

// One choice per catalogue entry, in catalogue order.
using Choices = std::array<Choice, kCatalogueSize>;

// The station option string (P_STATUS of POL_STATION), 20 characters: position 1 the
// store role, position 2 the price level option, each 0 to 3 or "9" for none.
inline constexpr size_t kOptionLength = 20;
enum StationRole { kRemoteStore = 0, kRemoteStoreInvPost = 1, kMainStore = 2, kInformationCentre = 3 };
struct StationOptions {
  std::optional<int> role;   // 0 to 3
  std::optional<int> price;  // 0 to 3
};
// Role digit and price digit padded with "0" to 20 characters.
std::string buildOptionString(const StationOptions& options);
// Empty string: neither. Positions 1 and 2 read as numbers; outside 0 to 3 is none.
// Throws settings::ConversionError when either is not a number.
StationOptions readOptionString(const std::string& text);
// The option string as the properties dialog leaves it at load: unchanged when empty or
// at a main store; twenty "9" at a remote store; its first character and nineteen "9" at
// an information centre.
std::string normaliseOptionString(const std::string& text, app::StoreRole installation);

// The document type (S_Document) of a stock journal's file code, "QUOTAT" -> "Q";
// empty for a code that is no journal. Both ends of a transfer select by it.
std::string journalDocument(const std::string& file);

// The captions of the "Store Status" and "Process Out Price Level" lists, by index.
extern const std::array<const char*, 4> kRoleCaptions;
extern const std::array<const char*, 4> kPriceCaptions;

// "Activate Station For Processing": each entry of its list and the P_ACTIVE flag it sets.
struct ActiveChoice {
  const char* caption;
  const char* flag;
};
extern const std::array<ActiveChoice, 4> kActiveChoices;
// The entry of `flag` in kActiveChoices; -1 for a flag that is none of them.
int activeIndex(const std::string& flag);

}  // namespace polling::stations
