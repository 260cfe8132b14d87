#pragma once
// The program's one road to the data service: HTML forms posted over verified HTTPS.
// Also the process-wide User-Agent, the operating-system fingerprint and the reachability probe.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvakit/net/http.h"
#include "orvakit/util/event_pump.h"  // the pump runs between pieces of an answer

namespace orvakit {

using FormFields = std::map<std::string, std::string>;

// The service result triple: status 500 means no response was obtained; body and headers are
// empty on every failure.
struct ServiceResult {
  std::string body;
  int status = 500;
  net::Headers headers;
  // Why no response was obtained (status 500), or why its body broke off.
  net::Failure failure{};
};

// Form fields whose values never reach a log or a diagnostic.
inline const std::vector<std::string> kSecretFields = {"userpass", "devicepass"};

void SetUserAgent(const std::string& text = "");
std::string userAgent();
// "<program> <version> <fingerprint>" ("LG4CDownloader 1.4.617 Linux ..."): a program's User-Agent.
std::string programUserAgent(const std::string& program, const std::string& version);
std::string OSFingerPrint();

// The process-wide time-out of connections opened without an explicit one (1 s at start-up).
void setDefaultConnectionTimeout(double seconds);
double defaultConnectionTimeout();

// The authorities trusted for service requests: a PEM file, or empty for the built-in bundle.
void setCaBundleFile(const std::filesystem::path& file);

struct ScriptOptions {
  net::HttpMethod submissionType = net::HttpMethod::Post;
  // Every request is verified HTTPS and never repeated in clear; kept for callers that ask.
  bool requireSSL = false;
  bool debug = false;  // print the request and response diagnostics
  std::optional<double> timeout{};  // seconds; absent or 0: 60
};

// Posts `args` as a form to `server` + `name` over verified HTTPS.
ServiceResult callScriptSSL(const std::string& server, const std::string& name, const FormFields& args,
                            const ScriptOptions& options = {});

// Requests "http://" + host; true for a 2xx answer after redirections.
bool probeHost(const std::string& host, double timeoutSeconds);
// Tries the hosts in order; true at the first that answers.
bool CheckInternetConnection(const std::vector<std::string>& hosts);

}  // namespace orvakit
