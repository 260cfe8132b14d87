/*
 * Turns the dialog's values into a multipart form and posts it. buildFeedbackForm() fixes the
 * order and names of the parts and drops files that cannot be sent; postFeedbackForm() adds a
 * content type to each part, sends the request and judges the answer. A missing file does not stop
 * the post, whereas a network failure or an unsuitable answer is logged and returned as false.
 */
#include "orvakit/gui/feedback_post.h"

#include <algorithm>
#include <fstream>

#include "orvakit/net/http.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/desktop.h"
#include "orvakit/platform/files.h"
#include "orvakit/platform/folders.h"
#include "orvakit/util/log.h"

namespace orvakit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTextType = "text/plain; charset=utf-8";

// Looks through text fields and files alike, since both become named parts of the same post. An
// attachment called "Feedback" would collide with the text field and is sent as
// "UserFile_Feedback".
bool nameTaken(const FeedbackForm& form, const std::string& name) {
  auto same = [&](const auto& part) { return part.first == name; };
  return std::any_of(form.fields.begin(), form.fields.end(), same) ||
         std::any_of(form.files.begin(), form.files.end(), same);
}

// Opened now rather than when the post streams it, so a file that cannot be read is left out.
bool readable(const fs::path& file) { return std::ifstream(file, std::ios::binary).is_open(); }

}  // namespace

FeedbackForm buildFeedbackForm(const FeedbackValues& values, const std::string& softwareName,
                               const std::vector<fs::path>& logFiles, const std::string& supportEmail) {
  // Uses find() because the map is const and operator[] would insert; a missing key gives an empty
  // text.
  auto value = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  FeedbackForm form;
  const std::string destination = value("destination");
  // The fields are filled before any file is added, so that nameTaken() can see their names below.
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
  const fs::path attachment = platform::pathFromUtf8(value("file"));
  std::error_code ec;
  // The empty check comes first, as an empty field means no attachment. A path that fails the
  // other two tests is left out silently and the rest is still posted.
  if (!value("file").empty() && fs::is_regular_file(attachment, ec) && readable(attachment)) {
    const std::string base = attachment.filename().string();
    form.files.emplace_back(nameTaken(form, base) ? "UserFile_" + base : base, attachment);
  }
  // Logs come after the attachment, so the attachment keeps the plain name. If the user attached
  // "run.log" and a log file has that name too, the log goes out as "LogFile_run.log".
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
  // Only the last extension counts, in lower case: "DATA.CSV" gives ".csv" and so "text/csv",
  // while "a.tar.gz" gives ".gz", which is not in the table and falls back to plain text. The
  // lambda takes unsigned char because tolower() is undefined for negative values.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto found = known.find(extension);
  return found == known.end() ? kTextType : found->second;
}

std::string feedbackUserAgent() {
  return "OrvaFeedbackObject " + platform::platformDescription() + " " + platform::machineType() + " " +
         OSFingerPrint();
}

// Blocks until the answer is in or the request has failed, so the caller's thread waits.
bool postFeedbackForm(const std::string& url, const FeedbackForm& form, double timeoutSeconds) {
  net::HttpRequest request;
  request.url = url;
  request.method = net::HttpMethod::Post;
  // A text part carries its text and an empty path; a file part carries an empty text and the path
  // of the file.
  for (const auto& [name, text] : form.fields) request.parts.push_back({name, kTextType, text, {}});
  for (const auto& [name, file] : form.files) request.parts.push_back({name, guessContentType(file), {}, file});
  request.userAgent = feedbackUserAgent();
  // Each send and each wait for the answer is bounded, not the whole post.
  request.timeoutSeconds = timeoutSeconds;
  const net::HttpResponse response = net::perform(request);
  // A transport failure is handled first, because the status and body mean something only when an
  // answer arrived.
  if (response.failure) {
    log0({"Feedback not sent", url, response.failure.message});
    return false;
  }
  // Status 200 alone is not enough: with an empty body the post still counts as failed.
  if (response.status < 200 || response.status > 299 || response.body.empty()) {
    log0({"Feedback not sent", url, "HTTP " + std::to_string(response.status),
          response.body.empty() ? "empty answer" : "error status"});
    return false;
  }
  log0({"Feedback sent", url, response.body});
  return true;
}

}  // namespace orvakit
