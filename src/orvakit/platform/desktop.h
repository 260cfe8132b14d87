#pragma once
// The user's desktop: the default web browser and the mail program; the machine type; fonts.
// posix/ hands addresses to xdg-open, win32/ to the shell.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvakit::platform {

// Only web pages are handed to the browser: an address that starts with http:// or https://.
inline bool isWebAddress(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

inline bool isMailAddress(std::string_view address) {
  const auto at = address.find('@');
  return at != 0 && at != std::string_view::npos && at + 1 < address.size() &&
         address.find('@', at + 1) == std::string_view::npos &&
         address.find_first_of(" \t\r\n?&\"'<>%:/\\") == std::string_view::npos;
}

// Opens the address in the user's default web browser. False, without starting anything, for an
// address that is not a web address, and when the browser cannot be asked.
bool openInBrowser(const std::string& url);

// Shows the folder in the user's file manager. False, without starting anything, for a path that
// is not an existing folder given whole (absolute), and when the file manager cannot be asked.
bool openFolder(const std::filesystem::path& folder);

// Starts a new message to the address in the user's mail program. False for an address that is
// not a plain e-mail address (one "@", no blanks, no "?", "&" or quotes), and when it cannot be handed over.
bool startMailMessage(const std::string& address);

// The font family list that gives Helvetica, as documents name it: "Helvetica" where the font
// configuration maps it (Linux); on Windows Arial, its Helvetica, then the generic sans list
// where Arial is missing (as under Wine) or lacks a character.
const char* helveticaFontFamily();

}  // namespace orvakit::platform

namespace orvakit::platform {

// The machine type ("x86_64", "AMD64", ...).
std::string machineType();

}  // namespace orvakit::platform
