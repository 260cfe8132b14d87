#pragma once
// The secret key that protects this user's stored passwords. Linux keeps it in the Secret
// Service when one answers, otherwise in a key file readable only by the user; Windows keeps it
// in a key file protected for the user by the system (DPAPI).
#include <filesystem>
#include <optional>
#include <string>

namespace orvakit::platform {

struct UserKeyResult {
  std::optional<std::string> key;  // the key's bytes
  std::string location{};          // where it is kept, for messages
  std::string error{};             // why there is no key
  std::string secretServiceRefusal{};  // why a new key went to a file rather than the Secret Service
};

// Looks for the key; `folder` holds the key file.
UserKeyResult loadUserKey(const std::filesystem::path& folder);
// Keeps a new key; fails (error set) when it cannot be kept anywhere.
UserKeyResult storeUserKey(const std::filesystem::path& folder, const std::string& key);

inline constexpr const char* kUserKeyFileName = "password.key";

}  // namespace orvakit::platform
