// The database layer against real embedded Firebird databases in a temporary directory.
#include <gtest/gtest.h>

#include <fstream>

#include "db/batch_move.hpp"
#include "db/error.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling::db {
namespace {

using test::TempDir;

// A table with a column of each type the schemas use.
const char* kTypedTable =
    "CREATE TABLE T (K_STORE CHAR(4) NOT NULL, K_NO INTEGER NOT NULL, S_NAME VARCHAR(40), "
    "S_FLAG CHAR(1), S_SMALL SMALLINT, S_BIG BIGINT, S_AMT NUMERIC(15,2), S_QTY NUMERIC(15,4), "
    "S_RATE DOUBLE PRECISION, S_DATE DATE, S_STAMP TIMESTAMP, S_TIME TIME, "
    "CONSTRAINT PK_T PRIMARY KEY (K_STORE, K_NO))";

class DbTest : public ::testing::Test {
 protected:
  // Every database made here has table T, with a column of each type.
  Attachment make(const std::string& name) {
    Attachment att = test::createEmptyDatabase(dir.file(name));
    att.executeImmediate(kTypedTable);
    return att;
  }
  // The transaction is dropped at the end without a commit, since the rows are only read.
  std::vector<std::vector<Value>> rows(Attachment& att, const std::string& sql) {
    Transaction tra(att);
    Statement stmt(tra, sql);
    Cursor c = stmt.open();
    std::vector<std::vector<Value>> out;
    while (c.fetch()) out.push_back(c.row());
    return out;
  }
  TempDir dir;
};

TEST(SqlText, QuoteDoublesSingleQuotes) {
  EXPECT_EQ(quote(""), "''");
  EXPECT_EQ(quote("0001"), "'0001'");
  EXPECT_EQ(quote("O'Brien's"), "'O''Brien''s'");
  // Each of the two quotes is doubled and the result is wrapped in quotes, giving six.
  EXPECT_EQ(quote("''"), "''''''");
}

TEST(SqlText, SplitScriptKeepsSemicolonsInsideLiteralsAndDropsComments) {
  // The script mixes full-line comments, semicolons inside literals and a last statement with no
  // semicolon.
  const auto parts = splitScript(
      "-- header; not a statement\nCREATE TABLE A (X CHAR(1));\n"
      "  -- indented comment\nINSERT INTO A VALUES (';');\n\nINSERT INTO A VALUES ('it''s;')");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "CREATE TABLE A (X CHAR(1))");
  // The comment line is dropped, but the newline that followed the previous semicolon stays at the
  // start of the part.
  EXPECT_EQ(parts[1], "\nINSERT INTO A VALUES (';')");
  EXPECT_EQ(parts[2], "\n\nINSERT INTO A VALUES ('it''s;')");
}

TEST_F(DbTest, LiteralWithQuoteRoundTripsThroughSqlText) {
  Attachment db = make("a.gdb");
  const std::string name = "Mary's 'best' shop";
  db.executeImmediate("INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0001', 1, " + quote(name) + ")");
  Transaction tra(db);
  EXPECT_EQ(tra.scalar("SELECT S_NAME FROM T WHERE S_NAME = " + quote(name)), name);
}

TEST_F(DbTest, ErrorsCarryFirebirdsMessage) {
  Attachment db = make("a.gdb");
  Transaction tra(db);
  try {
    tra.execute("SELECT * FROM NO_SUCH_TABLE");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    // Only a damaged database is to be restored.
    EXPECT_EQ(std::string(e.what()).find("gbak"), std::string::npos) << e.what();
  }
  // Opening a file that does not exist throws instead of creating it.
  EXPECT_THROW(Attachment::open(dir.file("missing.gdb"), {"DIZERA", "x"}), DbError);
}

// A database whose page 3 (a pointer page) is overwritten with zeros, as a disk fault or
// a repair gone wrong leaves it: Firebird says "database file appears corrupt", and the
// message says how to get the data back.
TEST_F(DbTest, ACorruptDatabaseIsToBeRestoredFromItsBackup) {
  const std::string file = dir.file("corrupt.gdb");
  // The returned attachment is dropped at once, before the file is edited.
  make("corrupt.gdb");
  {
    std::fstream gdb(file, std::ios::in | std::ios::out | std::ios::binary);
    char header[18] = {};
    gdb.read(header, sizeof header);
    // Bytes 16 and 17 are read as a little-endian number. For example, 0x00 then 0x10 gives 4096.
    const unsigned pageSize = static_cast<unsigned char>(header[16]) | static_cast<unsigned char>(header[17]) << 8;
    // A page size below 1024 would put the write at or near the start of the file instead of on
    // page 3.
    ASSERT_GE(pageSize, 1024u);
    // Pages are counted from 0, so page 3 starts at 3 * pageSize, which is 12288 for 4096-byte
    // pages.
    gdb.seekp(3 * pageSize);
    gdb.write(std::string(pageSize, '\0').data(), pageSize);
    ASSERT_TRUE(gdb.good());
  }
  try {
    Attachment db = Attachment::open(file, stations::kDizera);
    Transaction tra(db);
    tra.execute("SELECT COUNT(*) FROM T");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("database file appears corrupt"), std::string::npos) << text;
    EXPECT_NE(text.find("restore it from its latest backup with gbak"), std::string::npos) << text;
    EXPECT_NE(text.find("gfix -v -full -n only"), std::string::npos) << text;
  }
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted) {
  Attachment db = make("a.gdb");
  {
    Transaction tra(db);
    tra.execute("INSERT INTO T (K_STORE, K_NO) VALUES ('0001', 1)");
  }
  // The transaction was destroyed without a commit, so its insert is gone.
  EXPECT_TRUE(rows(db, "SELECT * FROM T").empty());

  // A failing statement midway: the caller's transaction is dropped, the first insert too.
  EXPECT_THROW(
      {
        Transaction tra(db);
        tra.execute("INSERT INTO T (K_STORE, K_NO) VALUES ('0001', 1)");
        tra.execute("INSERT INTO T (K_STORE, K_NO) VALUES ('0001', 1)");  // duplicate key
        tra.commit();
      },
      DbError);
  // The exception left the block before commit, so the first insert, which succeeded, was rolled
  // back as well.
  EXPECT_TRUE(rows(db, "SELECT * FROM T").empty());

  Transaction tra(db);
  tra.execute("INSERT INTO T (K_STORE, K_NO) VALUES ('0001', 1)");
  tra.commit();
  EXPECT_EQ(rows(db, "SELECT * FROM T").size(), 1u);
}

TEST_F(DbTest, ParametersAndValuesAsText) {
  Attachment db = make("a.gdb");
  Transaction tra(db);
  // std::nullopt binds NULL. The return value is the count of affected rows, here 1.
  EXPECT_EQ(tra.execute("INSERT INTO T (K_STORE, K_NO, S_NAME, S_FLAG, S_AMT, S_DATE, S_STAMP) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {"01", "7", "x", std::nullopt, "12.5", "2024-03-05", "2024-03-05 10:20:30"}),
            1);
  Statement stmt(tra, "SELECT K_STORE, K_NO, S_NAME, S_FLAG, S_AMT, S_DATE, S_STAMP FROM T");
  Cursor c = stmt.open();
  ASSERT_TRUE(c.fetch());
  // Column names match in any case.
  EXPECT_EQ(c.value("k_store"), "01");  // fixed text comes back without its padding
  EXPECT_EQ(c.value("K_NO"), "7");
  EXPECT_EQ(c.value("S_FLAG"), std::nullopt);
  // NUMERIC(15,2) comes back with its two decimals, so 12.5 is read as 12.50.
  EXPECT_EQ(c.value("S_AMT"), "12.50");
  EXPECT_EQ(c.value("S_DATE"), "2024-03-05");
  // Timestamps come back with four fractional digits.
  EXPECT_EQ(c.value("S_STAMP"), "2024-03-05 10:20:30.0000");
  EXPECT_FALSE(c.fetch());
  // Dates written in SQL text as mm/dd/yyyy.
  EXPECT_EQ(tra.scalar("SELECT COUNT(*) FROM T WHERE S_DATE = '03/05/2024'"), "1");
  // 300 characters do not fit S_NAME's VARCHAR(40).
  EXPECT_THROW(tra.execute("UPDATE T SET S_NAME = ?", {std::string(300, 'x')}), DbError);
}

class TableTest : public DbTest {
 protected:
  void SetUp() override {
    db = make("a.gdb");
    db.executeImmediate("CREATE TABLE M (M_CODE CHAR(4) NOT NULL PRIMARY KEY, M_DESC VARCHAR(40))");
    db.executeImmediate("CREATE TABLE J (J_CODE CHAR(4) NOT NULL, J_FILE VARCHAR(6) NOT NULL, "
                        "J_TYPE VARCHAR(3), CONSTRAINT PK_J PRIMARY KEY (J_CODE, J_FILE))");
    Transaction tra(db);
    // The M rows are inserted out of key order, and with mixed case in M_DESC, for the ordering
    // and locate tests.
    for (const char* sql :
         {"INSERT INTO M VALUES ('0002', 'Beta')", "INSERT INTO M VALUES ('0001', 'alpha')",
          "INSERT INTO M VALUES ('0003', 'Gamma')", "INSERT INTO J VALUES ('0001', 'REGION', 'SYS')",
          "INSERT INTO J VALUES ('0001', 'BRANDX', 'APP')", "INSERT INTO J VALUES ('0002', 'STOCKX', 'APP')"})
      tra.execute(sql);
    tra.commit();
  }
  // The walk starts with first(), which moves the current row back to the first row.
  std::vector<std::string> column(Table& t, const std::string& field) {
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.text(field));
    return out;
  }
  Attachment db;
};

TEST_F(TableTest, OpensInKeyOrderOrGivenOrderWithFilter) {
  // The table name is given in lower case, yet it opens M.
  Table m(db, "m");
  m.open();
  // With no order set, rows come in primary key order even though 0002 was inserted first.
  EXPECT_EQ(column(m, "M_CODE"), (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(m.recordCount(), 3);

  Table f(db, "M");
  f.setFilter("M_CODE <> '0002'");
  f.setOrder({"M_CODE DESC"});
  f.open();
  EXPECT_EQ(column(f, "M_CODE"), (std::vector<std::string>{"0003", "0001"}));
}

TEST_F(TableTest, DetailFollowsMastersCurrentRowAndTakesItsKeyOnInsert) {
  Table m(db, "M"), j(db, "J");
  // J_CODE follows the master's M_CODE, so j shows only the rows of m's current row.
  j.setMaster(m, {{"J_CODE", "M_CODE"}});
  j.setOrder({"J_CODE", "J_TYPE"});
  m.open();
  j.open();
  // Within store 0001, J_TYPE orders APP before SYS, so BRANDX comes before REGION.
  EXPECT_EQ(column(j, "J_FILE"), (std::vector<std::string>{"BRANDX", "REGION"}));
  m.next();
  EXPECT_EQ(column(j, "J_FILE"), (std::vector<std::string>{"STOCKX"}));
  m.next();
  // The third master row, 0003, has no J rows.
  EXPECT_TRUE(j.isEmpty());
  // J_CODE is not set here, and the insert takes it from the master's current row, 0003.
  j.insert();
  j.setField("J_FILE", "QUOTAT");
  j.post();
  Transaction tra(db);
  EXPECT_EQ(tra.scalar("SELECT J_CODE FROM J WHERE J_FILE = 'QUOTAT'"), "0003");
}

TEST_F(TableTest, LocateExactAndIgnoringCase) {
  Table m(db, "M");
  m.open();
  // The default match is exact, so "ALPHA" does not match "alpha".
  EXPECT_FALSE(m.locate({"M_DESC"}, {"ALPHA"}));
  // After open, the current row is the first one, 0001.
  EXPECT_EQ(m.text("M_CODE"), "0001");  // no move on a miss
  EXPECT_TRUE(m.locate({"M_DESC"}, {"ALPHA"}, true));
  EXPECT_EQ(m.text("M_CODE"), "0001");
  EXPECT_TRUE(m.locate({"M_CODE", "M_DESC"}, {"0003", "Gamma"}));
  EXPECT_EQ(m.text("M_DESC"), "Gamma");
}

TEST_F(TableTest, InsertEditDeletePostToTheDatabase) {
  Table m(db, "M");
  m.open();
  m.insert();
  m.setField("M_CODE", "0009");
  m.setField("M_DESC", "Nine");
  m.post();
  EXPECT_EQ(m.recordCount(), 4);

  ASSERT_TRUE(m.locate({"M_CODE"}, {"0002"}));
  m.edit();
  // std::nullopt stores NULL, as the rows read back below show.
  m.setField("M_DESC", std::nullopt);
  m.post();
  ASSERT_TRUE(m.locate({"M_CODE"}, {"0001"}));
  m.remove();
  EXPECT_EQ(m.recordCount(), 3);

  EXPECT_EQ(rows(db, "SELECT M_CODE, M_DESC FROM M ORDER BY M_CODE"),
            (std::vector<std::vector<Value>>{
                {"0002", std::nullopt}, {"0003", "Gamma"}, {"0009", "Nine"}}));

  // A refused post keeps the row in insert state and the table unchanged.
  m.insert();
  // 0003 already exists, so the post breaks the primary key.
  m.setField("M_CODE", "0003");
  EXPECT_THROW(m.post(), DbError);
  EXPECT_EQ(m.state(), Table::State::Insert);
  m.cancel();
  // A second table, opened fresh, reads what the database holds rather than m's own rows.
  Table fresh(db, "M");
  fresh.open();
  EXPECT_EQ(fresh.recordCount(), 3);
}

TEST_F(TableTest, MissingTableFailsToOpenWithTheDatabaseMessage) {
  Table t(db, "POL_NOTHERE");
  try {
    t.open();
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("POL_NOTHERE"), std::string::npos);
  }
}

class BatchMoveTest : public DbTest {
 protected:
  void SetUp() override {
    src = make("src.gdb");
    dst = make("dst.gdb");
    Transaction tra(src);
    tra.execute(
        "INSERT INTO T VALUES ('0001', 1, 'Name ''quoted''', 'Y', -3, 9000000000, 12.34, 1.2345, "
        "0.125, '2024-03-05', '2024-03-05 23:59:59.1234', '10:20:30.5')");
    tra.execute("INSERT INTO T (K_STORE, K_NO) VALUES ('0001', 2)");  // nulls everywhere else
    tra.execute("INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0002', 1, 'two')");
    tra.commit();
  }
  // Only the destination is committed. The source transaction is dropped, having only been read.
  long long move(const std::string& sql, BatchMode mode) {
    Transaction from(src), to(dst);
    const long long n = batchMove(from, sql, to, "T", mode);
    to.commit();
    return n;
  }
  Attachment src, dst;
};

TEST_F(BatchMoveTest, AppendCopiesEveryTypeAndNullBetweenDatabases) {
  EXPECT_EQ(move("SELECT * FROM T", BatchMode::Append), 3);
  const char* all = "SELECT * FROM T ORDER BY K_STORE, K_NO";
  EXPECT_EQ(rows(dst, all), rows(src, all));
  // Index 10 is S_STAMP and 11 is S_TIME. Both keep four fractional digits.
  EXPECT_EQ(rows(dst, all)[0][10], "2024-03-05 23:59:59.1234");
  EXPECT_EQ(rows(dst, all)[0][11], "10:20:30.5000");
  // The second row, ('0001', 2), has NULL in S_NAME.
  EXPECT_EQ(rows(dst, all)[1][2], std::nullopt);
  // Appending the same keys again fails on the primary key and, uncommitted, leaves nothing.
  EXPECT_THROW(move("SELECT * FROM T", BatchMode::Append), DbError);
  EXPECT_EQ(rows(dst, all).size(), 3u);
}

TEST_F(BatchMoveTest, AppendMatchesColumnsByNameAndConvertsTypes) {
  // Source columns are named by the query, in any case; destination columns it does not
  // name stay NULL.
  EXPECT_EQ(move("SELECT UPPER(S_NAME) AS S_NAME, K_NO + 10 AS \"k_no\", K_STORE FROM T WHERE S_NAME IS NOT NULL",
                 BatchMode::Append),
            2);
  EXPECT_EQ(rows(dst, "SELECT K_NO, S_NAME, S_AMT FROM T ORDER BY K_NO"),
            (std::vector<std::vector<Value>>{{"11", "NAME 'QUOTED'", std::nullopt},
                                             {"11", "TWO", std::nullopt}}));
}

// Another version of the table: the same columns in another order (keys included), and
// the destination with a column, defaulted, that the source lacks.
TEST_F(BatchMoveTest, ColumnsInAnotherOrderKeepTheirValuesInEveryMode) {
  // R has T's columns in another order, and its primary key lists them in another order too.
  src.executeImmediate("CREATE TABLE R (S_QTY NUMERIC(15,4), S_AMT NUMERIC(15,2), K_NO INTEGER NOT NULL, "
                       "K_STORE CHAR(4) NOT NULL, PRIMARY KEY (K_NO, K_STORE))");
  src.executeImmediate("INSERT INTO R VALUES (7, 111, 1, '0001')");
  src.executeImmediate("INSERT INTO R VALUES (8, 222, 2, '0002')");
  // S_NOTE exists only in the destination, and its default is 'dflt'.
  dst.executeImmediate("ALTER TABLE T ADD S_NOTE VARCHAR(10) DEFAULT 'dflt'");
  struct Case {
    BatchMode mode;
    const char* sql;
    std::vector<std::string> rows;  // K_STORE|K_NO|S_AMT|S_QTY|S_NOTE
  };
  // Append adds only 0002, which takes the default note. AppendUpdate also overwrites 0001's
  // amounts but keeps its 'kept' note, since the source has no S_NOTE. Delete removes the source
  // keys that are present and leaves 0009.
  const Case cases[] = {
      {BatchMode::Append, "SELECT * FROM R WHERE K_STORE = '0002'",
       {"0001|1|1.00|1.0000|kept", "0002|2|222.00|8.0000|dflt", "0009|9|5.00|6.0000|kept"}},
      {BatchMode::AppendUpdate, "SELECT * FROM R",
       {"0001|1|111.00|7.0000|kept", "0002|2|222.00|8.0000|dflt", "0009|9|5.00|6.0000|kept"}},
      {BatchMode::Delete, "SELECT * FROM R", {"0009|9|5.00|6.0000|kept"}},
  };
  for (const Case& c : cases) {
    Transaction reset(dst);
    // The destination is put back to the same two rows before each case.
    reset.execute("DELETE FROM T");
    reset.execute("INSERT INTO T (K_STORE, K_NO, S_AMT, S_QTY, S_NOTE) VALUES ('0001', 1, 1, 1, 'kept')");
    reset.execute("INSERT INTO T (K_STORE, K_NO, S_AMT, S_QTY, S_NOTE) VALUES ('0009', 9, 5, 6, 'kept')");
    reset.commit();
    move(c.sql, c.mode);
    std::vector<std::string> got;
    for (const auto& row : rows(dst, "SELECT K_STORE, K_NO, S_AMT, S_QTY, S_NOTE FROM T ORDER BY K_STORE")) {
      std::string line;
      // Values are joined with "|", and NULL is shown as "NULL".
      for (const Value& v : row) line += (line.empty() ? "" : "|") + v.value_or("NULL");
      got.push_back(line);
    }
    EXPECT_EQ(got, c.rows) << c.sql << " mode " << static_cast<int>(c.mode);
  }
}

TEST_F(BatchMoveTest, ColumnsTheOtherSideLacksAreNamedInTheError) {
  struct Case {
    BatchMode mode;
    const char* sql;
    const char* message;
  };
  const Case cases[] = {
      {BatchMode::Append, "SELECT K_STORE, K_NO, S_NAME AS S_FOO FROM T", "Table T has no column S_FOO"},
      {BatchMode::AppendUpdate, "SELECT T.*, 1 AS S_EXTRA FROM T", "Table T has no column S_EXTRA"},
      {BatchMode::AppendUpdate, "SELECT K_STORE, S_NAME FROM T",
       "Batch move: the source has no column for key field T.K_NO"},
      {BatchMode::Delete, "SELECT K_NO, S_NAME FROM T", "Batch move: the source has no column for key field T.K_STORE"},
  };
  for (const Case& c : cases) {
    Transaction from(src), to(dst);
    try {
      batchMove(from, c.sql, to, "T", c.mode);
      ADD_FAILURE() << c.sql;
    } catch (const DbError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // No case committed, so the destination is still empty.
  EXPECT_TRUE(rows(dst, "SELECT * FROM T").empty());
}

TEST_F(BatchMoveTest, AppendUpdateReplacesByPrimaryKey) {
  dst.executeImmediate("INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0001', 1, 'old')");
  dst.executeImmediate("INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0009', 1, 'kept')");
  // The count is the 3 source rows. ('0001', 1) is replaced, and 0009, which is not in the source,
  // is kept.
  EXPECT_EQ(move("SELECT * FROM T", BatchMode::AppendUpdate), 3);
  EXPECT_EQ(rows(dst, "SELECT K_STORE, K_NO, S_NAME FROM T ORDER BY K_STORE, K_NO"),
            (std::vector<std::vector<Value>>{{"0001", "1", "Name 'quoted'"},
                                             {"0001", "2", std::nullopt},
                                             {"0002", "1", "two"},
                                             {"0009", "1", "kept"}}));
}

TEST_F(BatchMoveTest, DeleteRemovesRowsWithTheSourcesKeys) {
  Transaction tra(dst);
  for (const char* sql : {"INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0001', 1, 'a')",
                          "INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0001', 3, 'b')",
                          "INSERT INTO T (K_STORE, K_NO, S_NAME) VALUES ('0002', 1, 'c')"})
    tra.execute(sql);
  tra.commit();
  // The count is the 2 source rows read, although only ('0001', 1) exists in the destination.
  // ('0001', 3) and 0002 remain.
  EXPECT_EQ(move("SELECT * FROM T WHERE K_STORE = '0001'", BatchMode::Delete), 2);
  EXPECT_EQ(rows(dst, "SELECT K_STORE, K_NO FROM T ORDER BY K_STORE, K_NO"),
            (std::vector<std::vector<Value>>{{"0001", "3"}, {"0002", "1"}}));
}

TEST_F(BatchMoveTest, ManyRowsWithinOneDatabaseAndProgress) {
  // This makes 1500 rows of store 0003, with K_NO and S_AMT both running from 0 to 1499.
  src.executeImmediate(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1500) DO BEGIN "
      "INSERT INTO T (K_STORE, K_NO, S_AMT) VALUES ('0003', :I, :I); I = I + 1; END END");
  src.executeImmediate("CREATE TABLE T2 (K_STORE CHAR(4) NOT NULL, K_NO INTEGER NOT NULL, "
                       "S_AMT NUMERIC(15,2), PRIMARY KEY (K_STORE, K_NO))");
  Transaction tra(src);
  std::vector<long long> ticks;
  // The same transaction serves as both source and destination.
  EXPECT_EQ(batchMove(tra, "SELECT K_STORE, K_NO, S_AMT FROM T WHERE K_STORE = '0003'", tra, "T2",
                      BatchMode::Append, [&](long long n) { ticks.push_back(n); }),
            1500);
  // With 1500 rows the callback fires once, at 1000. There is no tick for the final count.
  EXPECT_EQ(ticks, (std::vector<long long>{1000}));
  // The sum of 0 to 1499 is 1499 * 1500 / 2 = 1124250.
  EXPECT_EQ(tra.scalar("SELECT COUNT(*) || '/' || SUM(S_AMT) FROM T2"), "1500/1124250.00");
}

TEST_F(BatchMoveTest, SourceErrorMidwayEndsTheMoveWithTheMessage) {
  src.executeImmediate(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 700) DO BEGIN "
      "INSERT INTO T (K_STORE, K_NO) VALUES ('0004', :I); I = I + 1; END END");
  Transaction from(src), to(dst);
  try {
    // The expression divides by K_NO - 600, which is zero at the 601st row. The error therefore
    // comes after 600 rows have already moved.
    batchMove(from, "SELECT K_STORE, K_NO + 0 * (1 / (K_NO - 600)) AS K_NO FROM T WHERE K_STORE = '0004' ORDER BY K_NO",
              to, "T", BatchMode::Append);
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("divide"), std::string::npos) << "[" << e.what() << "]";
  }
}

TEST_F(BatchMoveTest, KeyedModesNeedAPrimaryKey) {
  dst.executeImmediate("CREATE TABLE NOKEY (K_STORE CHAR(4), K_NO INTEGER)");
  Transaction from(src), to(dst);
  for (BatchMode mode : {BatchMode::AppendUpdate, BatchMode::Delete}) {
    try {
      batchMove(from, "SELECT K_STORE, K_NO FROM T", to, "NOKEY", mode);
      FAIL();
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("no primary key"), std::string::npos);
    }
  }
  // Append needs no key, and moves all 3 rows into the table without a primary key.
  EXPECT_EQ(batchMove(from, "SELECT K_STORE, K_NO FROM T", to, "NOKEY", BatchMode::Append), 3);
}

// The key-ordered merge of two databases: a source row moves only when no destination
// row has its key, for every kind of key field, as the database compares them.
class KeyMergeTest : public DbTest {
 protected:
  void SetUp() override {
    src = make("src.gdb");
    dst = make("dst.gdb");
  }
  // Each statement runs on both databases, so their schemas match.
  void both(const std::string& sql) {
    src.executeImmediate(sql);
    dst.executeImmediate(sql);
  }
  Attachment src, dst;
};

TEST_F(KeyMergeTest, MoveNewPassesOverTheKeysTheDestinationHoldsForEveryKindOfField) {
  struct Case {
    const char* type;
    std::vector<const char*> values;  // ascending, as text the database reads
  };
  // Values are in ascending order. For the text keys, upper case sorts before lower case, and ""
  // comes first.
  const Case cases[] = {
      {"SMALLINT", {"-300", "-2", "0", "5", "700"}},
      {"INTEGER", {"-70000", "-1", "0", "9", "10", "123456"}},
      {"BIGINT", {"-9000000000", "-1", "0", "9000000000"}},
      {"NUMERIC(15,2)", {"-1.50", "-0.25", "0.00", "0.25", "2.00", "1000.01"}},
      {"DOUBLE PRECISION", {"-2.5", "-0.125", "0", "0.5", "1e10"}},
      {"DATE", {"1999-12-31", "2024-02-29", "2024-03-01", "2031-01-01"}},
      {"TIME", {"00:00:00", "08:30:00", "08:30:01", "23:59:59"}},
      {"TIMESTAMP", {"2024-03-01 00:00:00", "2024-03-01 00:00:01", "2024-03-02 00:00:00"}},
      {"CHAR(4)", {"", "0001", "01", "1", "A", "B", "a", "b"}},
      {"VARCHAR(10)", {"", "-", "0", "10", "9", "A", "AB", "Ab", "a", "a b", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // RECREATE gives each type a new table K on both sides.
    both("RECREATE TABLE K (K " + std::string(c.type) + " NOT NULL, V VARCHAR(10), PRIMARY KEY (K))");
    {
      Transaction s(src), d(dst);
      for (size_t i = 0; i < c.values.size(); ++i) {
        s.execute("INSERT INTO K VALUES (" + quote(c.values[i]) + ", 'source')");
        // Even positions also go to the destination, as 'kept'. Odd positions exist only in the
        // source.
        if (i % 2 == 0) d.execute("INSERT INTO K VALUES (" + quote(c.values[i]) + ", 'kept')");
      }
      s.commit();
      d.commit();
    }
    Transaction from(src), to(dst);
    // The count expected is every source row, whether it moved or was passed over.
    EXPECT_EQ(batchMoveNew(from, "K", to, "K", {"K"}, {}, BatchMode::Append), static_cast<long long>(c.values.size()));
    to.commit();
    std::vector<std::vector<Value>> expected;
    // In key order the rows alternate: a kept destination row, then a moved source row.
    for (size_t i = 0; i < c.values.size(); ++i) expected.push_back({i % 2 == 0 ? "kept" : "source"});
    EXPECT_EQ(rows(dst, "SELECT V FROM K ORDER BY K"), expected);
  }
}

TEST_F(KeyMergeTest, MoveNewComparesCompoundKeysWithinTheFilterAndIgnoresTrailingBlanks) {
  both("CREATE TABLE S (K_STORE CHAR(4) NOT NULL, K_NO VARCHAR(10) NOT NULL, K_SEQ INTEGER NOT NULL, "
       "V VARCHAR(10), PRIMARY KEY (K_STORE, K_NO, K_SEQ))");
  {
    Transaction s(src), d(dst);
    // The destination's '2 ' differs from the source's '2' only by a trailing blank.
    for (const char* row : {"'0001', '1', 1, 'known'", "'0002', '1', 1, 'other'", "'0001', '2 ', 1, 'known'"})
      d.execute(std::string("INSERT INTO S VALUES (") + row + ")");
    for (const char* row : {"'0001', '1', 1, 'package'", "'0001', '1', 2, 'package'", "'0001', '2', 1, 'package'",
                            "'0001', '10', 1, 'package'", "'0002', '1', 1, 'package'"})
      s.execute(std::string("INSERT INTO S VALUES (") + row + ")");
    s.commit();
    d.commit();
  }
  // The row of store 0002 is outside the filter: it moves, and replaces the other.
  Transaction from(src), to(dst);
  // The filter limits the compared destination rows to store 0001. 0002's destination row is not
  // seen, so its source row counts as new and, under AppendUpdate, replaces 'other'. The count is
  // all 5 source rows.
  EXPECT_EQ(batchMoveNew(from, "S", to, "S", {"K_STORE", "K_NO", "K_SEQ"}, "K_STORE = '0001'", BatchMode::AppendUpdate),
            5);
  to.commit();
  // Appending '|' shows the trailing blank that the kept '2 ' row still has.
  EXPECT_EQ(rows(dst, "SELECT K_STORE, K_NO || '|', K_SEQ, V FROM S ORDER BY K_STORE, K_NO, K_SEQ"),
            (std::vector<std::vector<Value>>{{"0001", "1|", "1", "known"},
                                             {"0001", "1|", "2", "package"},
                                             {"0001", "10|", "1", "package"},
                                             {"0001", "2 |", "1", "known"},
                                             {"0002", "1|", "1", "package"}}));
}

TEST_F(KeyMergeTest, KeysOutOfTheBinaryOrderEndTheMergeInsteadOfMergingWrongly) {
  // A collation that ignores case returns "a" before "B".
  both("CREATE TABLE C (K VARCHAR(10) CHARACTER SET UTF8 NOT NULL COLLATE UNICODE_CI, V VARCHAR(10), "
       "PRIMARY KEY (K))");
  // Binary order puts 'B' before 'a', but the case-insensitive collation returns 'a' first.
  src.executeImmediate("INSERT INTO C VALUES ('a', 'x')");
  src.executeImmediate("INSERT INTO C VALUES ('B', 'x')");
  dst.executeImmediate("INSERT INTO C VALUES ('Z', 'y')");
  Transaction from(src), to(dst);
  try {
    batchMoveNew(from, "C", to, "C", {"K"}, {}, BatchMode::Append);
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("key order"), std::string::npos) << e.what();
  }
}

// The destination has no primary key here, and K1 may be NULL.
TEST_F(KeyMergeTest, DeleteUnmatchedKeepsTheSourcesKeysAndRowsWithEmptyKeys) {
  both("CREATE TABLE M (K1 VARCHAR(10), K2 INTEGER, V VARCHAR(10))");
  {
    Transaction s(src), d(dst);
    // Source keys ('b', 1) and ('c', 5) match 'stay' rows. ('c ', 5) matches despite its trailing
    // blank, and the NULL-keyed row is kept.
    for (const char* row : {"'a', 1, 'go'", "'b', 1, 'stay'", "'b', 2, 'go'", "NULL, 1, 'stay'", "'c ', 5, 'stay'",
                            "'d', 1, 'go'"})
      d.execute(std::string("INSERT INTO M VALUES (") + row + ")");
    for (const char* row : {"'b', 1", "'c', 5", "'e', 1"}) s.execute(std::string("INSERT INTO M (K1, K2) VALUES (") + row + ")");
    s.commit();
    d.commit();
  }
  Transaction from(src), to(dst);
  // The rows deleted are ('a', 1), ('b', 2) and ('d', 1), making 3. The source's ('e', 1) has no
  // destination row.
  EXPECT_EQ(deleteUnmatched(from, "M", to, "M", {"K1", "K2"}), 3);
  to.commit();
  EXPECT_EQ(rows(dst, "SELECT DISTINCT V FROM M"), (std::vector<std::vector<Value>>{{"stay"}}));
  // The three rows left are all 'stay' rows.
  EXPECT_EQ(rows(dst, "SELECT COUNT(*) FROM M"), (std::vector<std::vector<Value>>{{"3"}}));
}

}  // namespace
}  // namespace polling::db
