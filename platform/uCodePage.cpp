#include "platform/uCodePage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// One iconv conversion descriptor, closed with its owner.
class TIconv {
public:
  TIconv(const char *to, const char *from) : FHandle(iconv_open(to, from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
  }
  virtual ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv &) = delete;
  TIconv &operator=(const TIconv &) = delete;

  // Converts all of input; a character that cannot be converted is replaced
  // by `replacement` and skipped.
  std::string Convert(std::string_view input, std::string_view replacement) {
    std::string out;
    out.reserve(input.size() * 2);
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
      char *dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(FHandle, &in, &inLeft, &dst, &dstLeft);
      out.append(buffer, dst);
      if (rc != static_cast<size_t>(-1))
        continue;
      if (errno == E2BIG)
        continue;
      // EILSEQ or EINVAL: skip one whole character of the input.
      out.append(replacement);
      const size_t skip = SkipLength(static_cast<unsigned char>(*in), inLeft);
      in += skip;
      inLeft -= skip;
    }
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    return out;
  }

  virtual size_t SkipLength(unsigned char, size_t) const { return 1; }

private:
  iconv_t FHandle;
};

size_t Utf8SequenceLength(unsigned char lead, size_t left) {
  size_t n = 1;
  if (lead >= 0xF0)
    n = 4;
  else if (lead >= 0xE0)
    n = 3;
  else if (lead >= 0xC0)
    n = 2;
  return n < left ? n : left;
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8) {
  // Skip by UTF-8 characters so one unconvertible character gives one '?'.
  class TFromUtf8 : public TIconv {
  public:
    TFromUtf8() : TIconv("CP932", "UTF-8") {}
    size_t SkipLength(unsigned char lead, size_t left) const override {
      return Utf8SequenceLength(lead, left);
    }
  };
  thread_local TFromUtf8 converter;
  return converter.Convert(utf8, "?");
}

std::string Cp932ToUtf8(std::string_view cp932) {
  thread_local TIconv converter("UTF-8", "CP932");
  return converter.Convert(cp932, "\xEF\xBF\xBD");
}

bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
