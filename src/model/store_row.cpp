/*
 * Keeps a row as two parallel vectors, in which a value belongs to the column name at the same
 * index, and finds columns by linear search. operator[] throws for an unknown column, while get,
 * text and integer return a fallback. Problem notes are held apart from the values in a map keyed
 * by column name.
 */
#include "model/store_row.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace lg4c {

StoreRow::StoreRow(std::vector<std::string> columns, std::vector<StoreValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {
  // Lookups use a position found in columns_ to index values_, so unequal lengths could read past
  // the end.
  if (columns_.size() != values_.size()) throw std::invalid_argument("a row needs one value per column");
}

const StoreValue& StoreRow::operator[](const std::string& column) const {
  auto found = std::find(columns_.begin(), columns_.end(), column);
  if (found == columns_.end()) throw std::out_of_range("no column " + column);
  return values_[static_cast<size_t>(found - columns_.begin())];
}

// A null cell gives the fallback just like a missing column, whereas operator[] returns the null
// itself.
StoreValue StoreRow::get(const std::string& column, StoreValue fallback) const {
  auto found = std::find(columns_.begin(), columns_.end(), column);
  if (found == columns_.end()) return fallback;
  const StoreValue& value = values_[static_cast<size_t>(found - columns_.begin())];
  return std::holds_alternative<std::monostate>(value) ? fallback : value;
}

std::string StoreRow::text(const std::string& column, const std::string& fallback) const {
  const StoreValue value = get(column);
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  if (auto* whole = std::get_if<long long>(&value)) return std::to_string(*whole);
  // std::to_string writes six decimals, so 0.5 becomes "0.500000".
  if (auto* real = std::get_if<double>(&value)) return std::to_string(*real);
  return fallback;
}

long long StoreRow::integer(const std::string& column, long long fallback) const {
  const StoreValue value = get(column);
  if (auto* whole = std::get_if<long long>(&value)) return *whole;
  // The cast drops the fraction: 2.9 gives 2.
  if (auto* real = std::get_if<double>(&value)) return static_cast<long long>(*real);
  if (auto* text = std::get_if<std::string>(&value)) {
    long long parsed = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    // The whole text must be a number: "12" gives 12, but "12a", " 12" and "" give the fallback.
    if (error == std::errc() && end == text->data() + text->size()) return parsed;
  }
  return fallback;
}

std::string StoreRow::problem(const std::string& column) const {
  auto found = problems_.find(column);
  return found == problems_.end() ? "" : found->second;
}

// The column need not exist in the row, and a later set() leaves the note in place.
void StoreRow::setProblem(const std::string& column, const std::string& problem) { problems_[column] = problem; }

void StoreRow::set(const std::string& column, StoreValue value) {
  auto found = std::find(columns_.begin(), columns_.end(), column);
  if (found == columns_.end()) {
    // Both vectors grow together to keep names and values paired.
    columns_.push_back(column);
    values_.push_back(std::move(value));
  } else {
    values_[static_cast<size_t>(found - columns_.begin())] = std::move(value);
  }
}

}  // namespace lg4c
