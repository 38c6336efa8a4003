// Two-phase commit on a real embedded database: a prepared transaction outlives its
// attachment in limbo, is found in RDB$TRANSACTIONS by its description, and can be
// taken over and ended by a later connection.
#include <gtest/gtest.h>

#include "db/error.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling::db {
namespace {

struct Limbo {
  long long id;
  std::string description;
};

std::vector<Limbo> limbo(Attachment& att) {
  Transaction tra(att);
  Statement stmt(tra,
                 "SELECT RDB$TRANSACTION_ID, CAST(RDB$TRANSACTION_DESCRIPTION AS VARCHAR(200) CHARACTER SET OCTETS) "
                 "FROM RDB$TRANSACTIONS WHERE RDB$TRANSACTION_STATE = 1");
  Cursor c = stmt.open();
  std::vector<Limbo> out;
  while (c.fetch()) out.push_back({std::stoll(*c.value(0)), c.value(1).value_or("")});
  return out;
}

class TwoPhaseTest : public ::testing::TestWithParam<bool> {
 protected:
  // Leaves one insert of "A" prepared and in limbo, as a process killed after the
  // first phase does.
  void leaveInLimbo() {
    Attachment att = test::createEmptyDatabase(file);
    att.executeImmediate("CREATE TABLE T (K VARCHAR(10) NOT NULL PRIMARY KEY)");
    Transaction tra(att);
    tra.execute("INSERT INTO T VALUES ('A')");
    tra.prepare("unit-42");
    tra.abandon();
    att.close();
  }
  std::string count() {
    Attachment att = Attachment::open(file, stations::kDizera);
    Transaction tra(att);
    return tra.scalar("SELECT COUNT(*) FROM T").value_or("?");
  }
  test::TempDir dir;
  std::string file = dir.file("t.gdb");
};

TEST_P(TwoPhaseTest, PreparedTransactionIsFoundInLimboAndEndedByALaterConnection) {
  const bool commit = GetParam();
  leaveInLimbo();
  {
    Attachment att = Attachment::open(file, stations::kDizera);
    const auto found = limbo(att);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "unit-42");
    Transaction taken = Transaction::reconnect(att, found[0].id);
    if (commit)
      taken.commit();
    else
      taken.rollback();
    EXPECT_TRUE(limbo(att).empty());
    EXPECT_THROW(Transaction::reconnect(att, found[0].id), DbError);
  }
  EXPECT_EQ(count(), commit ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(CommitOrRollback, TwoPhaseTest, ::testing::Bool());

}  // namespace
}  // namespace polling::db
