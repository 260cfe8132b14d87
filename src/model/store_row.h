#pragma once
// A row of the subscription store, addressed by position or by column name.
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace lg4c {

using StoreValue = std::variant<std::monostate, long long, double, std::string>;  // monostate: NULL

class StoreRow {
 public:
  StoreRow() = default;
  StoreRow(std::vector<std::string> columns, std::vector<StoreValue> values);

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const std::vector<std::string>& columns() const { return columns_; }
  const StoreValue& operator[](size_t position) const { return values_.at(position); }
  // Fails with std::out_of_range for a column the row does not have.
  const StoreValue& operator[](const std::string& column) const;

  // The field's value, or `fallback` when the row has no such field or it holds NULL.
  StoreValue get(const std::string& column, StoreValue fallback = {}) const;
  // The field as text (numbers in decimal), or `fallback`.
  std::string text(const std::string& column, const std::string& fallback = "") const;
  // The field as a whole number (numeric text converted), or `fallback`.
  long long integer(const std::string& column, long long fallback = 0) const;

  // Why a protected field reads as NULL; empty when it could be read.
  std::string problem(const std::string& column) const;
  void setProblem(const std::string& column, const std::string& problem);
  void set(const std::string& column, StoreValue value);

 private:
  std::vector<std::string> columns_;
  std::vector<StoreValue> values_;
  std::map<std::string, std::string> problems_;
};

}  // namespace lg4c
