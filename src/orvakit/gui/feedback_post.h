#pragma once
// The feedback form as posted to the maker's feedback script: multipart/form-data, text parts
// first, then the file parts, each part with its own Content-Type and Content-Length.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvakit {

// The form's values by key: name, company, email, telephone, ftype, rtype, feedback, file, destination.
using FeedbackValues = std::map<std::string, std::string>;

struct FeedbackForm {
  std::vector<std::pair<std::string, std::string>> fields;            // in posting order
  std::vector<std::pair<std::string, std::filesystem::path>> files;   // field name, local file
};

// The eleven text fields in order, the attachment (a regular file only) and each log file that
// exists, named by base name ("UserFile_" / "LogFile_" + base name when the name is taken).
FeedbackForm buildFeedbackForm(const FeedbackValues& values, const std::string& softwareName,
                               const std::vector<std::filesystem::path>& logFiles, const std::string& supportEmail);

// The content type of a file part, from its extension; "text/plain; charset=utf-8" when unknown.
std::string guessContentType(const std::filesystem::path& file);

// "OrvaFeedbackObject <platform> <machine> <operating system>".
std::string feedbackUserAgent();

// Posts the form; true when the script answered 2xx with a non-empty body. Connecting and every
// wait for the network give up after `timeoutSeconds`. Failures are logged.
bool postFeedbackForm(const std::string& url, const FeedbackForm& form, double timeoutSeconds = 1.0);

}  // namespace orvakit
