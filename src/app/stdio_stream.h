#pragma once
// An output stream straight onto a C stdio stream. The commands report through these, so their
// output reaches the terminal even when std::cout is sent into the log.
#include <cstdio>
#include <ostream>
#include <streambuf>

namespace lg4c {

class StdioStream : public std::ostream {
 public:
  explicit StdioStream(std::FILE* target) : std::ostream(&buffer_), buffer_(target) {}

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::FILE* target) : target_(target) {}

   protected:
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) std::fputc(c, target_);
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), target_));
    }
    int sync() override { return std::fflush(target_); }

   private:
    std::FILE* target_;
  };
  Buffer buffer_;
};

}  // namespace lg4c
