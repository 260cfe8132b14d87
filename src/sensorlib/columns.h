#pragma once
// Column types of the sensor library: one element per scan. Conversions work on whole columns
// (Eigen arrays); only the emission of cooked rows walks the scans one by one.
#include <Eigen/Core>

#include <cstdint>
#include <initializer_list>

namespace sensorlib {

using RawColumn = Eigen::Array<std::int64_t, Eigen::Dynamic, 1>;  // raw channel values, sliced fields
using Values = Eigen::ArrayXd;                                    // cooked values
using Flags = Eigen::Array<bool, Eigen::Dynamic, 1>;              // validity flags
using RawData = Eigen::Array<std::int64_t, Eigen::Dynamic, 2>;    // rows of [timestamp, raw value]

// The field from bit `first` to bit `last` inclusive (bit 0 the least significant): the value
// shifted right by `first`, masked with last - first + 1 one-bits. Fails with LookupError for a
// slice outside 0..63 or with last < first.
std::int64_t keepBits(std::int64_t raw, int first, int last);
RawColumn keepBits(const RawColumn& raw, int first, int last);

// Small literal columns, for callers that build a few scans by hand.
RawColumn rawColumn(std::initializer_list<std::int64_t> values);
Values valueColumn(std::initializer_list<double> values);
// Rows [timestamp, raw value] from two equally long columns.
RawData rawData(const RawColumn& times, const RawColumn& raw);

}  // namespace sensorlib
