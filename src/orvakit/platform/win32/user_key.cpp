/*
 * Keeps a key in a file that is encrypted with the Windows data protection functions, tied to the
 * current user. storeUserKey seals the key and writes it, and loadUserKey reads the file and opens
 * it again, both through dataProtection. Each result carries the key or nullopt, the file's path,
 * and an error text that is empty on success.
 */
#include "orvakit/platform/user_key.h"

#include <windows.h>
#include <dpapi.h>

#include <fstream>
#include <iterator>

namespace orvakit::platform {
namespace fs = std::filesystem;

namespace {

// Protects (or opens) bytes for the current Windows user.
std::optional<std::string> dataProtection(const std::string& bytes, bool protect) {
  DATA_BLOB input{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  DATA_BLOB output{};
  // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise have to show a prompt.
  const BOOL ok = protect ? CryptProtectData(&input, L"LG4C Downloader", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
                          : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
  if (!ok) return std::nullopt;
  std::string result(reinterpret_cast<char*>(output.pbData), output.cbData);
  // The system allocates the output blob and the caller must release it with LocalFree, hence the
  // copy first.
  LocalFree(output.pbData);
  return result;
}

}  // namespace

UserKeyResult loadUserKey(const fs::path& folder) {
  const fs::path file = folder / kUserKeyFileName;
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, file.string(), "the key file " + file.string() + " cannot be read"};
  const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto key = dataProtection(sealed, false);
  if (!key) return {std::nullopt, file.string(), "the key file " + file.string() + " belongs to another user or is damaged"};
  return {key, file.string(), ""};
}

UserKeyResult storeUserKey(const fs::path& folder, const std::string& key) {
  const fs::path file = folder / kUserKeyFileName;
  auto sealed = dataProtection(key, true);
  if (!sealed) return {std::nullopt, file.string(), "the system could not protect the key"};
  // Opening the stream below truncates the file, which would destroy a key already stored there.
  if (fs::exists(file)) return {std::nullopt, file.string(), "a key file already exists at " + file.string()};
  std::ofstream out(file, std::ios::binary);
  out << *sealed;
  // The stream buffers its output, so a write error may show only at the flush.
  if (!out.flush()) return {std::nullopt, file.string(), "cannot write the key file " + file.string()};
  return {key, file.string(), ""};
}

}  // namespace orvakit::platform
