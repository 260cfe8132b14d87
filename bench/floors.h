#pragma once
// The floors each case is measured against in the same run: the least any reader of a document
// must do, and the least a download cycle must do on the network.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The bytes of a file; fails with std::runtime_error when it cannot be read.
std::string readDocument(const std::filesystem::path& file);

// Reads the file and parses it with pugixml; the number of bytes read. Fails with
// std::runtime_error when the file cannot be read or does not parse.
std::size_t readAndParse(const std::filesystem::path& file);

// Runs a program with its arguments (found on the PATH when not a path) and waits for it;
// the peak resident memory of the program in bytes. Fails with std::runtime_error when it
// cannot be started or does not exit with status 0.
std::size_t runProgram(const std::vector<std::string>& arguments);

enum class Connections {
  FreshEach,  // a new handle, connection and TLS handshake for every request
  KeptOpen,   // one handle for all: libcurl keeps the connection open between requests
};

// One HTTPS POST to `url` for each form, trusting `caFile` alone. The number answered with 200.
int bareHttpsRequests(const std::string& url, const std::vector<std::string>& forms, const std::filesystem::path& caFile,
                      Connections connections);

}  // namespace bench
