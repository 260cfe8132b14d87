#pragma once
// Cooks a few raw values through a model's full cooking run and gathers the rows by type.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "sensorlib/sensors.h"

namespace sensorlib::test {

struct Cooked {
  std::map<TypeId, std::vector<double>> values;
  std::map<TypeId, std::vector<int>> valid;
  std::map<TypeId, std::vector<std::int64_t>> chopped;
  std::size_t rows = 0;
};

// Times 1..n, port 1.
inline Cooked cookRaw(Sensor& sensor, const std::vector<std::int64_t>& raw, const AllCoefs& coefs = {}) {
  RawData data(static_cast<Eigen::Index>(raw.size()), 2);
  for (std::size_t i = 0; i < raw.size(); ++i) data.row(static_cast<Eigen::Index>(i)) << static_cast<std::int64_t>(i + 1), raw[i];
  Cooked out;
  for (const CookedRow& row : sensor.cook(1, data, coefs)) {
    out.values[row.type].push_back(row.data);
    out.valid[row.type].push_back(row.valid);
    out.chopped[row.type].push_back(row.chopped);
    ++out.rows;
  }
  return out;
}

// Every value within `tolerance` of its expectation (infinities must match exactly).
inline void expectValues(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                         const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::isinf(expected[i])) {
      EXPECT_EQ(actual[i], expected[i]) << what << " [" << i << "]";
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
    }
  }
}

inline CoefMap flow(double quantity, const std::string& type) { return {{"flow_quantity", quantity}, {"flow_type", type}}; }

}  // namespace sensorlib::test
