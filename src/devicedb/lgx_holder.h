#pragma once
// Readers of saved data documents and their loaders into a device database. A reader turns a
// document into a holder: named settings maps, port maps and the sanitised data lines; a
// loader writes a holder into a database and hands the lines to the raw-data ingest.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "devicedb/cook_and_process.h"
#include "devicedb/row.h"
#include "orvakit/util/log.h"

namespace lg4c {

// A document that cannot be read or loaded.
class LGXError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The integer of the text, or `fallback` when it does not convert; a fallback that is not a
// whole number fails with LGXError "Default value must be an integer".
long long intOrDefault(std::string_view text, const orvakit::Value& fallback = 0LL);

// The parsed document of an existing file (the document type declaration kept), or nothing
// with a diagnostic line. LGXError with the parser's description for a file that is not XML.
std::unique_ptr<pugi::xml_document> openLGXFile(const std::filesystem::path& path);

class LGXHolder {
 public:
  virtual ~LGXHolder() = default;
  LGXHolder(const LGXHolder&) = delete;
  LGXHolder& operator=(const LGXHolder&) = delete;

  const std::optional<std::string>& file() const { return file_; }
  std::string text() const;  // "LGXHolder(<path>)" or "LGXHolder(From String)"

  // Writes the holder into the database; commits at the end when asked.
  virtual void load(CookAndProcessDB& db, bool doCommit = true) = 0;

  std::string getDataFormat() const;  // the data entry's datatype, "SI 3.0" without one
  bool hasData() const { return parsed_ && !parsed_->empty(); }
  // The sanitised data lines; nothing when the document has no Data element.
  const DataLines* dataLines() const { return parsed_ ? &*parsed_ : nullptr; }
  // Sensor numbers of ports 1 to 5; 255 for a port without a port map.
  std::array<int, kPortCount> getSensorIDList() const;

  // Checks a line against a layout (field count, semicolons); false when it is dropped.
  static bool checkValid(DataLine& line, std::string_view format);
  // Pads a line to at least ten fields.
  static DataLine formatData(DataLine line);
  void sanitiseData();

  pugi::xml_node deviceNode() const { return deviceNode_; }
  const std::vector<pugi::xml_node>& allNodes() const { return allNodes_; }

  std::map<std::string, Row> settings;
  std::vector<Row> ports;
  // Sessions of a 2.0 document by session time.
  std::map<long long, Row> sessions;
  bool processed = false;

 protected:
  explicit LGXHolder(std::optional<std::string> file) : file_(std::move(file)) {}
  // The steps every reader shares, from the parsed document on; loads into db when given.
  void build(std::unique_ptr<pugi::xml_document> document, CookAndProcessDB* db);
  virtual void getDeviceInfo() = 0;
  // Reads one element other than Device into settings or ports.
  virtual void processElement(const pugi::xml_node& node) = 0;
  // The device entry from the Device element, with the serial number the reader chose.
  void readDevice(const std::string& sn);
  // Configuration, Data, Measurement and MSradio, which both formats hold alike; false for
  // any other element.
  bool readSharedElement(const pugi::xml_node& node);
  void readData(const pugi::xml_node& node);
  // Port rows, the trait decoding and the LG4C type: the first step of both loaders.
  void loadCommon(CookAndProcessDB& db);
  // Writes the data, location and trait rows that both loaders write alike.
  void loadShared(CookAndProcessDB& db, const std::string& entry);
  // Every settings entry into its table, as entryRow makes its row.
  void writeEntries(CookAndProcessDB& db);
  virtual Row entryRow(const std::string& entry, Row row) const = 0;
  void ingest(CookAndProcessDB& db);
  // Written when the document has no Data element.
  virtual void reportNoData() const;

  std::optional<std::string> file_;
  std::unique_ptr<pugi::xml_document> document_;
  pugi::xml_node deviceNode_;
  std::vector<pugi::xml_node> allNodes_;
  std::optional<DataLines> parsed_;
};

// Format 1.0, as the download cycle saves it for the companion program.
class LGX10Holder : public LGXHolder {
 public:
  explicit LGX10Holder(const std::filesystem::path& path, CookAndProcessDB* db = nullptr);
  // From a document already parsed from `path`.
  LGX10Holder(const std::filesystem::path& path, std::unique_ptr<pugi::xml_document> document, CookAndProcessDB* db);
  void load(CookAndProcessDB& db, bool doCommit = true) override;

 protected:
  void getDeviceInfo() override;
  void processElement(const pugi::xml_node& node) override;
  Row entryRow(const std::string& entry, Row row) const override;
  void reportNoData() const override;
};

// Format 2.0, as the data service sends it.
class LGX20Holder : public LGXHolder {
 public:
  explicit LGX20Holder(const std::filesystem::path& path, CookAndProcessDB* db = nullptr);
  LGX20Holder(const std::filesystem::path& path, std::unique_ptr<pugi::xml_document> document, CookAndProcessDB* db);
  void load(CookAndProcessDB& db, bool doCommit = true) override;

 protected:
  explicit LGX20Holder(std::optional<std::string> file) : LGXHolder(std::move(file)) {}
  void getDeviceInfo() override;
  void processElement(const pugi::xml_node& node) override;
  Row entryRow(const std::string& entry, Row row) const override;
};

// A 2.0 document held in memory; it never loads at construction.
class LGX20HolderFromString : public LGX20Holder {
 public:
  explicit LGX20HolderFromString(std::string_view text);
};

// The reader for a document file by its format ("1.0" or "2.0"); nothing for a path that does
// not exist or another format. With a database the holder loads into it at once.
std::unique_ptr<LGXHolder> GenerateLGXHolder(const std::filesystem::path& path, CookAndProcessDB* db = nullptr);
std::unique_ptr<LGXHolder> GenerateLGXHolderFromString(std::string_view text);

}  // namespace lg4c
