#include "orvakit/net/service_client.h"

#include <fmt/format.h>

#include <iostream>
#include <mutex>

#include "lg4c/version.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/registry.h"
#include "orvakit/util/assets.h"
#include "orvakit/util/log.h"
#include "orvakit/util/replace_file.h"

namespace orvakit {
namespace {

struct Settings {
  std::mutex mutex;
  std::string userAgent = "OrvaKit " + OSFingerPrint();
  double defaultTimeout = 60;
  std::filesystem::path caBundleFile;
  std::function<void()> pump;
};

Settings& settings() {
  static Settings state;
  return state;
}

constexpr double kRequestTimeoutSeconds = 60;
constexpr const char* kHidden = "******";

bool isSecret(const std::string& field) {
  return std::find(kSecretFields.begin(), kSecretFields.end(), field) != kSecretFields.end();
}

std::string encodeForm(const FormFields& args, bool hideSecrets) {
  std::string encoded;
  for (const auto& [field, value] : args) {
    if (!encoded.empty()) encoded += '&';
    encoded += net::formEncode(field) + '=' + (hideSecrets && isSecret(field) ? kHidden : net::formEncode(value));
  }
  return encoded;
}

std::map<std::string, std::string> withoutSecrets(const FormFields& args) {
  std::map<std::string, std::string> shown(args.begin(), args.end());
  for (auto& [field, value] : shown)
    if (isSecret(field)) value = kHidden;
  return shown;
}

std::string caBundle() {
  std::filesystem::path file;
  {
    std::lock_guard lock(settings().mutex);
    file = settings().caBundleFile;
  }
  if (file.empty()) return std::string(assets::bytes("gd_bundle.crt"));
  std::optional<std::string> content = readWholeFile(file);
  if (!content || content->empty()) throw TracedError("cannot read the certificate bundle " + file.string());
  return std::move(*content);
}

void printBanner(const char* title) {
  std::cout << "############################\n" << title << "\n############################\n";
}

void printRequest(const std::string& method, const std::string& data, const std::string& url) {
  printBanner("######### REQUEST ##########");
  std::cout << "Request Details:\nMethod:\n" << method << "\nData:\n" << data << "\nURL:\n" << url
            << "\n############################\n\n\n";
  std::cout.flush();
}

void printResponse(const net::HttpResponse& response) {
  printBanner("########### PAGE ###########");
  std::cout << "Page Info:\n";
  if (response.responded) {
    for (const auto& [name, value] : response.headers) std::cout << name << ": " << value << "\n";
  } else {
    std::cout << "Error\n";
  }
  std::cout << "HTTP Code:\n" << (response.responded ? std::to_string(response.status) : "Error") << "\nURL:\n"
            << (response.finalUrl.empty() ? "Error" : response.finalUrl) << "\n############################\n\n\n";
  std::cout.flush();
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

std::string downloaderUserAgent() {
  return std::string(lg4c::kShortName) + " " + lg4c::kProgramVersion + " " + OSFingerPrint();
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

void setEventPump(std::function<void()> pump) {
  std::lock_guard lock(settings().mutex);
  settings().pump = std::move(pump);
}

ServiceResult callScriptSSL(const std::string& server, const std::string& name, const FormFields& args,
                            const std::string& submissionType, bool /*requireSSL: every request is verified HTTPS*/,
                            bool debug, std::optional<double> timeout) {
  net::HttpRequest request;
  request.url = server + name;
  request.method = submissionType == "GET" ? "GET" : "POST";
  if (request.method == "POST") {
    request.body = encodeForm(args, false);
    request.contentType = "application/x-www-form-urlencoded";
  } else if (!args.empty()) {
    request.url += "?" + encodeForm(args, false);
  }
  request.userAgent = userAgent();
  log0({"Adding User-Agent Header", request.userAgent});
  request.timeoutSeconds = timeout && *timeout != 0 ? *timeout : kRequestTimeoutSeconds;
  request.httpsOnly = true;
  request.caBundle = caBundle();
  {
    std::lock_guard lock(settings().mutex);
    request.onProgress = settings().pump;
  }
  const std::string shownUrl = request.method == "GET" ? server + name : request.url;
  if (debug) printRequest(request.method, encodeForm(args, true), shownUrl);

  const net::HttpResponse response = net::perform(request);
  if (!response.responded) {
    log0({"ERROR", shownUrl, withoutSecrets(args), response.errorKind, response.errorMessage});
    return {};
  }
  if (response.status != 0 && (response.status < 200 || response.status > 299)) {
    log0({"ATTEMPTED CONNECTION", shownUrl, "Result=" + std::to_string(response.status)});
    return {"", response.status, {}};
  }
  log0({"SSL Verification Success", shownUrl, "Connection Successful"});
  if (debug) printResponse(response);
  if (!response.bodyComplete)
    log0({"ERROR", shownUrl, "the answer broke off", response.errorKind, response.errorMessage});
  return {response.body, response.status, response.headers};
}

bool probeHost(const std::string& host, double timeoutSeconds) {
  net::HttpRequest request;
  request.url = "http://" + host;
  request.userAgent = userAgent();
  request.timeoutSeconds = timeoutSeconds;
  const net::HttpResponse response = net::perform(request);
  return response.bodyComplete && response.status >= 200 && response.status <= 299;
}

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
