#pragma once
// Protection of the passwords kept in the store. They must go to the service in clear, so they
// are encrypted reversibly (XChaCha20-Poly1305) under a key of the current user, which the
// platform keeps (Secret Service, a private key file, or the system's per-user protection).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace lg4c {

class PasswordVault {
 public:
  // `keyFolder` holds the key file when the key lives in a file.
  explicit PasswordVault(std::filesystem::path keyFolder);

  // The protected form: kProtectedPrefix, then base64 of nonce and ciphertext. Makes the key on
  // first use; fails with ModelError when no key can be had.
  std::string protect(const std::string& clear);
  // The clear text of a stored value. A value without the prefix is a plain password from an
  // older store and comes back unchanged. Nothing (and `problem` set) when it cannot be opened.
  std::optional<std::string> reveal(const std::string& stored, std::string& problem);

  static bool isProtected(const std::string& stored);
  static constexpr const char* kProtectedPrefix = "{lg4c-protected:v1}";

 private:
  const std::string* key(bool create, std::string& problem);

  std::filesystem::path keyFolder_;
  std::optional<std::string> key_;
};

}  // namespace lg4c
