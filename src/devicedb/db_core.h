#pragma once
// The device database file: the connection, the schema, the cache of column names, and the
// transaction. Writes open a transaction on demand; nothing is durable before commit().
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvakit/util/log.h"

namespace SQLite {
class Database;
}

namespace lg4c {

// The failures of the device database layer: a misuse that SQLite never sees (an unknown table
// or column, a closed connection); a document that cannot be read (LGXError) or written.
class DatabaseError : public orvakit::TracedError {
 public:
  using TracedError::TracedError;
};

class DBCore {
 public:
  // Opens (or creates) the file; ":memory:" is a database that lives only in memory. With
  // createNew the schema script runs (it only creates what is missing). Fails with the SQLite
  // error for a file that is not a database or stays locked past the busy time-out.
  explicit DBCore(std::string filename, bool createNew = true);
  virtual ~DBCore();
  DBCore(const DBCore&) = delete;
  DBCore& operator=(const DBCore&) = delete;

  const std::string& filename() const { return filename_; }
  bool isOpen() const { return connection_ != nullptr; }
  // For a database that is deleted after use: commits no longer wait for the disk and the
  // rollback journal stays in memory. A crash then loses nothing that outlives it anyway.
  void useAsScratch();
  // The open connection; DatabaseError after close().
  SQLite::Database& connection();

  // Table names in creation order, from the schema catalogue.
  std::vector<std::string> getTableNames();
  // Rebuilds the column cache from the file.
  void genColLabels();
  const std::map<std::string, std::vector<std::string>>& columnLabels() const { return columnLabels_; }
  // The cached columns of a table; DatabaseError for a table the cache does not know.
  const std::vector<std::string>& getColLabels(const std::string& table) const;
  bool hasTable(const std::string& table) const { return columnLabels_.count(table) != 0; }
  bool hasColumn(const std::string& table, const std::string& column) const;

  // Never fail: a failure is a diagnostic line.
  void clearTable(const std::string& table);
  void drop_table(const std::string& table);

  void commit();
  void rollback();
  void close();

 protected:
  // Every write runs in one: it opens a transaction unless one is open, so that writes wait for
  // commit(). When the scope opened the transaction and a failure leaves it, the transaction is
  // rolled back, so that a later commit() never makes half a write durable; a transaction that
  // was open before belongs to whoever opened it (a load that counts failed inserts goes on).
  class WriteScope {
   public:
    explicit WriteScope(DBCore& db);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    DBCore& db_;
    bool opened_;
    int failuresInFlight_;
  };

  // The table name, or DatabaseError when it is not a table of this file.
  const std::string& knownTable(const std::string& table) const;

 private:
  std::string filename_;
  std::unique_ptr<SQLite::Database> connection_;
  std::map<std::string, std::vector<std::string>> columnLabels_;
};

// An identifier quoted for SQL text. Only names checked against the schema reach it.
std::string sqlName(const std::string& name);

}  // namespace lg4c
