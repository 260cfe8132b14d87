#pragma once
// The catalogue: one shared instance of every sensor model, found by number or name, the number
// formats for showing cooked values, the lists that sensor-selection controls show, and the
// derived data products. Built once on first use. Lookups of an unknown sensor never fail: they
// answer unknownSensor(), which delivers nothing.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvakit/util/value.h"
#include "sensorlib/derived.h"
#include "sensorlib/sensor.h"

namespace sensorlib {

// A port without a sensor (number 255).
class Sensor_NoneSelected : public Sensor {
 public:
  Sensor_NoneSelected();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Stands for every number the catalogue does not know; never part of the catalogue.
class Sensor_Unknown : public Sensor {
 public:
  Sensor_Unknown();
  std::unique_ptr<Sensor> clone() const override { return cloneOf(*this); }
};

// Every model with a sensor number, by number ascending (30 models). The instances are shared by
// every thread and read-only: a cooking run keeps its intermediate results, so it cooks on a
// clone() of its own.
const std::vector<const Sensor*>& sensors();
const Sensor& unknownSensor();
const std::map<int, const Sensor*>& sensorByNum();

const std::vector<std::string>& sensorNames();          // models not hidden, catalogue order
const std::vector<std::string>& sensorNamesHidden();    // hidden models, catalogue order
const std::vector<std::string>& sensorChoicesHidden();
const std::vector<std::string>& sensorChoices();        // "None Selected" first, then the rest
// The categorised choice list: headings, and sensor names indented by four blanks.
const std::vector<std::string>& sensorChoicesDeluxe();
const std::vector<std::string>& sensorCategories();
const std::vector<std::string>& sensorChoicesLG2AllPorts();
const std::vector<std::string>& sensorChoicesLG2CommPort();

// The model of a sensor number, or unknownSensor(). A number given as text is not in the catalogue.
const Sensor& getSensor(int sensorNum);
const Sensor& getSensor(const orvakit::Value& sensorNum);
// The first model of that exact name; otherwise unknownSensor(), with a warning line.
const Sensor& getSensorByName(std::string_view sensorName);

// A printf-style format for cooked values of a type from a model: "%.<decimals>f" from the
// type's precision pattern (or the model's override), "%d" for a whole number. A sensor number
// of 0 or none applies no override. Answers are kept in formatCache().
std::string pyFormat(TypeId outputID, std::optional<int> sensorIDNum = std::nullopt);
using FormatKey = std::pair<TypeId, std::optional<int>>;
std::map<FormatKey, std::string> formatCache();
// A value printed with a pyFormat format; "%d" truncates toward zero.
std::string formatCooked(std::string_view format, double value);

// The derived data products by measurement ascending, and their names.
const std::vector<const DDP*>& ddps();
const std::vector<std::string>& ddpNames();
// LookupError "Unknown ddp: %d!" / "Unknown ddp: <name>!" for a product that is not registered.
const DDP& getDerivedDataProduct(int ddpNum);
const DDP& getDerivedDataProductByName(std::string_view name);

}  // namespace sensorlib
