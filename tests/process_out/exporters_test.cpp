// The selection rules of the exporters: which steps, which SQL text, which log lines.
#include <gtest/gtest.h>

#include "process_out/exporters.hpp"

namespace polling::process_out {
namespace {

using namespace std::chrono;

// Builds the job context every test starts from: a main store that is neither an information
// centre nor a stock-posting store, own store 0000, station S002 and a period from 1 to 5 March
// 2024. Tests then overwrite single fields to reach each selection branch.
JobContext mainStoreJob(const std::string& type, int fileNo, const std::string& file,
                        const std::string& table, const std::string& mode) {
  JobContext c;
  c.identity = {.mainStore = true, .infoCenter = false, .stockPost = false, .ownStore = "0000"};
  c.from = 2024y / March / 1;
  // Update-stamp filters in the expectations run to '03/06/2024', one day past this To date.
  // Close-date and journal-date filters stop at '03/05/2024'.
  c.to = 2024y / March / 5;
  c.station = "S002";
  // Twenty characters of options. The tests replace the first character (role) or the second
  // (price level) to select a branch.
  c.stationStatus = "00000000000000000000";
  // The aggregate order is file, type, table, file number, description, mode. The description
  // "Desc" is what the expected log lines carry.
  c.job = {file, type, table, fileNo, "Desc", mode};
  return c;
}

// Keeps only copy steps, in plan order. A step whose copyRows is false is kept too, prefixed with
// "(no rows) ", so a planned but empty copy stays distinguishable from an absent one.
std::vector<std::string> sqls(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps)
    if (const auto* c = std::get_if<CopyStep>(&s)) out.push_back(c->copyRows ? c->sql : "(no rows) " + c->sql);
  return out;
}

// Interleaves plain log steps and guarded copies in plan order. Guarded ones get " (guarded)" so
// the expected lists show where a logged pass may fail.
std::vector<std::string> logLines(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) {
    if (const auto* l = std::get_if<LogStep>(&s)) out.push_back(l->prefix + l->text);
    if (const auto* g = std::get_if<GuardedCopy>(&s)) out.push_back(g->prefix + g->text + " (guarded)");
  }
  return out;
}

// The month comes first, both day and month are zero-padded, and the value is wrapped in single
// quotes for direct use in SQL text.
TEST(Exporters, SqlDatesAreMonthFirstInQuotes) {
  EXPECT_EQ(sqlDate(2024y / March / 6), "'03/06/2024'");
  EXPECT_EQ(sqlDate(2009y / December / 31), "'12/31/2009'");
}

// In mode "I", in either case, a file goes only when its update time is at or after From at
// midnight: 2024-03-01 00:00:00 is sent and 2024-02-29 23:59:59 is not. Modes "C" and "A" send
// even a 2020 time. With no update row nothing is sent in any mode.
TEST(Exporters, ModeIfChangedSendsFromTheFromDateOn) {
  struct Case {
    const char* mode;
    bool row;  // the file has an update row
    std::optional<std::string> update;
    bool sent;
  };
  const Case cases[] = {
      {"I", true, "2024-03-01 00:00:00.0000", true},  {"I", true, "2024-02-29 23:59:59.0000", false},
      {"i", true, "2024-03-01 10:00:00.0000", true},  {"C", true, "2020-01-01 00:00:00.0000", true},
      {"A", true, "2020-01-01 00:00:00.0000", true},
      // An update row whose M_UPDATE is NULL: the whole table, except in mode "I".
      {"A", true, std::nullopt, true},  {"C", true, std::nullopt, true},  {"I", true, std::nullopt, false},
      // No update row: not sent.
      {"A", false, std::nullopt, false}, {"C", false, std::nullopt, false}, {"I", false, std::nullopt, false},
  };
  // The same expectations hold for these three type and file-number pairs, so all three share the
  // rule.
  for (auto [type, no] : {std::pair{"SYS", 1}, {"APP", 1}, {"APP", 2}}) {
    for (const Case& k : cases) {
      JobContext c = mainStoreJob(type, no, "REGION", "MAS_Region", k.mode);
      c.hasUpdateRow = k.row;
      c.fileUpdate = k.update;
      // The failure message names the type, file number, mode and update value, so a failing case
      // can be found among the 33 runs.
      EXPECT_EQ(sqls(exportJob(c)), k.sent ? std::vector<std::string>{"SELECT * From MAS_Region"}
                                           : std::vector<std::string>{})
          << type << no << " " << k.mode << " " << (k.row ? k.update.value_or("NULL") : "no row");
    }
  }
  // SURVEY is sent in mode "C" although this context sets no update row, unlike the rows-less
  // cases above. In mode "I" it produces no steps at all.
  JobContext survey = mainStoreJob("APP", 1, "SURVEY", "MAS_SURVEY", "C");
  EXPECT_EQ(sqls(exportJob(survey)), std::vector<std::string>{"SELECT * From MAS_SURVEY"});
  survey.job.mode = "I";
  EXPECT_TRUE(exportJob(survey).empty());
}

// The user table adds its link and price-level copies. It then runs two Sp Schema passes, each a
// logged copy followed by a guarded one, and ends on a plain "#12" line for the schema link.
TEST(Exporters, UserTableBringsLinksAndBothSpSchemaPasses) {
  JobContext c = mainStoreJob("APP", 1, "USERXX", "MAS_User", "A");
  c.hasUpdateRow = true;
  c.fileUpdate = "2024-03-01 00:00:00.0000";
  const auto steps = exportJob(c);
  EXPECT_EQ(logLines(steps), (std::vector<std::string>{
                                 "#120 [Process Out] Desc   (Done)",
                                 "#121 [Process Out] Desc (User Link)   (Done)",
                                 "#122 [Process Out] Desc (User Price Level)   (Done)",
                                 "#121 [Process Out] Desc (Sp Schema)   (Done)",
                                 "#122 [Process Out] Desc (Sp Schema) (guarded)",
                                 "#121 [Process Out] Desc (Sp Schema)   (Done)",
                                 "#122 [Process Out] Desc (Sp Schema Link) (guarded)",
                                 "#12 Desc (Sp Schema Link)   (Done)",
                             }));
  // Seven pauses in the user plan. The run test counts eight for the whole station, with the brand
  // copy's pause added.
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const Step& s) { return std::holds_alternative<PauseStep>(s); }), 7);
}

// The second status character picks the price levels. '2' gives the main and station levels, '0'
// only the station level, '1' only the main level, and '3' or an unlisted value like '9' gives no
// level filter. Mode "C" also limits rows to links changed in the period. Mode "A" sends all rows
// of the chosen levels.
TEST(Exporters, StockPricesFollowThePriceLevelOption) {
  const std::string changed =
      "M_PluLinkID In (SELECT M_PluLinkID From Mas_Stock Where M_Update >= '03/01/2024' and M_Update <= '03/06/2024')";
  struct Case {
    char option;
    const char* mode;
    std::string sql;
  };
  const Case cases[] = {
      {'2', "C", "SELECT * From Mas_Stock_Price Where (M_LEVEL = 'RETAIL' or M_LEVEL = 'OUTLET') and " + changed},
      {'2', "A", "SELECT * From Mas_Stock_Price Where M_LEVEL = 'RETAIL' or M_LEVEL = 'OUTLET'"},
      {'0', "C", "SELECT * From Mas_Stock_Price Where M_LEVEL = 'OUTLET' and " + changed},
      {'1', "A", "SELECT * From Mas_Stock_Price Where M_LEVEL = 'RETAIL'"},
      {'3', "A", "SELECT * From Mas_Stock_Price"},
      {'9', "C", "SELECT * From Mas_Stock_Price Where " + changed},
  };
  for (const Case& k : cases) {
    JobContext c = mainStoreJob("APP", 3, "STOCKX", "MAS_Stock", k.mode);
    // Puts the option in the second of twenty characters. The first, the role, stays '0'.
    c.stationStatus = std::string("0") + k.option + "000000000000000000";
    c.mainLevel = "RETAIL";
    c.stationLevel = "OUTLET";
    const auto all = sqls(exportJob(c));
    // The APP 3 stock plan always has nine copy steps, and the price copy is the fourth of them.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[3], k.sql) << k.option << k.mode;
  }
  JobContext c = mainStoreJob("APP", 3, "STOCKX", "MAS_Stock", "C");
  const auto all = sqls(exportJob(c));
  // Mode "C" takes stock rows by M_Update from the From date to the day after To.
  EXPECT_EQ(all[0], "SELECT * From MAS_Stock Where M_Update >= '03/01/2024' and M_Update <= '03/06/2024'");
  EXPECT_EQ(all[4], "(no rows) SELECT * From Mas_Stock_Supp Where " + changed);  // SUPPLIER_LINK absent
  // The purchase amounts have no filter, even in mode "C".
  EXPECT_EQ(all[5], "SELECT * From Mas_Purchase_Amount");
}

// Journal filters are built from the store condition, the status and a document letter taken from
// the file name: QUOTAT gives Q, PURCHA gives P, STOCKT gives T and TRFOUT gives O. A main store
// uses its station code, or the store list when the role is '3'. A remote store uses its own
// store. A stock-posting remote store's transfers out match either end, with status 'P'. Mode "C"
// adds the S_date range up to To itself.
TEST(Exporters, JournalsSelectByStoreConditionStatusAndDocument) {
  struct Case {
    bool mainStore, stockPost;
    const char* role;
    const char* file;
    const char* mode;
    std::string filter;
  };
  const Case cases[] = {
      {true, false, "0", "QUOTAT", "C",
       " where S_Store_From = 'S002' and S_Status = 'L' and S_Document = 'Q' and S_date >= '03/01/2024' and S_date <= '03/05/2024'"},
      {false, false, "0", "PURCHA", "A", " where S_Store_From = 'S009' and S_Status = 'L' and S_Document = 'P'"},
      {true, false, "3", "STOCKT", "A",
       " where S_Store_From In ('S002','S005','S006') and S_Status = 'L' and S_Document = 'T'"},
      {false, true, "0", "TRFOUT", "A",
       " where (S_Store_From = 'S009' or S_Store_To = 'S009') and S_Status = 'P' and S_Document = 'O'"},
      {true, false, "0", "TRFOUT", "A", " where S_Store_From = 'S002' and S_Status = 'L' and S_Document = 'O'"},
  };
  for (const Case& k : cases) {
    JobContext c = mainStoreJob("STK", 11, k.file, "STK_MLedger", k.mode);
    c.identity.mainStore = k.mainStore;
    c.identity.stockPost = k.stockPost;
    c.identity.ownStore = "S009";
    // The role is the first status character.
    c.stationStatus = std::string(k.role) + "0000000000000000000";
    // This list is already SQL text and is pasted into the In clause as it is.
    c.storeList = "('S002','S005','S006')";
    const auto steps = exportJob(c);
    // The slave tables follow the master filter through an S_ID subselect, so details go only with
    // their selected headers.
    EXPECT_EQ(sqls(steps), (std::vector<std::string>{
                               "SELECT * From STK_MLedger" + k.filter,
                               "SELECT * From STK_SLedger Where S_ID In (SELECT S_ID From STK_MLedger" + k.filter + ")",
                               "SELECT * From STK_SLedger_SN Where S_ID In (SELECT S_ID From STK_MLedger" + k.filter + ")"}))
        << k.file;
    // The master copy uses append-update batching.
    EXPECT_EQ(std::get<CopyStep>(steps[0]).mode, db::BatchMode::AppendUpdate);
  }
  // A file name with no document rule still plans the three copies, but with no rows and no
  // filter, and it writes no log lines.
  JobContext unknown = mainStoreJob("STK", 11, "OTHERX", "STK_MLedger", "A");
  const auto steps = exportJob(unknown);
  EXPECT_EQ(sqls(steps).size(), 3u);
  EXPECT_EQ(sqls(steps)[0], "(no rows) SELECT * From STK_MLedger");
  EXPECT_TRUE(logLines(steps).empty());
}

// Movements and their serial numbers are selected by station and stamp up to the day after To. The
// serial-number copy logs "(SN)".
TEST(Exporters, MovementsVouchersAndSupplierStockRunToTheDayAfterTo) {
  JobContext mov = mainStoreJob("STK", 12, "MOVEME", "STK_Movement", "C");
  EXPECT_EQ(sqls(exportJob(mov)),
            (std::vector<std::string>{
                "SELECT * From STK_Movement where S_Store = 'S002' and S_Update >= '03/01/2024' and S_Update <= '03/06/2024'",
                "SELECT * From STK_MOVEMENT_SN where S_Store = 'S002' and S_Modify_date >= '03/01/2024' and S_Modify_date <= '03/06/2024'"}));
  EXPECT_EQ(logLines(exportJob(mov)), std::vector<std::string>{"#12 Desc (SN)   (Done)"});
  // Any other movement table loses the serial-number step and keeps one copy.
  mov.job.table = "STK_Movement_LMth";
  EXPECT_EQ(sqls(exportJob(mov)).size(), 1u);
  mov.identity.mainStore = false;
  EXPECT_TRUE(exportJob(mov).empty());  // a remote store without stock posting
  // A stock-posting remote store sends its own movements, filtered by its own store code.
  mov.identity.stockPost = true;
  mov.identity.ownStore = "S009";
  EXPECT_EQ(sqls(exportJob(mov))[0],
            "SELECT * From STK_Movement_LMth where S_Store = 'S009' and S_Update >= '03/01/2024' and S_Update <= '03/06/2024'");

  // Even with role '3' and a store list, supplier stock is filtered on the station code alone.
  JobContext supp = mainStoreJob("STK", 13, "STKSUP", "STK_Stock_Supp", "C");
  supp.stationStatus = "30000000000000000000";
  supp.storeList = "('S002','S005')";
  EXPECT_EQ(sqls(exportJob(supp))[0],
            "SELECT * From STK_Stock_Supp Where S_Store = 'S002' and S_Update >= '03/01/2024' and S_Update <= '03/06/2024'");
  JobContext voucher = mainStoreJob("STK", 14, "VOUCHE", "MAS_VOUCHER", "A");
  // The expected text keeps a trailing space after the condition.
  EXPECT_EQ(sqls(exportJob(voucher))[0], "SELECT * From MAS_VOUCHER Where M_Store <> '0' ");
  // Only file number 14 selects vouchers. The same job as number 15 plans nothing.
  voucher.job.fileNo = 15;
  EXPECT_TRUE(exportJob(voucher).empty());
}

// With the sales switches left at their defaults, six copies are planned with empty SQL and no
// rows, and so is the eighth. Sub-details are always taken by close date up to To, and the plan
// logs a Time Attendance line.
TEST(Exporters, SalesFollowTheirSwitchesAndTheInformationCentreSendsNone) {
  JobContext c = mainStoreJob("POS", 21, "SLSTRN", "POS_Sales", "C");
  const auto steps = exportJob(c);
  EXPECT_EQ(sqls(steps), (std::vector<std::string>{
                             "(no rows) ", "(no rows) ", "(no rows) ", "(no rows) ", "(no rows) ", "(no rows) ",
                             "SELECT * From Pos_SubDtl Where Sd_CloseDate >= '03/01/2024' and Sd_CloseDate <= '03/05/2024'",
                             "(no rows) "}));
  EXPECT_EQ(logLines(steps), std::vector<std::string>{"#12 Time Attendance Report   (Done)"});
  // Turning on sales and time attendance fills the first and eighth slots with close-date
  // selections.
  c.sales.sales = c.sales.timeAttendance = true;
  const auto on = sqls(exportJob(c));
  EXPECT_EQ(on[0], "SELECT * From POS_Sales Where Sales_CloseDate >= '03/01/2024' and Sales_CloseDate <= '03/05/2024'");
  EXPECT_EQ(on[7], "SELECT * From POS_ATTENDANCE Where S_DATE >= '03/01/2024' and S_DATE <= '03/05/2024'");

  // An information-centre main store plans no sales.
  c.identity.infoCenter = true;
  EXPECT_TRUE(exportJob(c).empty());
  // Customer logs are selected by close date up to To. Balances go whole.
  JobContext cus = mainStoreJob("CUS", 41, "CUSLOG", "SAL_CUSTOMER_LOG", "C");
  EXPECT_EQ(sqls(exportJob(cus)),
            (std::vector<std::string>{
                "SELECT * From SAL_CUSTOMER_LOG Where CB_CloseDate >= '03/01/2024' and CB_CloseDate <= '03/05/2024'",
                "SELECT * From SAL_CUSTOMER_BAL"}));
  cus.identity.infoCenter = true;
  EXPECT_TRUE(exportJob(cus).empty());
  // The information-centre flag blocks the export only together with the main-store flag.
  cus.identity.mainStore = false;  // a remote store whose INFORMATION_CENTER is set still sends
  EXPECT_EQ(sqls(exportJob(cus)).size(), 2u);
}

// Each of these type and number pairs plans steps for a main store and nothing once the store is
// remote. Master files and preferences therefore leave only a main store.
TEST(Exporters, RemoteStoreSendsNoMasterFilesOrPreferences) {
  for (auto [type, no] : {std::pair{"SYS", 1}, {"APP", 1}, {"APP", 3}, {"STP", 0}, {"STK", 13}, {"STK", 14}}) {
    JobContext c = mainStoreJob(type, no, "FILEXX", "MAS_Region", "A");
    c.hasUpdateRow = true;
    c.fileUpdate = "2024-03-01 00:00:00.0000";
    EXPECT_FALSE(exportJob(c).empty()) << type << no;
    c.identity.mainStore = false;
    EXPECT_TRUE(exportJob(c).empty()) << type << no;
  }
}

}  // namespace
}  // namespace polling::process_out
