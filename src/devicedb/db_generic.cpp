/*
 * Moves rows between SQLite tables and maps from column name to field. selectAll() lists the
 * cached columns explicitly, so result position i belongs to cached column i, and readRows()
 * depends on that. updateTableDict() turns a failed write into trace lines and a counter, while
 * the readers and deleteAtTime() pass a failure to the caller. Writes stay in the open transaction
 * until commit().
 */
#include "devicedb/db_generic.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "devicedb/trace.h"

namespace lg4c {

void bindField(SQLite::Statement& statement, int index, const Field& field) {
  if (!field) {
    statement.bind(index);
    return;
  }
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The long long branch casts because int64_t is a different type on some platforms, where
        // the overloaded bind() would be ambiguous.
        if constexpr (std::is_same_v<T, bool>)
          statement.bind(index, value ? 1 : 0);
        else if constexpr (std::is_same_v<T, long long>)
          statement.bind(index, static_cast<int64_t>(value));
        else
          statement.bind(index, value);
      },
      *field);
}

Field readField(SQLite::Statement& statement, int index) {
  SQLite::Column column = statement.getColumn(index);
  // The stored value decides the type, not the column's declaration, so a truth value written as 1
  // comes back as the integer 1. A blob falls to the default and is read as text.
  switch (column.getType()) {
    case SQLITE_INTEGER: return orvakit::Value(static_cast<long long>(column.getInt64()));
    case SQLITE_FLOAT: return orvakit::Value(column.getDouble());
    case SQLITE_NULL: return std::nullopt;
    default: return orvakit::Value(column.getString());
  }
}

std::string fieldsText(const std::vector<Field>& fields) {
  std::string out = "(";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ", ";
    if (!fields[i])
      out += "None";
    else if (const auto* text = std::get_if<std::string>(&*fields[i]))
      out += "'" + *text + "'";
    else
      out += orvakit::valueText(*fields[i]);
  }
  return out + ")";
}

void DBGeneric::updateTableDict(const std::string& table, const Row& settings, bool replace) {
  std::string sql = std::string(replace ? "REPLACE" : "INSERT") + " INTO " + sqlName(table);
  std::vector<Field> values;
  try {
    knownTable(table);
    if (settings.empty()) throw DatabaseError("no columns given for table " + table);
    std::string columns, marks;
    for (const auto& [column, value] : settings) {
      columns += (columns.empty() ? "" : ", ") + sqlName(knownColumn(table, column));
      marks += marks.empty() ? "?" : ", ?";
      values.push_back(value);
    }
    sql += " (" + columns + ") VALUES (" + marks + ")";
    // Begun only after the names have passed, so an unknown column opens no transaction. Being
    // inside the try block, the scope unwinds, and rolls back what it opened, before the handler
    // traces; the statement, declared later, is finalized first.
    const WriteScope write(*this);
    SQLite::Statement statement(connection(), sql);
    // Parameters count from 1: values[0] goes to parameter 1 and values[1] to parameter 2, in the
    // order the columns were listed.
    for (size_t i = 0; i < values.size(); ++i) bindField(statement, static_cast<int>(i + 1), values[i]);
    statement.exec();
  } catch (const std::exception& error) {
    if (values.size() < settings.size())
      for (const auto& entry : settings) values.push_back(entry.second);
    trace("failed to insert/replace:", error.what());
    trace("failed to do:", sql, fieldsText(values), "for db", filename());
    ++failedSettingsInserts_;
  }
}

const std::string& DBGeneric::knownColumn(const std::string& table, const std::string& column) const {
  if (!hasColumn(table, column)) throw DatabaseError("table " + table + " has no column named " + column);
  return column;
}

std::string DBGeneric::selectAll(const std::string& table) const {
  std::string columns;
  for (const std::string& column : getColLabels(table)) columns += (columns.empty() ? "" : ", ") + sqlName(column);
  return "SELECT " + columns + " FROM " + sqlName(table);
}

std::vector<Row> DBGeneric::readRows(SQLite::Statement& query, const std::string& table) {
  const std::vector<std::string>& columns = getColLabels(table);
  std::vector<Row> rows;
  while (query.executeStep()) {
    Row& row = rows.emplace_back();
    for (size_t i = 0; i < columns.size(); ++i) row[columns[i]] = readField(query, static_cast<int>(i));
  }
  return rows;
}

std::vector<Row> DBGeneric::getDictionaryList(const std::string& table, const std::optional<std::string>& orderby) {
  std::string sql = selectAll(table);
  // SQLite can take an unknown name in double quotes for a text literal and would then sort by a
  // constant without an error, hence the check.
  if (orderby) sql += " ORDER BY " + sqlName(knownColumn(table, *orderby));
  SQLite::Statement query(connection(), sql);
  return readRows(query, table);
}

std::map<long long, Row> DBGeneric::getDictionaryDict(const std::string& table,
                                                     const std::optional<std::string>& orderby) {
  std::map<long long, Row> rows;
  long long position = 0;
  for (Row& row : getDictionaryList(table, orderby)) rows.emplace(position++, std::move(row));
  return rows;
}

Row DBGeneric::getLatestRow(const std::string& table) {
  // NULL sorts lowest in SQLite, so with DESC a row without a time is chosen only if no row has
  // one. An unknown table takes the rowid branch, and selectAll() then throws.
  const std::string order = hasColumn(table, "timestamp") ? "\"timestamp\" DESC" : "rowid DESC";
  SQLite::Statement query(connection(), selectAll(table) + " ORDER BY " + order + " LIMIT 1");
  std::vector<Row> rows = readRows(query, table);
  return rows.empty() ? Row{} : std::move(rows.front());
}

std::vector<Row> DBGeneric::selectWhere(const std::string& table, const std::string& column,
                                        const orvakit::Value& value) {
  // NULL equals nothing in SQL, so rows with NULL in the column are not returned.
  SQLite::Statement query(connection(), selectAll(table) + " WHERE " + sqlName(knownColumn(table, column)) + " = ?");
  bindField(query, 1, value);
  return readRows(query, table);
}

void DBGeneric::deleteAtTime(const std::string& table, long long timestamp) {
  const WriteScope write(*this);
  // A failure passes through the scope to the caller, so a transaction begun here is rolled back.
  // Matching no row is not an error, and rows sharing the timestamp all go.
  knownColumn(table, "timestamp");
  SQLite::Statement statement(connection(), "DELETE FROM " + sqlName(table) + " WHERE \"timestamp\" = ?");
  statement.bind(1, static_cast<int64_t>(timestamp));
  statement.exec();
}

std::string DBGeneric::getColType(const std::string& table, const std::string& col) {
  const std::string missing = "Couldn't find column " + col + " in table " + table + "!";
  if (!hasTable(table)) throw DatabaseError(missing);
  // The cache holds names only, so the type is read from the file: result column 1 is the name,
  // column 2 the declared type.
  SQLite::Statement info(connection(), "PRAGMA table_info(" + sqlName(table) + ")");
  while (info.executeStep())
    if (info.getColumn(1).getString() == col) return info.getColumn(2).getString();
  throw DatabaseError(missing);
}

}  // namespace lg4c
