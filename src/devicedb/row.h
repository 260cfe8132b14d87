#pragma once
// Rows of the device database as column-name maps. A field without a value is SQL NULL.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/util/value.h"

namespace lg4c {

using Field = std::optional<orvakit::Value>;
// Column name to value; the same shape as a sensor library coefficient map, so that a
// calibration row can be handed to cooking as it is.
using Row = std::map<std::string, Field>;
// A stored row as plain values in column order.
using ValueRow = std::vector<Field>;

// The field as a whole number: integers as they are, reals truncated, texts when they read as
// a decimal integer; nothing for NULL, a missing key or other text.
std::optional<long long> fieldInteger(const Field& field);
std::optional<long long> rowInteger(const Row& row, const std::string& column);
// The field in its printed form; empty for NULL or a missing key.
std::string rowText(const Row& row, const std::string& column);

}  // namespace lg4c
