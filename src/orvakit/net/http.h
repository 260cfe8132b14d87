#pragma once
// One HTTP(S) exchange over libcurl, with verification always on. The service client, the
// reachability probe and the version lookup are built on it.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvakit/platform/error.h"

namespace orvakit::net {

// The failures of the network layer that are not answers (a version line of another form ...).
class NetError : public TracedError {
 public:
  using TracedError::TracedError;
};

using Headers = std::map<std::string, std::string>;  // lower-case name -> value

enum class HttpMethod { Get, Post };
std::string_view methodName(HttpMethod method);  // "GET", "POST"

// Why an exchange brought no whole answer.
// CutOff: the answer began (a status line arrived) and then broke off before its end.
enum class FailureKind { None, Timeout, Certificate, NameResolution, Refused, InsecureRedirect, Connection, CutOff };
// The kind's name in log lines ("TimeoutError", "CertificateError", ...).
std::string_view failureKindName(FailureKind kind);

struct Failure {
  FailureKind kind = FailureKind::None;
  std::string message;  // the library's words
  explicit operator bool() const { return kind != FailureKind::None; }
  // In a user's words, naming the host: "the certificate of 127.0.0.1 is not trusted".
  std::string describe(std::string_view host) const;
};

// One part of a multipart/form-data post. Each part announces its own type and length.
struct FormPart {
  std::string name;
  std::string contentType;
  std::string data;            // the content, unless `file` is given
  std::filesystem::path file;  // a file streamed from disk while posting; its path is the part's file name
};

struct HttpRequest {
  std::string url;
  HttpMethod method = HttpMethod::Get;
  std::string body;            // POST body
  std::string contentType;     // POST media type
  std::vector<FormPart> parts;  // not empty: a multipart/form-data POST of these instead of the body
  std::string userAgent;
  double timeoutSeconds = 60;  // bounds the connection and every wait for data
  bool httpsOnly = false;      // refuse plain http, also on redirects
  // PEM bytes of the authorities to trust; only these are trusted. Empty: the system's store
  // (for requests that carry nothing secret, such as the reachability probe).
  std::string caBundle;
  // Called between pieces of the response body (keeps a window painted).
  std::function<void()> onProgress;
};

struct HttpResponse {
  bool responded = false;  // a status line arrived
  int status = 0;          // 0 when no status could be read
  Headers headers;         // of the final response (after redirections)
  std::string body;
  bool bodyComplete = false;
  std::string finalUrl;
  Failure failure;  // when the exchange failed
};

HttpResponse perform(const HttpRequest& request);

// application/x-www-form-urlencoded: letters, digits and "_.-~" stay, a blank becomes "+",
// everything else is %XX.
std::string formEncode(const std::string& text);

}  // namespace orvakit::net
