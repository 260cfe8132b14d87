/*
 * Opens one SQLite file, runs the schema script on request, and caches each table's column names
 * so that name checks need no query. clearTable() and drop_table() run inside a WriteScope, which
 * begins a transaction if none is open; commit() or rollback() ends it. SQLite's autocommit flag
 * is the one record of whether a transaction is open. After close(), connection() throws, while
 * the cached names remain.
 */
#include "devicedb/db_core.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>

#include "devicedb/trace.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/util/assets.h"

namespace lg4c {
namespace {

constexpr int kBusyTimeoutMs = 100;

const std::string& schemaScript() {
  static const std::string script(orvakit::assets::bytes("schema.sql"));
  return script;
}

}  // namespace

// A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier.
std::string sqlName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

DBCore::DBCore(std::string filename, bool createNew) : filename_(std::move(filename)) {
  orvakit::consoleDebug("+++ Creating:", filename_);
  // A device database is used by one thread at a time: without the library's own lock around
  // every call, reading a year of records back costs a third less.
  connection_ = std::make_unique<SQLite::Database>(
      filename_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
  if (createNew) {
    // In one transaction: a new file then costs one flush to disk rather than one per table.
    SQLite::Transaction transaction(*connection_);
    connection_->exec(schemaScript());
    transaction.commit();
  }
  // Runs after the schema script so that the tables it creates are in the cache; knownTable()
  // rejects a name missing there.
  genColLabels();
}

DBCore::~DBCore() = default;

void DBCore::useAsScratch() { connection().exec("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"); }

SQLite::Database& DBCore::connection() {
  if (!connection_) throw DatabaseError("The device database " + filename_ + " is closed");
  return *connection_;
}

std::vector<std::string> DBCore::getTableNames() {
  std::vector<std::string> names;
  SQLite::Statement query(connection(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  while (query.executeStep()) names.push_back(query.getColumn(0).getString());
  return names;
}

void DBCore::genColLabels() {
  columnLabels_.clear();
  for (const std::string& table : getTableNames()) {
    std::vector<std::string>& columns = columnLabels_[table];
    SQLite::Statement info(connection(), "PRAGMA table_info(" + sqlName(table) + ")");
    while (info.executeStep()) columns.push_back(info.getColumn(1).getString());
  }
}

const std::vector<std::string>& DBCore::getColLabels(const std::string& table) const {
  auto it = columnLabels_.find(table);
  if (it == columnLabels_.end()) throw DatabaseError("No table named " + table + " in " + filename_);
  return it->second;
}

bool DBCore::hasColumn(const std::string& table, const std::string& column) const {
  auto it = columnLabels_.find(table);
  return it != columnLabels_.end() && std::find(it->second.begin(), it->second.end(), column) != it->second.end();
}

const std::string& DBCore::knownTable(const std::string& table) const {
  if (!hasTable(table)) throw DatabaseError("No table named " + table + " in " + filename_);
  return table;
}

void DBCore::clearTable(const std::string& table) {
  const WriteScope write(*this);
  try {
    connection().exec("DELETE FROM " + sqlName(knownTable(table)));
  } catch (const std::exception& error) {
    trace("Failed to delete table " + table + ": " + error.what() + " (" + orvakit::describeCurrentException().first +
          ")");
  }
}

void DBCore::drop_table(const std::string& table) {
  const WriteScope write(*this);
  try {
    connection().exec("DROP TABLE " + sqlName(knownTable(table)));
    columnLabels_.erase(table);
  } catch (const std::exception& error) {
    trace("table doesn't exist:", table, error.what());
  }
}

// Autocommit is nonzero when no transaction is open, so opened_ is true only for the scope that
// begins one; a nested scope leaves the ending to others.
DBCore::WriteScope::WriteScope(DBCore& db)
    : db_(db), opened_(sqlite3_get_autocommit(db.connection().getHandle()) != 0),
      failuresInFlight_(std::uncaught_exceptions()) {
  if (opened_) db.connection().exec("BEGIN");
}

DBCore::WriteScope::~WriteScope() {
  // Compares counts instead of asking whether an exception exists: a scope built while one is
  // unwinding starts at 1 and, ending normally, still sees 1, so it keeps its writes; a new
  // failure makes it 2. A normal exit leaves the transaction open for commit().
  if (!opened_ || std::uncaught_exceptions() == failuresInFlight_) return;
  try {
    db_.rollback();
  } catch (const std::exception& error) {
    trace("rollback failed:", error.what());  // the failure in flight is the one to report
  }
}

void DBCore::commit() {
  orvakit::consoleDebug("committing...");
  // COMMIT outside a transaction is an SQLite error, so with nothing pending this does nothing.
  if (!sqlite3_get_autocommit(connection().getHandle())) connection().exec("COMMIT");
}

void DBCore::rollback() {
  orvakit::consoleDebug("rolling back...");
  // SQLite ends the transaction by itself on some errors, such as a full disk; ROLLBACK would then
  // fail.
  if (!sqlite3_get_autocommit(connection().getHandle())) connection().exec("ROLLBACK");
}

void DBCore::close() {
  orvakit::consoleDebug("--- Closing:", filename_);
  if (!connection_) {
    trace("Database was already closed!");
    return;
  }
  orvakit::consoleDebug("Closing connection.");
  // SQLite discards writes that are still uncommitted when the connection closes.
  connection_.reset();
}

}  // namespace lg4c
