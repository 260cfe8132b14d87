#include "orvakit/net/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "orvakit/util/event_pump.h"

namespace orvakit::net {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// A multi handle holding one easy handle, taken out again before both go.
class SingleTransfer {
 public:
  explicit SingleTransfer(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
    if (multi_) curl_multi_add_handle(multi_, easy_);
  }
  ~SingleTransfer() {
    if (!multi_) return;
    curl_multi_remove_handle(multi_, easy_);
    curl_multi_cleanup(multi_);
  }
  SingleTransfer(const SingleTransfer&) = delete;
  SingleTransfer& operator=(const SingleTransfer&) = delete;
  CURLM* multi() const { return multi_; }

 private:
  CURLM* multi_;
  CURL* easy_;
};

// The multipart body of the request's parts; `partHeaders` keeps each part's header list alive.
MimePtr multipartBody(CURL* curl, const std::vector<FormPart>& parts, std::vector<SlistPtr>& partHeaders) {
  MimePtr mime(curl_mime_init(curl));
  for (const FormPart& part : parts) {
    std::error_code ec;
    const auto length = part.file.empty() ? part.data.size() : std::filesystem::file_size(part.file, ec);
    if (ec) continue;  // a file gone since the caller chose it
    curl_mimepart* made = curl_mime_addpart(mime.get());
    curl_mime_name(made, part.name.c_str());
    curl_mime_type(made, part.contentType.c_str());
    partHeaders.emplace_back(curl_slist_append(nullptr, ("Content-Length: " + std::to_string(length)).c_str()));
    curl_mime_headers(made, partHeaders.back().get(), 0);
    if (part.file.empty()) {
      curl_mime_data(made, part.data.data(), part.data.size());
    } else {
      curl_mime_filedata(made, part.file.string().c_str());  // streamed from disk while posting
      curl_mime_filename(made, part.file.string().c_str());
    }
  }
  return mime;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  HttpResponse* response;
  const std::function<void()>* onProgress;
  std::chrono::steady_clock::duration stallLimit;
  std::chrono::steady_clock::time_point lastData = std::chrono::steady_clock::now();
  curl_off_t lastBytes = -1;
  bool stalled = false;
  // A failure raised inside a callback: it must not unwind through libcurl's C frames, so the
  // callback stops the transfer and the failure is raised again once libcurl has returned.
  std::exception_ptr failure{};
};

// Runs a callback's work; on a failure it keeps the exception and answers `stop`, which makes
// libcurl end the transfer.
template <class Result, class Work>
Result guarded(Transfer& transfer, Result stop, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    transfer.failure = std::current_exception();
    return stop;
  }
}

// Runs about once a second and whenever data moves: ends a transfer on which nothing has
// moved for the time-out, so the time-out bounds every wait for data.
int onTransferInfo(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != transfer->lastBytes) {
    transfer->lastBytes = received + sent;
    transfer->lastData = now;
  } else if (now - transfer->lastData > transfer->stallLimit) {
    transfer->stalled = true;
    return 1;
  }
  return 0;
}

// The announced length is room to reserve, not a promise: at most this much is reserved ahead.
constexpr unsigned long long kMostReservedBody = 256ull << 20;

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  return guarded(*transfer, size_t{0}, [&] {
    std::string& body = transfer->response->body;
    if (body.empty()) {
      // One allocation for a long document instead of a doubling series of them.
      const auto length = transfer->response->headers.find("content-length");
      if (length != transfer->response->headers.end())
        body.reserve(std::min(std::strtoull(length->second.c_str(), nullptr, 10), kMostReservedBody));
    }
    body.append(data, size * count);
    if (*transfer->onProgress) (*transfer->onProgress)();
    return size * count;
  });
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  return guarded(*transfer, size_t{0}, [&] {
    HttpResponse& response = *transfer->response;
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      response.headers.clear();  // a new response: the previous one was a redirection
      response.responded = true;
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      response.headers[name] = value;
    }
    return size * count;
  });
}

FailureKind failureKindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR: return FailureKind::Certificate;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return FailureKind::NameResolution;
    case CURLE_COULDNT_CONNECT: return FailureKind::Refused;
    case CURLE_UNSUPPORTED_PROTOCOL: return FailureKind::InsecureRedirect;
    default: return FailureKind::Connection;
  }
}

void configure(CURL* curl, const HttpRequest& request, curl_slist* headers, char* errorBuffer) {
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  const char* protocols = request.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);

  // The time-out bounds the connection and every wait for data (onTransferInfo), not the whole
  // transfer, so a long download that keeps flowing is never cut.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, std::lround(request.timeoutSeconds * 1000)));

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caBundle.empty()) {
    // Trust exactly these authorities: the blob replaces the CA file, and the CA path is
    // cleared because libcurl would otherwise also trust the system's certificate folder.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_blob blob{const_cast<char*>(request.caBundle.data()), request.caBundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }

  if (request.method == HttpMethod::Post && !request.parts.empty()) {
    // set by perform, which owns the body
  } else if (request.method == HttpMethod::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
}

// Requests borrow a handle from one pool and give it back when they end: libcurl keeps the open
// connection and the TLS session with the handle, so the many requests of a download cycle to
// one endpoint connect and handshake once. A connection is only reused for the same host, port
// and TLS settings (the trusted authorities included); options are reset before every use. A
// handle serves one request at a time, from whichever thread. The pool outlives every thread:
// a handle kept per thread would be closed as its thread ends, where the Windows C++ runtime may
// already have freed the thread's storage.
class HandlePool {
 public:
  CurlPtr take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CurlPtr handle = std::move(idle_.back());
        idle_.pop_back();
        curl_easy_reset(handle.get());
        return handle;
      }
    }
    return CurlPtr(curl_easy_init());
  }
  void giveBack(CurlPtr handle) {
    std::lock_guard lock(mutex_);
    if (handle && idle_.size() < kKept) idle_.push_back(std::move(handle));
  }
  static HandlePool& shared() {
    static HandlePool* const pool = new HandlePool;  // never destroyed: no request outlives it
    return *pool;
  }

 private:
  static constexpr size_t kKept = 4;  // the cycle's worker, the window and a dialog at once
  std::mutex mutex_;
  std::vector<CurlPtr> idle_;
};

class LentHandle {
 public:
  LentHandle() : handle_(HandlePool::shared().take()) {}
  ~LentHandle() { HandlePool::shared().giveBack(std::move(handle_)); }
  LentHandle(const LentHandle&) = delete;
  LentHandle& operator=(const LentHandle&) = delete;
  CURL* get() const { return handle_.get(); }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CurlPtr handle_;
};

}  // namespace

// Runs the transfer. With a progress callback (the window's event pump) it also runs while the
// peer is silent, at least every kPumpInterval: libcurl alone calls back only as data arrives.
CURLcode runTransfer(CURL* curl, Transfer& transfer) {
  if (!*transfer.onProgress) return curl_easy_perform(curl);
  SingleTransfer single(curl);
  if (!single.multi()) return CURLE_OUT_OF_MEMORY;
  int running = 1;
  while (running) {
    if (curl_multi_perform(single.multi(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (transfer.failure) return CURLE_ABORTED_BY_CALLBACK;
    if (!running) break;
    curl_multi_poll(single.multi(), nullptr, 0, static_cast<int>(kPumpInterval.count()), nullptr);
    (*transfer.onProgress)();  // outside libcurl's frames: a failure simply ends the transfer
  }
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(single.multi(), &left))
    if (message->msg == CURLMSG_DONE) return message->data.result;
  return CURLE_FAILED_INIT;
}

HttpResponse perform(const HttpRequest& request) {
  initialiseOnce();
  HttpResponse response;
  LentHandle curl;
  if (!curl) {
    response.failure = {FailureKind::Connection, "the HTTP library could not start a transfer"};
    return response;
  }
  SlistPtr headers;
  if (!request.contentType.empty())
    headers.reset(curl_slist_append(headers.release(), ("Content-Type: " + request.contentType).c_str()));
  std::vector<SlistPtr> partHeaders;
  MimePtr mime;
  if (request.method == HttpMethod::Post && !request.parts.empty()) {
    mime = multipartBody(curl.get(), request.parts, partHeaders);
    // The body goes at once: waiting for a "100 Continue" would be a wait of its own.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  configure(curl.get(), request, headers.get(), errorBuffer);
  if (mime) curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());

  Transfer transfer{.response = &response,
                    .onProgress = &request.onProgress,
                    .stallLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(request.timeoutSeconds))};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, onTransferInfo);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);

  const CURLcode result = runTransfer(curl.get(), transfer);
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  char* finalUrl = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &finalUrl);
  response.status = static_cast<int>(status);
  response.finalUrl = finalUrl ? finalUrl : "";
  response.bodyComplete = result == CURLE_OK;
  if (result != CURLE_OK) {
    response.failure.kind = transfer.stalled ? FailureKind::Timeout : failureKindOf(result);
    if (response.failure.kind == FailureKind::Connection && response.responded) response.failure.kind = FailureKind::CutOff;
    response.failure.message = transfer.stalled ? fmt::format("no data for {:g} seconds", request.timeoutSeconds)
                               : errorBuffer[0] ? errorBuffer
                                                : curl_easy_strerror(result);
    response.body.clear();  // half a body is no body
  }
  return response;
}

std::string_view methodName(HttpMethod method) { return method == HttpMethod::Post ? "POST" : "GET"; }

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::None: return "";
    case FailureKind::Timeout: return "TimeoutError";
    case FailureKind::Certificate: return "CertificateError";
    case FailureKind::NameResolution: return "NameResolutionError";
    case FailureKind::Refused: return "ConnectionRefusedError";
    case FailureKind::InsecureRedirect: return "UnsupportedProtocolError";
    case FailureKind::Connection: return "ConnectionError";
    case FailureKind::CutOff: return "IncompleteReadError";
  }
  return "ConnectionError";
}

std::string Failure::describe(std::string_view host) const {
  switch (kind) {
    case FailureKind::None: return "";
    case FailureKind::Timeout: return fmt::format("{} did not answer in time (time-out)", host);
    case FailureKind::Certificate: return fmt::format("the certificate of {} is not trusted ({})", host, message);
    case FailureKind::NameResolution: return fmt::format("the host name {} cannot be found", host);
    case FailureKind::Refused: return fmt::format("{} refused the connection", host);
    case FailureKind::InsecureRedirect:
      return fmt::format("{} redirected the request to an unencrypted (http) address, which was not followed", host);
    case FailureKind::Connection: return fmt::format("the connection to {} failed ({})", host, message);
    case FailureKind::CutOff: return fmt::format("the answer of {} was cut off before its end", host);
  }
  return message;
}

std::string formEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace orvakit::net
