#pragma once
// The floors each case is measured against in the same run: the least any reader of a document
// must do, and the least a download cycle must do on the network.
#include <cstddef>
#include <filesystem>
#include <string>

namespace bench {

// The bytes of a file; fails with std::runtime_error when it cannot be read.
std::string readDocument(const std::filesystem::path& file);

// Reads the file and parses it with pugixml; the number of bytes read. Fails with
// std::runtime_error when the file cannot be read or does not parse.
std::size_t readAndParse(const std::filesystem::path& file);

// `count` HTTPS POSTs of `form` to `url`, each on a fresh libcurl handle (a new connection and
// handshake, as the program makes them) trusting `caFile` alone. The number answered with 200.
int bareHttpsRequests(const std::string& url, const std::string& form, const std::filesystem::path& caFile, int count);

}  // namespace bench
