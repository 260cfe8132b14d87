#pragma once
// Generic rows: insert or replace one row from a column-name map, select rows into maps.
// Table and column names are checked against the cached schema before they reach SQL text;
// values are always bound.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devicedb/db_core.h"
#include "devicedb/row.h"

namespace SQLite {
class Statement;
}

namespace lg4c {

class DBGeneric : public DBCore {
 public:
  using DBCore::DBCore;

  // Writes one row (REPLACE with `replace`, else INSERT); columns not named are NULL. Never
  // fails: an unknown table or column, an empty map or a key collision is two diagnostic lines
  // and one more failedSettingsInserts. Does not commit.
  void updateTableDict(const std::string& table, const Row& settings, bool replace = true);
  void insert(const std::string& table, const Row& settings, bool replace = true) {
    updateTableDict(table, settings, replace);
  }

  // Every row, each with every cached column (NULL as an empty field), in storage order or
  // ordered by the column `orderby`. DatabaseError for an unknown table or order column.
  std::vector<Row> getDictionaryList(const std::string& table, const std::optional<std::string>& orderby = {});
  std::vector<Row> select(const std::string& table, const std::optional<std::string>& orderby = {}) {
    return getDictionaryList(table, orderby);
  }
  // The same rows keyed by their position 0, 1, ...
  std::map<long long, Row> getDictionaryDict(const std::string& table, const std::optional<std::string>& orderby = {});
  // The row with the largest `timestamp` (the last stored row of a table without one), or an
  // empty map.
  Row getLatestRow(const std::string& table);

  // Rows of `table` whose `column` equals `value`, in storage order. Both names are checked.
  std::vector<Row> selectWhere(const std::string& table, const std::string& column, const orvakit::Value& value);

  void deleteAtTime(const std::string& table, long long timestamp);
  // The declared type of a column; DatabaseError "Couldn't find column %s in table %s!".
  std::string getColType(const std::string& table, const std::string& col);

  long long failedSettingsInserts() const { return failedSettingsInserts_; }
  long long failedRawInserts() const { return failedRawInserts_; }
  long long failedCookedInserts() const { return failedCookedInserts_; }
  long long failedPortsInserts() const { return failedPortsInserts_; }

 protected:
  // The column, or DatabaseError when the table lacks it.
  const std::string& knownColumn(const std::string& table, const std::string& column) const;
  // "SELECT <cached columns> FROM <table>".
  std::string selectAll(const std::string& table) const;
  // Reads every row of an executed query whose columns are the table's cached columns.
  std::vector<Row> readRows(SQLite::Statement& query, const std::string& table);

  long long failedSettingsInserts_ = 0;
  long long failedRawInserts_ = 0;
  long long failedCookedInserts_ = 0;
  long long failedPortsInserts_ = 0;
};

// Binds a field (NULL, truth value as 0/1, integer, real or text) to a statement parameter.
void bindField(SQLite::Statement& statement, int index, const Field& field);
// The field of column `index` of the current row.
Field readField(SQLite::Statement& statement, int index);
// Values printed as a sequence, for diagnostic lines.
std::string fieldsText(const std::vector<Field>& fields);

}  // namespace lg4c
