/*
 * Sends form requests to the data service over HTTPS, turns each exchange into a ServiceResult,
 * and separately asks hosts over plain http whether they answer. callScriptSSL copies the
 * process-wide settings into an HttpRequest, hands it to net::perform and sorts the outcome into
 * no answer, a status outside 2xx, or a body. The settings sit behind one mutex, held just for a
 * copy or an assignment and not during an exchange, so a setter affects requests built afterwards
 * and not one under way.
 */
#include "orvakit/net/service_client.h"

#include <fmt/format.h>

#include <mutex>

#include "orvakit/platform/folders.h"
#include "orvakit/platform/registry.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/debug_console.h"
#include "orvakit/util/log.h"
#include "orvakit/util/replace_file.h"

namespace orvakit {
namespace {

struct Settings {
  std::mutex mutex;
  std::string userAgent = "OrvaKit " + OSFingerPrint();
  double defaultTimeout = 60;
  std::filesystem::path caBundleFile;
};

// Built on first use, so the fingerprint in the default User-Agent is computed then; the language
// makes that first construction thread-safe. Callers lock `mutex` before touching a field.
Settings& settings() {
  static Settings state;
  return state;
}

constexpr double kRequestTimeoutSeconds = 60;
constexpr const char* kHidden = "******";

bool isSecret(const std::string& field) {
  return std::find(kSecretFields.begin(), kSecretFields.end(), field) != kSecretFields.end();
}

// Joins the fields in the map's key order: {"a": "x y", "userpass": "p"} gives "a=x+y&userpass=p",
// or "a=x+y&userpass=******" with hideSecrets. The masked form is for display and must not be
// sent.
std::string encodeForm(const FormFields& args, bool hideSecrets) {
  std::string encoded;
  for (const auto& [field, value] : args) {
    if (!encoded.empty()) encoded += '&';
    encoded += net::formEncode(field) + '=' + (hideSecrets && isSecret(field) ? kHidden : net::formEncode(value));
  }
  return encoded;
}

// Masks a copy for the log, so the fields being sent keep their values.
std::map<std::string, std::string> withoutSecrets(const FormFields& args) {
  std::map<std::string, std::string> shown(args.begin(), args.end());
  for (auto& [field, value] : shown)
    if (isSecret(field)) value = kHidden;
  return shown;
}

std::string caBundle() {
  std::filesystem::path file;
  {
    // The lock covers just the copy of the path; the file is read after it is released.
    std::lock_guard lock(settings().mutex);
    file = settings().caBundleFile;
  }
  if (file.empty()) return std::string(assets::bytes("gd_bundle.crt"));
  std::optional<std::string> content = readWholeFile(file);
  // An empty bundle must not get through: HttpRequest takes an empty caBundle to mean the system's
  // store, which would widen the trusted authorities.
  if (!content || content->empty()) throw TracedError("cannot read the certificate bundle " + file.string());
  return std::move(*content);
}

std::string banner(const char* title) {
  return fmt::format("############################\n{}\n############################\n", title);
}

// The diagnostics of a request asked for them: only in a debug log ([log] level).
void printRequest(std::string_view method, const std::string& data, const std::string& url) {
  consoleDebugLine(banner("######### REQUEST ##########") +
              fmt::format("Request Details:\nMethod:\n{}\nData:\n{}\nURL:\n{}\n############################\n\n",
                          method, data, url));
}

// Prints the headers, status and final URL but not the body.
void printResponse(const net::HttpResponse& response) {
  std::string headers;
  for (const auto& [name, value] : response.headers) headers += fmt::format("{}: {}\n", name, value);
  consoleDebugLine(banner("########### PAGE ###########") +
              fmt::format("Page Info:\n{}HTTP Code:\n{}\nURL:\n{}\n############################\n\n",
                          response.responded ? headers : std::string("Error\n"),
                          response.responded ? std::to_string(response.status) : std::string("Error"),
                          response.finalUrl.empty() ? std::string("Error") : response.finalUrl));
}

}  // namespace

void SetUserAgent(const std::string& text) {
  log0({"UserAgent", text});
  std::lock_guard lock(settings().mutex);
  settings().userAgent = text;
}

std::string userAgent() {
  std::lock_guard lock(settings().mutex);
  return settings().userAgent;
}

std::string programUserAgent(const std::string& program, const std::string& version) {
  return program + " " + version + " " + OSFingerPrint();
}

std::string OSFingerPrint() {
  std::string description = platform::operatingSystemDescription();
  return description.empty() ? platform::platformDescription() : description;
}

void setDefaultConnectionTimeout(double seconds) {
  std::lock_guard lock(settings().mutex);
  settings().defaultTimeout = seconds;
}

double defaultConnectionTimeout() {
  std::lock_guard lock(settings().mutex);
  return settings().defaultTimeout;
}

void setCaBundleFile(const std::filesystem::path& file) {
  std::lock_guard lock(settings().mutex);
  settings().caBundleFile = file;
}

// A bundle that cannot be read throws TracedError before anything is sent; a failure reported by
// net::perform comes back in the result instead.
ServiceResult callScriptSSL(const std::string& server, const std::string& name, const FormFields& args,
                            const ScriptOptions& options) {
  net::HttpRequest request;
  request.url = server + name;
  request.method = options.submissionType;
  // POST carries the fields in the body, GET in the query; a GET without fields gets no "?".
  if (request.method == net::HttpMethod::Post) {
    request.body = encodeForm(args, false);
    request.contentType = "application/x-www-form-urlencoded";
  } else if (!args.empty()) {
    request.url += "?" + encodeForm(args, false);
  }
  request.userAgent = userAgent();
  log0({"Adding User-Agent Header", request.userAgent});
  // Absent and 0 both become 60, while 2.5 stays 2.5; the process-wide default time-out is not
  // consulted here.
  request.timeoutSeconds = options.timeout && *options.timeout != 0 ? *options.timeout : kRequestTimeoutSeconds;
  request.httpsOnly = true;
  request.caBundle = caBundle();
  request.onProgress = eventPumpForThisThread();
  // A GET address holds the field values in its query, so the log lines here show it without one;
  // a POST address has none to drop.
  const std::string shownUrl = request.method == net::HttpMethod::Get ? server + name : request.url;
  if (options.debug) printRequest(net::methodName(request.method), encodeForm(args, true), shownUrl);

  const net::HttpResponse response = net::perform(request);
  if (!response.responded) {
    log0({"ERROR", shownUrl, withoutSecrets(args), net::failureKindName(response.failure.kind), response.failure.message});
    return {"", 500, {}, response.failure};
  }
  // Status 0 means a status line arrived without a readable number, and it passes on as an answer.
  // 204 passes too; 404 or a redirect not followed returns here with an empty body.
  if (response.status != 0 && (response.status < 200 || response.status > 299)) {
    log0({"ATTEMPTED CONNECTION", shownUrl, "Result=" + std::to_string(response.status)});
    return {"", response.status, {}, response.failure};  // a redirect not followed says why
  }
  log0({"SSL Verification Success", shownUrl, "Connection Successful"});
  if (options.debug) printResponse(response);
  if (!response.bodyComplete)
    log0({"ERROR", shownUrl, "the answer broke off", net::failureKindName(response.failure.kind), response.failure.message});
  // A body that broke off is still returned with its status, so a caller needing the whole of it
  // must look at `failure`.
  return {response.body, response.status, response.headers, response.failure};
}

bool probeHost(const std::string& host, double timeoutSeconds) {
  net::HttpRequest request;
  request.url = "http://" + host;
  request.userAgent = userAgent();
  request.timeoutSeconds = timeoutSeconds;
  const net::HttpResponse response = net::perform(request);
  // A 2xx status alone is not enough: the body must also have arrived whole.
  return response.bodyComplete && response.status >= 200 && response.status <= 299;
}

// Each host gets a time-out of 1 second for connecting and for every wait, so a long list of
// silent hosts adds up. An empty list gives false.
bool CheckInternetConnection(const std::vector<std::string>& hosts) {
  for (const auto& host : hosts) {
    const std::string url = "http://" + host;
    if (probeHost(host, 1.0)) {
      log0(fmt::format("Can connect to Internet - {}", url));
      return true;
    }
    log0(fmt::format("Failed connection to {}", url));
  }
  log0("Unable to connect to the Internet");
  return false;
}

}  // namespace orvakit
