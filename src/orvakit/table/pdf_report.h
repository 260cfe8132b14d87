#pragma once
// A landscape US Letter report of a table: a heading block, the table with its header row
// repeated on every page, and "Page X of Y" on every page.
#include <filesystem>
#include <string>
#include <vector>

#include "orvakit/table/table_error.h"

namespace orvakit {

struct ReportMetadata {
  std::string dateStr;        // creation time
  std::string author;
  std::string username;
  std::string templateName;
  std::string datetimeRange;  // of the data
  std::vector<std::string> constraints;  // one line each
};

// rows[0] is the header row. Fails with TableError when the file cannot be written.
void create_pdf(const std::filesystem::path& fileName, const std::vector<std::vector<std::string>>& rows,
                const ReportMetadata& metadata);

}  // namespace orvakit
