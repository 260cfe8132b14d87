#pragma once
// Documents handed to the running window: a second start with a document, a file manager's
// double click, or the first start's own document argument arrive as "OpenFile" on the bus.
// Each is processed on a worker thread, one after another, and the window says in a notice that
// does not block it what was made, or why nothing could be.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "orvakit/util/bus.h"

class wxWindow;

namespace lg4c {

class DocumentHandOver {
 public:
  // Makes the workbook of a document and returns its path; failures are thrown. Runs on the
  // worker thread.
  using Process = std::function<std::filesystem::path(const std::filesystem::path& document)>;
  // The window the notices stand over (none once it is gone: the outcome is only logged).
  using NoticeParent = std::function<wxWindow*()>;

  DocumentHandOver(Process process, NoticeParent parent);
  // Drops the documents still waiting and waits for the one in progress.
  ~DocumentHandOver();
  DocumentHandOver(const DocumentHandOver&) = delete;
  DocumentHandOver& operator=(const DocumentHandOver&) = delete;

  // The caption of every notice.
  static constexpr const char* kNoticeCaption = "LG4C Downloader";

 private:
  void handOver(const std::filesystem::path& document);
  void work(const std::stop_token& stop);
  // On the GUI thread: the log line and the notice of one document.
  void tell(const std::filesystem::path& document, const std::filesystem::path& workbook, const std::string& failure);

  Process process_;
  NoticeParent parent_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // outcomes posted after the end find it gone
  std::mutex mutex_;
  std::condition_variable_any waiting_;
  std::deque<std::filesystem::path> documents_;
  orvakit::Bus::Subscription openRequests_;
  std::jthread worker_;  // last: it starts once everything it uses is built
};

}  // namespace lg4c
