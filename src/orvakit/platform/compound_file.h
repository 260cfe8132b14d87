#pragma once
// The compound file container (the structured storage of Excel 97-2003 workbooks) with a single
// stream: libgsf writes it on Linux, the system's own structured storage on Windows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace orvakit::platform {

class CompoundStreamWriter {
 public:
  // Starts a container holding one stream named `streamName` in `file`, an empty file open for
  // binary writing that stays open and owned by the caller. Fails with PlatformError.
  CompoundStreamWriter(std::FILE* file, const std::string& streamName);
  ~CompoundStreamWriter();
  CompoundStreamWriter(const CompoundStreamWriter&) = delete;
  CompoundStreamWriter& operator=(const CompoundStreamWriter&) = delete;

  // Appends to the stream; PlatformError when the file refuses the bytes.
  void write(const uint8_t* bytes, size_t size);
  // Ends the stream and writes the container's directory and allocation tables; the file is
  // complete only after this. PlatformError when any of it cannot be written.
  void finish();

 private:
  struct Container;
  std::unique_ptr<Container> container_;
};

}  // namespace orvakit::platform
