/*
 * Keeps one key per user, in the desktop's Secret Service or, failing that, in a file in the given
 * folder. Loading and storing both try the service first and turn to the file only when it gives
 * no key or refuses one. In both places the key is held as hex text, so its bytes may have any
 * value. Failures come back as text in the result.
 */
#include "orvakit/platform/user_key.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace orvakit::platform {
namespace fs = std::filesystem;

namespace {

// Lookup and store must use the same schema and the same "purpose" value, or a stored key would
// not be found again. It is static because a call that timed out may still be using it on its own
// thread.
const SecretSchema* keySchema() {
  static const SecretSchema schema = {"org.orvane.LG4CDownloader.PasswordKey",
                                      SECRET_SCHEMA_NONE,
                                      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: a negative char would give a negative index after the shift. Byte
  // 0xAF becomes "af".
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    // strtol stops at the first character it cannot use, so a pair like "4g" leaves `end` on the
    // "g" and the whole text is refused.
    if (*end) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// libsecret's calls can block on an unresponsive service: give them two seconds. Without a
// session bus there is no Secret Service at all.
template <class F>
std::optional<std::invoke_result_t<F>> withSecretService(F call) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
  // The task is shared with the detached thread, so it stays alive when we stop waiting and
  // return. For the same reason `call` must own what it uses and not refer to the caller's
  // variables.
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(call));
  auto answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

std::optional<std::string> lookupInSecretService() {
  auto found = withSecretService([]() -> std::optional<std::string> {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(keySchema(), nullptr, &error, "purpose", "stored-passwords", nullptr);
    if (error) g_error_free(error);
    if (!secret) return std::nullopt;
    std::string hex = secret;
    secret_password_free(secret);
    return fromHex(hex);
  });
  // No answer in time, no stored entry and undecodable hex all end as nothing, which sends
  // loadUserKey on to the file.
  return found ? *found : std::nullopt;
}

// Empty when stored; otherwise why not.
std::string storeInSecretService(const std::string& key) {
  auto stored = withSecretService([hex = toHex(key)]() -> std::string {
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
                                                   "LG4C Downloader password key", hex.c_str(), nullptr, &error,
                                                   "purpose", "stored-passwords", nullptr);
    // The message is copied before the error that owns it is freed.
    std::string reason = ok ? "" : error ? error->message : "refused";
    if (error) g_error_free(error);
    return reason;
  });
  return stored ? *stored : "no Secret Service answered";
}

}  // namespace

UserKeyResult loadUserKey(const fs::path& folder) {
  if (auto key = lookupInSecretService()) return {key, "the Secret Service", ""};
  const fs::path file = folder / kUserKeyFileName;
  struct stat info {};
  // lstat looks at a symbolic link itself, so a link is refused even when it points to a regular
  // file of this user. A missing file passes this test and is reported as unreadable below.
  if (::lstat(file.c_str(), &info) == 0 && (info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)))
    return {std::nullopt, file.string(),
            "the key file " + file.string() + " is not a file of this user's own; it is not used"};
  std::ifstream in(file);
  std::string hex;
  if (!in) return {std::nullopt, file.string(), "the key file " + file.string() + " cannot be read"};
  std::getline(in, hex);
  auto key = fromHex(hex);
  // An empty first line decodes without error to an empty key, so emptiness is tested separately.
  if (!key || key->empty()) return {std::nullopt, file.string(), "the key file " + file.string() + " is damaged"};
  return {key, file.string(), ""};
}

UserKeyResult storeUserKey(const fs::path& folder, const std::string& key) {
  const std::string refusal = storeInSecretService(key);
  if (refusal.empty()) return {key, "the Secret Service", ""};
  const fs::path file = folder / kUserKeyFileName;
  // Readable by the user alone from the moment it exists; never replaces a key already there.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes this fail with EEXIST when a key file is already there.
  if (fd < 0) return {std::nullopt, file.string(), "cannot create the key file " + file.string() + ": " + std::strerror(errno)};
  const std::string line = toHex(key) + "\n";
  // A short write counts as a failure, and fsync must succeed before the key is reported as
  // stored.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) return {std::nullopt, file.string(), "cannot write the key file " + file.string()};
  // The key is stored, but the service's refusal goes along so that the caller can tell why the
  // file was used.
  return {key, file.string(), "", refusal};
}

}  // namespace orvakit::platform
