// libFuzzer target: the document reader and loader into an in-memory device database, then the
// cooking a download does. Built with clang's fuzzer instrumentation apart from the main build
// (tests/devicedb/CMakeLists.txt).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include <pugixml.hpp>

#include "devicedb/lgx_holder.h"
#include "download_preferences.h"
#include "orvakit/lgx/lgx_format.h"

namespace {

// The reader GenerateLGXHolder would choose, without a file: the 1.0 holder for a 1.0 document,
// the in-memory 2.0 holder for anything else.
std::unique_ptr<lg4c::LGXHolder> readDocument(std::string_view text) {
  auto document = std::make_unique<pugi::xml_document>();
  if (document->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype)) {
    const pugi::xml_node root = document->first_child().next_sibling();
    if (std::string_view(root.attribute("format").value()) == orvakit::lgx::kFormat10)
      return std::make_unique<lg4c::LGX10Holder>("fuzz.lgx", std::move(document), nullptr);
  }
  return lg4c::GenerateLGXHolderFromString(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The loader traces every row and the ingest reports failed inserts with a stack trace; keep
  // the fuzzer's own output (C stdio on stderr) readable.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto holder = readDocument(text);
    lg4c::CookAndProcessDB db(":memory:");
    holder->load(db);
    db.genCookedPortCache(lg4c::test::downloadPreferences());
  } catch (const orvakit::TracedError&) {
    // LGXError or DatabaseError: a document the reader or loader reports as unusable.
  }
  return 0;
}
