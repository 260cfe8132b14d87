// The device database file: schema, generic rows, transactions and migration of older files.
#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>

#include "devicedb_fixtures.h"

namespace lg4c::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using orvakit::Value;

using CoreTest = DeviceDbTest;

TEST_F(CoreTest, OpeningCreatesTheSchemaOnceAndKeepsRowsOnReopening) {
  EXPECT_EQ(db().getTableNames().size(), 23u);
  EXPECT_EQ(db().getTableNames().front(), "device");
  EXPECT_THAT(db().getColLabels("raw"), ElementsAre("time", "ch1", "ch2", "ch3", "ch4", "ch5", "displaytime"));
  db().insert("axis", {{"max", Value(1.5)}, {"color", V("red")}});
  // Without the commit the row would be lost when reopen drops the connection.
  db().commit();
  reopen();
  EXPECT_EQ(db().getTableNames().size(), 23u);
  const auto rows = db().select("axis");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("max"), Field(Value(1.5)));
  EXPECT_EQ(rows[0].at("min"), Field());  // every cached column, NULL as empty
  // Creating the schema and opening it again must not count as failed inserts.
  EXPECT_EQ(db().failedSettingsInserts(), 0);
}

// SQLite converts a value to the type its column prefers where it can: 12 comes back from name as
// text and "34" from tn as a number. Text that is no number, such as "x1", stays as it is, and
// true is stored as 1.
TEST_F(CoreTest, ValuesFollowTheDeclaredColumnTypes) {
  db().insert("device", {{"name", V(12)}, {"tn", V("34")}, {"ver", V("x1")}, {"autodownload", Value(true)}});
  const Row row = db().getLatestRow("device");
  EXPECT_EQ(row.at("name"), Field(V("12")));
  EXPECT_EQ(row.at("tn"), Field(V(34)));
  EXPECT_EQ(row.at("ver"), Field(V("x1")));
  EXPECT_EQ(row.at("autodownload"), Field(V(1)));
}

TEST_F(CoreTest, RowsWithoutAKeyGetTheNextKeyNumberAndReplaceKeepsOneRowPerKey) {
  db().insert("device", {{"name", V("a")}});
  // An empty table starts at key 1. After a row with key 40, the next row without a key gets 41.
  EXPECT_EQ(rowInteger(db().getLatestRow("device"), "timestamp"), 1);
  db().insert("device", {{"name", V("b")}, {"timestamp", V(40)}});
  db().insert("device", {{"name", V("c")}});
  EXPECT_EQ(rowInteger(db().getLatestRow("device"), "timestamp"), 41);
  EXPECT_EQ(rowText(db().getLatestRow("device"), "name"), "c");

  db().insert("trait", {{"valid", V(1)}, {"timestamp", V(7)}});
  // Inserting replaces by default, so the second row with key 7 takes the place of the first.
  db().insert("trait", {{"valid", V(0)}, {"timestamp", V(7)}});
  ASSERT_EQ(db().select("trait").size(), 1u);
  EXPECT_EQ(rowInteger(db().select("trait")[0], "valid"), 0);
  // The last argument turns replacing off. The collision is then counted as a failure and does not
  // throw.
  db().insert("trait", {{"valid", V(5)}, {"timestamp", V(7)}}, false);
  EXPECT_EQ(db().failedSettingsInserts(), 1);  // a key collision on a plain insert
}

// Each bad insert must raise the counter by exactly one and print its trace, without throwing. The
// cases share one database, so the expected count grows from 1 to 5.
TEST_F(CoreTest, FailedInsertsAreLoggedAndCountedAndNamesNeverReachSqlUnchecked) {
  struct Case {
    const char* what;
    std::string table;
    Row row;
  };
  const std::vector<Case> cases{
      {"unknown column", "device", {{"name", V("a")}, {"colour", V("red")}}},
      {"unknown table", "tree", {{"unit1", V("kPa")}}},
      {"empty map", "device", {}},
      {"column with SQL", "device", {{"name\") VALUES (1); DROP TABLE raw; --", V(1)}}},
      {"table with SQL", "raw; DROP TABLE raw", {{"time", V(1)}}},
  };
  long long failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = stdoutOf([&] { db().insert(c.table, c.row); });
    EXPECT_EQ(db().failedSettingsInserts(), ++failures);
    EXPECT_THAT(output, HasSubstr("failed to insert/replace:"));
    EXPECT_THAT(output, HasSubstr("failed to do:"));
    EXPECT_THAT(output, HasSubstr("for db " + dbFile()));
  }
  // The first case also names a valid column, yet no row arrives: one unknown column rejects the
  // whole row.
  EXPECT_EQ(db().getNumRows("device"), 0);
  EXPECT_TRUE(db().hasTable("raw"));
  EXPECT_EQ(db().getTableNames().size(), 23u);
}

TEST_F(CoreTest, SelectOrdersByKnownColumnsOnlyAndReadsTheLatestRow) {
  EXPECT_TRUE(db().getLatestRow("status").empty());
  // The keys go in out of order and batt is twice the key. The latest row is therefore the one
  // with the highest timestamp, 30 with batt 60, and not the last one inserted.
  for (long long stamp : {20, 30, 10}) db().insert("status", {{"batt", V(stamp * 2)}, {"timestamp", V(stamp)}});
  EXPECT_EQ(rowInteger(db().getLatestRow("status"), "batt"), 60);
  const auto ordered = db().select("status", "batt");
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(rowInteger(ordered[0], "batt"), 20);
  // Positions count from 0 in the order of the given column: 10, 20, 30, so position 2 holds 30.
  const auto byPosition = db().getDictionaryDict("status", "timestamp");
  EXPECT_EQ(rowInteger(byPosition.at(2), "timestamp"), 30);

  // An order column must be a known column name. Unlike a failed insert, a failed select throws,
  // so the caller cannot mistake it for an empty table.
  EXPECT_THROW(db().select("status", "batt; DROP TABLE raw"), DatabaseError);
  EXPECT_THROW(db().select("nosuchtable"), DatabaseError);
  EXPECT_TRUE(db().hasTable("raw"));
}

TEST_F(CoreTest, DeleteAtTimeAndColumnTypes) {
  for (long long stamp : {1, 2}) db().insert("hiddentimes", {{"timestamp", V(stamp)}});
  db().deleteAtTime("hiddentimes", 1);
  ASSERT_EQ(db().select("hiddentimes").size(), 1u);
  EXPECT_EQ(db().getColType("calibrations", "A"), "DOUBLE");
  EXPECT_EQ(db().getColType("raw", "time"), "INTEGER");
  // Caught by hand because the exact message is checked too; FAIL covers the case where nothing is
  // thrown.
  try {
    db().getColType("raw", "ch9");
    FAIL();
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "Couldn't find column ch9 in table raw!");
  }
}

TEST_F(CoreTest, WritesAreDurableOnlyAfterCommit) {
  db().insert("axis", {{"color", V("kept")}});
  db().commit();
  db().insert("axis", {{"color", V("rolled back")}});
  // Undoes only what came after the last commit, so "kept" stays.
  db().rollback();
  db().insert("axis", {{"color", V("lost at close")}});
  // Closing does not commit: the pending insert is dropped with the connection.
  db().close();
  reopen();
  const auto rows = db().select("axis");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rowText(rows[0], "color"), "kept");
}

// A write that fails part-way must not leave its first half for the next commit to keep; a
// failure inside a transaction the caller opened leaves the caller's writes to the caller.
TEST_F(CoreTest, AFailedWriteRollsBackOnlyTheTransactionItOpened) {
  // Derives from the database class to reach its WriteScope and connection from a test.
  struct Writer : CookAndProcessDB {
    using CookAndProcessDB::CookAndProcessDB;
    void halfAWrite(const std::string& color) {
      // The scope needs a name: a temporary would end at the semicolon, before the insert. Here
      // the exception unwinds it after the first statement has run.
      const WriteScope write(*this);
      connection().exec("INSERT INTO axis (color) VALUES ('" + color + "')");
      throw DatabaseError("the second half failed");
    }
  };
  Writer writer(dbFile());
  EXPECT_THROW(writer.halfAWrite("half"), DatabaseError);
  // If the failed write had left its transaction open, this commit would keep the half row and the
  // next check would find it.
  writer.commit();
  EXPECT_TRUE(writer.select("axis").empty()) << "the half write was rolled back";

  // This insert leaves a transaction open, so the scope in the next call finds one it did not
  // start and must not end it.
  writer.insert("axis", {{"color", V("pending")}});
  EXPECT_THROW(writer.halfAWrite("half again"), DatabaseError);
  writer.commit();
  const auto rows = writer.select("axis");
  // Both "pending" and "half again" survive the commit, because the failed write left the open
  // transaction alone.
  ASSERT_EQ(rows.size(), 2u) << "the caller's transaction is the caller's to end";
  EXPECT_EQ(rowText(rows[0], "color"), "pending");
}

TEST_F(CoreTest, ScratchUseKeepsCommitAndRollbackButNoJournalFile) {
  db().useAsScratch();
  db().insert("axis", {{"color", V("kept")}});
  db().commit();
  db().insert("axis", {{"color", V("rolled back")}});
  // Checked while an insert is still uncommitted, because SQLite normally keeps its rollback
  // journal beside the database under this name only during a transaction.
  EXPECT_FALSE(std::filesystem::exists(db().filename() + "-journal")) << "the journal stays in memory";
  db().rollback();
  const auto rows = db().select("axis");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rowText(rows[0], "color"), "kept");
}

TEST_F(CoreTest, ClearDropAndCloseReportTheirFailuresAsTraceLines) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  db().insert("axis", {{"color", V("x")}});
  db().clearTable("axis");
  EXPECT_EQ(db().getNumRows("axis"), 0);
  // Clearing or dropping a table that does not exist prints a trace line and does not throw.
  EXPECT_THAT(stdoutOf([&] { db().clearTable("nosuch"); }), HasSubstr("Failed to delete table nosuch: "));
  db().drop_table("external");
  EXPECT_FALSE(db().hasTable("external"));
  EXPECT_THAT(stdoutOf([&] { db().drop_table("external"); }), HasSubstr("table doesn't exist: external"));
  EXPECT_EQ(stdoutOf([&] { db().close(); }), "--- Closing: " + dbFile() + "\nClosing connection.\n");
  // A second close only reports that there is nothing left to close.
  EXPECT_EQ(stdoutOf([&] { db().close(); }), "--- Closing: " + dbFile() + "\nDatabase was already closed!\n");
  // After closing, queries throw the module's own error type.
  EXPECT_THROW(db().select("axis"), DatabaseError);
}

TEST_F(CoreTest, AFileLockedByAnotherConnectionFailsToOpen) {
  db().close();
  // A separate connection holds the exclusive lock, which keeps others from reading the file, so
  // opening has to fail and not hand back a half-working object.
  SQLite::Database other(dbFile(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN EXCLUSIVE");
  EXPECT_ANY_THROW(CookAndProcessDB locked(dbFile()));
  other.exec("ROLLBACK");
}

TEST_F(CoreTest, AFileThatIsNotADatabaseFailsToOpen) {
  // The file is long enough to hold an SQLite header but does not start with one.
  writeFile(temp / "text.db", std::string(2048, 'x'));
  EXPECT_ANY_THROW(CookAndProcessDB((temp / "text.db").string()));
}

TEST_F(CoreTest, MigrationAddsMissingColumnsRecordsTheVersionAndBackfillsDisplayTimes) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  {
    // The inner block closes this connection before the migration opens the same file. The old raw
    // table has the five channels but no displaytime column.
    SQLite::Database old(dbFile(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec("CREATE TABLE raw (time INTEGER PRIMARY KEY, ch1 INTEGER, ch2 INTEGER, ch3 INTEGER, ch4 INTEGER, ch5 INTEGER);"
             "INSERT INTO raw VALUES (100, 1, 2, 3, 4, 5); INSERT INTO raw VALUES (200, 6, 7, 8, 9, 10);");
  }
  std::string output;
  // The 7 is the version the migration should record; it is read back from metadata after the
  // reopening.
  output = stdoutOf([&] { db_ = std::make_unique<CookAndProcessDB>(dbFile(), true, 7); });
  EXPECT_THAT(output, HasSubstr("missing displaytime in raw table (found columns ['time', 'ch1', 'ch2', 'ch3', 'ch4', 'ch5'])!"));
  EXPECT_THAT(output, HasSubstr("updating displaytime..."));
  EXPECT_THAT(output, HasSubstr("finished updating times..."));
  // The cache of column names is built before the migration.
  EXPECT_FALSE(db().hasColumn("raw", "displaytime"));

  // A new connection reads the column names again and so sees the added displaytime column.
  reopen();
  const auto metadata = db().select("metadata");
  // Opening the file a second time must not add another version row.
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_EQ(rowInteger(metadata[0], "dbversion"), 7);
  const RawMatrix raw = db().getRawTableData();
  ASSERT_EQ(raw.rows(), 2);
  // Each missing display time is filled from the record's own time, 100 and 200 here.
  EXPECT_EQ(raw(0, kDisplaytimeColumn), 100);
  EXPECT_EQ(raw(1, kDisplaytimeColumn), 200);

  // A current file migrates to nothing.
  const std::string again = stdoutOf([&] { reopen(); });
  EXPECT_THAT(again, ::testing::Not(HasSubstr("missing")));
  EXPECT_THAT(again, ::testing::Not(HasSubstr("updating displaytime")));
}

TEST(CoreMemory, ADatabaseInMemoryIsNotMigrated) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  std::string output;
  // Captured by hand and not with stdoutOf, because the database made during the capture is still
  // needed for the last check.
  lg4c::test::captureConsole();
  CookAndProcessDB memory(":memory:");
  output = lg4c::test::capturedConsole();
  EXPECT_THAT(output, HasSubstr("+++ Creating: :memory:"));
  EXPECT_THAT(output, HasSubstr("Skipping migration for database in memory"));
  EXPECT_EQ(memory.getTableNames().size(), 23u);
}

}  // namespace
}  // namespace lg4c::test
