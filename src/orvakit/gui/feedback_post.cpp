#include "orvakit/gui/feedback_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "orvakit/net/service_client.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/log.h"

namespace orvakit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTextType = "text/plain; charset=utf-8";

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool nameTaken(const FeedbackForm& form, const std::string& name) {
  auto same = [&](const auto& part) { return part.first == name; };
  return std::any_of(form.fields.begin(), form.fields.end(), same) ||
         std::any_of(form.files.begin(), form.files.end(), same);
}

// Opened now rather than when the post streams it, so a file that cannot be read is left out.
bool readable(const fs::path& file) { return std::ifstream(file, std::ios::binary).is_open(); }

// Ends a post on which no byte has moved either way for the time-out: each send and each wait
// for the answer is bounded, not the whole post (libcurl's low-speed limit averages over seconds).
struct StallWatch {
  std::chrono::steady_clock::duration limit;
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  curl_off_t lastBytes = -1;
};

int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* watch = static_cast<StallWatch*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != watch->lastBytes) {
    watch->lastBytes = received + sent;
    watch->lastMove = now;
    return 0;
  }
  return now - watch->lastMove > watch->limit ? 1 : 0;
}

size_t keepBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One part with its own headers; the length is announced because the script may read it.
void addPart(curl_mime* mime, const std::string& name, const std::string& type, curl_off_t length,
             std::vector<std::unique_ptr<curl_slist, SlistDeleter>>& headerLists, curl_mimepart** made) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, name.c_str());
  curl_mime_type(part, type.c_str());
  const std::string header = "Content-Length: " + std::to_string(length);
  headerLists.emplace_back(curl_slist_append(nullptr, header.c_str()));
  curl_mime_headers(part, headerLists.back().get(), 0);
  *made = part;
}

}  // namespace

FeedbackForm buildFeedbackForm(const FeedbackValues& values, const std::string& softwareName,
                               const std::vector<fs::path>& logFiles, const std::string& supportEmail) {
  auto value = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  FeedbackForm form;
  const std::string destination = value("destination");
  form.fields = {{"EmailTo", destination.empty() ? supportEmail : destination},
                 {"Name", value("name")},
                 {"Email", value("email")},
                 {"EmailSubject", value("ftype")},
                 {"Company_Name", value("company")},
                 {"Telephone", value("telephone")},
                 {"Respond_Via", value("rtype")},
                 {"Software_Version", softwareName},
                 {"Installation_Path", "Default(Only Option)"},
                 {"Computer_Information", OSFingerPrint()},
                 {"Feedback", value("feedback")}};
  const fs::path attachment(value("file"));
  std::error_code ec;
  if (!value("file").empty() && fs::is_regular_file(attachment, ec) && readable(attachment)) {
    const std::string base = attachment.filename().string();
    form.files.emplace_back(nameTaken(form, base) ? "UserFile_" + base : base, attachment);
  }
  for (const fs::path& log : logFiles) {
    if (!fs::is_regular_file(log, ec) || !readable(log)) continue;
    const std::string base = log.filename().string();
    form.files.emplace_back(nameTaken(form, base) ? "LogFile_" + base : base, log);
  }
  return form;
}

std::string guessContentType(const fs::path& file) {
  static const std::map<std::string, std::string> known = {
      {".txt", kTextType},          {".log", kTextType},
      {".csv", "text/csv"},         {".htm", "text/html"},
      {".html", "text/html"},       {".xml", "application/xml"},
      {".lgx", "application/xml"},  {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".bmp", "image/bmp"},
      {".pdf", "application/pdf"},  {".zip", "application/zip"},
      {".xls", "application/vnd.ms-excel"}, {".db", "application/octet-stream"}};
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto found = known.find(extension);
  return found == known.end() ? kTextType : found->second;
}

std::string feedbackUserAgent() {
  return "OrvaFeedbackObject " + platform::platformDescription() + " " + platform::machineType() + " " +
         OSFingerPrint();
}

bool postFeedbackForm(const std::string& url, const FeedbackForm& form, double timeoutSeconds) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl.get()));
  std::vector<std::unique_ptr<curl_slist, SlistDeleter>> headerLists;
  for (const auto& [name, text] : form.fields) {
    curl_mimepart* part = nullptr;
    addPart(mime.get(), name, kTextType, static_cast<curl_off_t>(text.size()), headerLists, &part);
    curl_mime_data(part, text.data(), text.size());
  }
  for (const auto& [name, file] : form.files) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) continue;  // gone since the form was built
    curl_mimepart* part = nullptr;
    addPart(mime.get(), name, guessContentType(file), static_cast<curl_off_t>(size), headerLists, &part);
    curl_mime_filedata(part, file.string().c_str());      // streamed from disk while posting
    curl_mime_filename(part, file.string().c_str());    // the script is told the local path
  }

  std::string answer;
  char error[CURL_ERROR_SIZE] = {};
  const std::string agent = feedbackUserAgent();
  const long timeoutMs = std::max(1L, static_cast<long>(timeoutSeconds * 1000));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  StallWatch watch{std::chrono::milliseconds(timeoutMs)};
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &watch);
  // The body goes at once: waiting for a "100 Continue" would be a wait of its own.
  headerLists.emplace_back(curl_slist_append(nullptr, "Expect:"));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerLists.back().get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  const CURLcode result = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    log0({"Feedback not sent", url, error[0] ? error : curl_easy_strerror(result)});
    return false;
  }
  if (status < 200 || status > 299 || answer.empty()) {
    log0({"Feedback not sent", url, "HTTP " + std::to_string(status), answer.empty() ? "empty answer" : "error status"});
    return false;
  }
  log0({"Feedback sent", url, answer});
  return true;
}

}  // namespace orvakit
