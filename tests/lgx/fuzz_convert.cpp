// libFuzzer target: the 2.0 -> 1.0 conversion and the record reader on arbitrary text.
// Built with clang's fuzzer instrumentation apart from the main build (tests/lgx/CMakeLists.txt).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "orvakit/lgx/lgx_convert.h"
#include "orvakit/lgx/lgx_format.h"
#include "orvakit/util/console.h"

// The conversion's failure type and diagnostic console without the logging layer: the stack
// trace is not needed here, and every rejected input prints "XML Error", which would bury the
// fuzzer's own output.
orvakit::TracedError::TracedError(const std::string& message) : std::runtime_error(message) {}
void orvakit::consoleLine(std::string_view) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto converted = orvakit::lgx::lgx20tolgx10(text, "FUZZ");
    if (converted && !converted->starts_with(orvakit::lgx::kDocTypeDeclaration)) std::abort();
  } catch (const orvakit::lgx::LgxConversionError&) {
    // A document without an attribute the conversion removes: a reported failure.
  }
  for (const auto& layout : orvakit::lgx::kDataLayouts) orvakit::lgx::parseDataText(layout.datatype, text);
  return 0;
}
