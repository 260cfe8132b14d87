/*
 * Supplies the baseline work that benchmark cases are compared with: parsing a document, running
 * another program, and making plain HTTPS posts. File reading and program runs throw on failure,
 * whereas a failed request only lowers the returned count, so the caller has to compare that count
 * with the number of forms. For requests, a handle is set up anew for each form, performed, and
 * its answer collected in a string.
 */
#include "floors.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

#include "orvakit/util/replace_file.h"

namespace bench {

std::string readDocument(const std::filesystem::path& file) {
  std::optional<std::string> text = orvakit::readWholeFile(file);
  if (!text) throw std::runtime_error("cannot read " + file.string());
  return std::move(*text);
}

std::size_t readAndParse(const std::filesystem::path& file) {
  const std::string text = readDocument(file);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed) throw std::runtime_error(file.string() + ": " + parsed.description());
  return text.size();
}

// The list must hold at least the program name, since argv[0] and the error messages use it.
std::size_t runProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ))
    throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(error));
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so earlier programs do not raise the peak. A signal
  // may interrupt the wait, which is then repeated.
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + arguments.front() + ": " + std::strerror(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : "") + " failed (status " +
                             std::to_string(status) + ")");
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // given in kB
}

namespace {

// libcurl may deliver a body in several pieces, so each is appended; returning any other count
// would abort the transfer.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

}  // namespace

namespace {

void post(CURL* curl, const std::string& url, const std::string& form, const std::filesystem::path& caFile,
          std::string& body) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl keeps only the pointer to the form, which must therefore outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // Clears any built-in certificate directory, which could otherwise add authorities beside
  // caFile.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

CurlHandle newHandle() {
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  return curl;
}

}  // namespace

int bareHttpsRequests(const std::string& url, const std::vector<std::string>& forms, const std::filesystem::path& caFile,
                      Connections connections) {
  int answered = 0;
  CurlHandle kept = newHandle();
  for (const std::string& form : forms) {
    // Destroyed at the end of each round, closing its connection, so the next form needs a new
    // handshake.
    CurlHandle fresh(nullptr, curl_easy_cleanup);
    if (connections == Connections::FreshEach) fresh = newHandle();
    CURL* curl = fresh ? fresh.get() : kept.get();
    std::string body;
    post(curl, url, form, caFile, body);
    long status = 0;
    // With three forms and one answered 500, the result is 2.
    if (curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status == 200)
      ++answered;
  }
  return answered;
}

}  // namespace bench
