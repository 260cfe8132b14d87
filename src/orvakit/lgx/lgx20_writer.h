#pragma once
// Writes format 2.0 data documents in the data service's own layout: the document type
// declaration on the first line, then one element per line, indented by tabs, the records of
// the Data text one per line. The stand-in service and the benchmarks answer with it, so that
// the conversion to 1.0 sees exactly what real loggers send.
#include <optional>
#include <string>
#include <vector>

#include "orvakit/lgx/lgx_format.h"

namespace orvakit::lgx {

struct Lgx20Document {
  struct Device {
    std::string name;
    std::string type = "LG4C";
    std::string id;
    std::string sn;
    std::string version;
    std::string oldName;
    long long tn = 0;
    long long ver = 0;
  };
  struct Port {
    int number = 1;
    int value = 255;  // sensor number; 255 is "None Selected"
    std::string sensor = "None Selected";
    double depth = 0;
  };
  struct Radio {
    std::string rmode = "Radio Off";
    long long rch = 0;
    long long rsch = 0;
    std::string rver;
  };
  struct Location {
    double lat = 0;
    double lon = 0;
    long long tz = 0;
    std::string locname;
  };
  struct Configuration {
    OrvaSeconds time = 0;
    long long trait = valid | hasGSMRadio;
    long long wake = 0;
    long long padc = 0;
    std::vector<Port> ports;
    std::optional<Radio> radio;  // MSradio, only on loggers with a radio
    long long reportMode = 0;    // CellRadio
    Location location;
  };
  struct Gprs {
    long long eInit = 0, eNW = 0, eIP = 0, eXfer = 0, eReboot = 0;
  };
  struct Status {
    OrvaSeconds timestamp = 0;
    long long batt = 0;
    long long fwOK = 1;
    long long eClock = 0, eReset = 0, eSensor = 0, eMemory = 0;
    Gprs gprs;
  };
  struct Data {
    std::string datatype{kDefaultDatatype};
    std::optional<long long> scans;  // the number of lines when not given
    long long start = 0;
    long long stop = 0;
    long long rid = 0;               // record id of the last record
    std::vector<std::string> lines;  // the records, each already in the layout of `datatype`
  };
  struct Session {
    OrvaSeconds timestamp = 0;
    long long rssi = 0;
    long long attempts = 1;
  };

  Device device;
  Configuration configuration;
  Status status;
  std::optional<Data> data;  // absent when the service has no records to send
  std::vector<Session> sessions;
};

// Data whose lines are the records written in the layout of `datatype` (formatDataLine).
Lgx20Document::Data makeLgx20Data(std::string_view datatype, const std::vector<RawRecord>& records, long long rid);

// The document text. Values are escaped, so any text may stand in names and sensors.
std::string writeLgx20(const Lgx20Document& document);

}  // namespace orvakit::lgx
