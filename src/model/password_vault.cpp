/*
 * Seals passwords for the store with XChaCha20-Poly1305 and opens them again. A sealed password is
 * the prefix followed by the Base64 of nonce, ciphertext and tag. protect() and reveal() both get
 * the key from key(), which loads it once and keeps it, but only protect() may create one. The
 * cached key has no lock here, so callers must take turns, as the model does with its store mutex.
 */
#include "model/password_vault.h"

#include "model/errors.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "orvakit/platform/user_key.h"
#include "orvakit/util/log.h"

namespace lg4c {
namespace {

constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

void initialiseSodium() {
  if (sodium_init() < 0) throw ModelError("the cryptography library could not start");
}

// The encoded length counts the closing NUL, which is trimmed at the end: 3 bytes give a buffer of
// 5 and a text of 4.
std::string toBase64(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text) {
  // Base64 text is longer than what it encodes, so its own size is room enough.
  std::vector<unsigned char> bytes(text.size());
  size_t length = 0;
  // With no end pointer given, the call also fails when characters are left over after the Base64.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// The prefix is authenticated along with each password, so changing it makes those already sealed
// unreadable.
const unsigned char* additionalData() { return reinterpret_cast<const unsigned char*>(PasswordVault::kProtectedPrefix); }
size_t additionalDataSize() { return std::strlen(PasswordVault::kProtectedPrefix); }

}  // namespace

PasswordVault::PasswordVault(std::filesystem::path keyFolder) : keyFolder_(std::move(keyFolder)) { initialiseSodium(); }

bool PasswordVault::isProtected(const std::string& stored) { return stored.rfind(kProtectedPrefix, 0) == 0; }

const std::string* PasswordVault::key(bool create, std::string& problem) {
  if (key_) return &*key_;
  auto found = orvakit::platform::loadUserKey(keyFolder_);
  // A key file that exists but cannot be loaded is not replaced, since a fresh key could not open
  // passwords sealed with the old one.
  if (!found.key && create && !std::filesystem::exists(keyFolder_ / orvakit::platform::kUserKeyFileName)) {
    std::string fresh(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    found = orvakit::platform::storeUserKey(keyFolder_, fresh);
    if (found.key) orvakit::log0({"Password key kept in", found.location, found.secretServiceRefusal});
  }
  if (!found.key || found.key->size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) {
    problem = found.error.empty() ? "the password key in " + found.location + " is damaged" : found.error;
    return nullptr;
  }
  // Kept only after the size check, so a failed load is tried again on the next call.
  key_ = found.key;
  return &*key_;
}

std::string PasswordVault::protect(const std::string& clear) {
  std::string problem;
  const std::string* secret = key(true, problem);
  if (!secret) throw ModelError("the password cannot be stored safely: " + problem);
  // For an 8-byte password this is 24 + 8 + 16 = 48 bytes, or 64 Base64 characters after the
  // prefix.
  std::vector<unsigned char> sealed(kNonceSize + clear.size() + kTagSize);
  // A new nonce each time, so sealing the same password twice gives different texts.
  randombytes_buf(sealed.data(), kNonceSize);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kNonceSize, &length,
                                             reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                             additionalData(), additionalDataSize(), nullptr, sealed.data(),
                                             reinterpret_cast<const unsigned char*>(secret->data()));
  sealed.resize(kNonceSize + length);
  return kProtectedPrefix + toBase64(sealed);
}

std::optional<std::string> PasswordVault::reveal(const std::string& stored, std::string& problem) {
  // Clear text comes back unchanged and needs no key.
  if (!isProtected(stored)) return stored;
  const std::string* secret = key(false, problem);
  if (!secret) return std::nullopt;
  auto sealed = fromBase64(stored.substr(std::strlen(kProtectedPrefix)));
  // Keeps the subtraction below from wrapping around. Exactly nonce plus tag is valid and means an
  // empty password.
  if (!sealed || sealed->size() < kNonceSize + kTagSize) {
    problem = "the stored password is damaged";
    return std::nullopt;
  }
  std::string clear(sealed->size() - kNonceSize - kTagSize, '\0');
  unsigned long long length = 0;
  // Fails unless key, nonce, prefix and bytes all match those used for sealing.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(clear.data()), &length, nullptr,
                                                 sealed->data() + kNonceSize, sealed->size() - kNonceSize,
                                                 additionalData(), additionalDataSize(), sealed->data(),
                                                 reinterpret_cast<const unsigned char*>(secret->data())) != 0) {
    problem = "the stored password was protected with another key";
    return std::nullopt;
  }
  clear.resize(length);
  return clear;
}

}  // namespace lg4c
