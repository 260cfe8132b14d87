// The top-level windows of the X display named by DISPLAY, read over a connection of our own.
#include "orvakit/platform/top_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace orvakit::platform {
namespace {

// A window may vanish between the listing and the questions about it; the X library's default
// reaction to the error that follows ends the process. While we ask, errors only fail the call.
int ignoreError(Display*, XErrorEvent*) { return 0; }

class ErrorsIgnored {
 public:
  ErrorsIgnored() : previous_(XSetErrorHandler(ignoreError)) {}
  ~ErrorsIgnored() { XSetErrorHandler(previous_); }
  ErrorsIgnored(const ErrorsIgnored&) = delete;
  ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

 private:
  XErrorHandler previous_;
};

struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, CloseDisplay>;

struct FreeX {
  void operator()(void* data) const { XFree(data); }
};

// A window property of the given type and format; nothing when absent or of another kind.
struct Property {
  std::unique_ptr<unsigned char, FreeX> data;
  unsigned long count = 0;
};
std::optional<Property> readProperty(Display* display, Window window, Atom name, Atom type, int format) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 1L << 20, False, type, &actualType, &actualFormat, &count,
                         &remaining, &raw) != Success)
    return std::nullopt;
  Property property{std::unique_ptr<unsigned char, FreeX>(raw), count};
  if (!raw || actualType != type || actualFormat != format) return std::nullopt;
  return property;
}

// Items of a 32-bit property arrive as C longs, whatever the machine's word size.
std::vector<unsigned long> longItems(const std::optional<Property>& property) {
  if (!property) return {};
  const auto* items = reinterpret_cast<const unsigned long*>(property->data.get());
  return {items, items + property->count};
}

std::string latin1ToUtf8(const unsigned char* text, unsigned long length) {
  std::string utf8;
  for (unsigned long i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

class WindowReader {
 public:
  explicit WindowReader(Display* display)
      : display_(display),
        root_(DefaultRootWindow(display)),
        clientList_(XInternAtom(display, "_NET_CLIENT_LIST", False)),
        netWmName_(XInternAtom(display, "_NET_WM_NAME", False)),
        netWmPid_(XInternAtom(display, "_NET_WM_PID", False)),
        utf8String_(XInternAtom(display, "UTF8_STRING", False)),
        wmState_(XInternAtom(display, "WM_STATE", False)) {}

  std::vector<TopWindow> topWindows() const {
    std::vector<TopWindow> found;
    const auto clients = longItems(readProperty(display_, root_, clientList_, XA_WINDOW, 32));
    const bool managed = !clients.empty();
    for (const Window window : managed ? clients : rootChildren()) {
      if (!shown(window, managed)) continue;
      std::string title = this->title(window);
      if (!title.empty()) found.push_back({std::move(title), owner(window)});
    }
    return found;
  }

 private:
  // Without a window manager, the top-level windows are the root window's children.
  std::vector<unsigned long> rootChildren() const {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return {};
    std::vector<unsigned long> windows(children, children + count);
    if (children) XFree(children);
    return windows;
  }

  // Mapped (viewable), or a managed client that the user minimised, as a visible window on
  // Windows stays visible when minimised. Pop-ups that bypass the manager are not windows of their own.
  bool shown(Window window, bool managed) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.override_redirect) return false;
    if (attributes.map_state == IsViewable) return true;
    const auto state = longItems(readProperty(display_, window, wmState_, wmState_, 32));
    return managed && !state.empty() && state[0] == IconicState;
  }

  std::string title(Window window) const {
    if (const auto name = readProperty(display_, window, netWmName_, utf8String_, 8))
      return {reinterpret_cast<const char*>(name->data.get()), name->count};
    XTextProperty text{};
    if (!XGetWMName(display_, window, &text) || !text.value) return {};
    std::unique_ptr<unsigned char, FreeX> owned(text.value);
    if (text.format != 8) return {};
    if (text.encoding == XA_STRING) return latin1ToUtf8(text.value, text.nitems);
    if (text.encoding == utf8String_) return {reinterpret_cast<const char*>(text.value), text.nitems};
    // Compound text: let the library convert it.
    char** list = nullptr;
    int count = 0;
    std::string converted;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) converted = list[0];
      XFreeStringList(list);
    }
    return converted;
  }

  long owner(Window window) const {
    const auto pid = longItems(readProperty(display_, window, netWmPid_, XA_CARDINAL, 32));
    return pid.empty() ? 0 : static_cast<long>(pid[0]);
  }

  Display* display_;
  Window root_;
  Atom clientList_, netWmName_, netWmPid_, utf8String_, wmState_;
};

}  // namespace

std::optional<std::vector<TopWindow>> listTopWindows() {
  const DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  const ErrorsIgnored errorsIgnored;
  auto windows = WindowReader(display.get()).topWindows();
  XSync(display.get(), False);  // errors of this connection arrive while ours is the handler
  return windows;
}

}  // namespace orvakit::platform
