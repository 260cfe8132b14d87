/*
 * Lists the visible, titled top-level windows with their process ids; EnumWindows calls
 * collectWindow for each window and passes it the result vector through the LPARAM.
 */
#include "orvakit/platform/top_windows.h"

#include <windows.h>

#include "orvakit/platform/win32/wide_text.h"

namespace orvakit::platform {
namespace {

BOOL CALLBACK collectWindow(HWND window, LPARAM found) {
  // TRUE means go on with the next window; FALSE would end the enumeration and make listTopWindows
  // return nullopt.
  if (!IsWindowVisible(window)) return TRUE;
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return TRUE;
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  // The title may change after its length was read, so the string is cut to what was really
  // copied.
  title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), length + 1)));
  if (title.empty()) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  reinterpret_cast<std::vector<TopWindow>*>(found)->push_back({win32::narrow(title), static_cast<long>(owner)});
  return TRUE;
}

}  // namespace

std::optional<std::vector<TopWindow>> listTopWindows() {
  std::vector<TopWindow> found;
  if (!EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&found))) return std::nullopt;
  return found;
}

}  // namespace orvakit::platform
