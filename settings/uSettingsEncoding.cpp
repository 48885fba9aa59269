#include "settings/uSettingsEncoding.h"

#include "settings/uSettingsError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <libxml/encoding.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char &c : result)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Encodings libxml2 handles whole: UTF-8 needs no conversion, and the
// two- and four-byte encodings are told by their first bytes.
bool IsLeftToLibxml(const std::string &encoding) {
  const std::string name = Upper(encoding);
  for (const char *prefix : {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-32", "UTF32", "UCS", "ISO-10646"})
    if (name.starts_with(prefix))
      return true;
  return false;
}

struct THandlerClose {
  void operator()(xmlCharEncodingHandler *handler) const { xmlCharEncCloseFunc(handler); }
};
// libxml2's handler for an encoding, found the way its parser finds it (its
// alias table first: "Shift_JIS" is CP932 here). An iconv handler is a fresh
// one per lookup, so its conversion state starts clean.
using THandler = std::unique_ptr<xmlCharEncodingHandler, THandlerClose>;

THandler FindHandler(const std::string &encoding) {
  return THandler(xmlFindCharEncodingHandler(encoding.c_str()));
}

// Whether the handler converts both ways through iconv or a built-in
// function. A handler that libxml2 builds on ICU (names iconv does not know,
// such as "ShiftJIS") is not used: its conversion can hold characters back
// between calls, and a file in such an encoding is refused rather than
// risked.
bool ConvertsBothWays(const xmlCharEncodingHandler &handler) {
  return (handler.iconv_in || handler.input) && (handler.iconv_out || handler.output);
}

enum class TStep { Done, Unconvertible, Incomplete, OutputFull };

// One conversion call through either the handler's iconv descriptor or its
// built-in function. Advances `in`/`inLeft` and `out`/`outLeft`.
TStep Convert(xmlCharEncodingHandler &handler, bool toUtf8, const char *&in, size_t &inLeft, char *&out,
              size_t &outLeft) {
  iconv_t descriptor = toUtf8 ? handler.iconv_in : handler.iconv_out;
  if (descriptor) {
    char *input = const_cast<char *>(in); // iconv's signature; it does not write the input
    const size_t result = iconv(descriptor, in ? &input : nullptr, &inLeft, &out, &outLeft);
    in = input;
    if (result != static_cast<size_t>(-1))
      return TStep::Done;
    return errno == E2BIG ? TStep::OutputFull : errno == EILSEQ ? TStep::Unconvertible : TStep::Incomplete;
  }
  xmlCharEncodingOutputFunc function = toUtf8 ? handler.input : handler.output;
  if (!in)
    return TStep::Done; // built-in converters keep no state
  // A quarter of the output space as input: no character grows more than
  // that, so a call that stops early stopped at a character it cannot take.
  size_t chunk = std::min(inLeft, outLeft / 4);
  if (!toUtf8)
    while (chunk > 0 && chunk < inLeft && (static_cast<unsigned char>(in[chunk]) & 0xC0) == 0x80)
      --chunk; // not inside a UTF-8 sequence
  int inLength = static_cast<int>(chunk);
  int outLength = static_cast<int>(outLeft);
  const size_t offered = chunk;
  const int result = function(reinterpret_cast<unsigned char *>(out), &outLength,
                              reinterpret_cast<const unsigned char *>(in), &inLength);
  in += inLength;
  inLeft -= static_cast<size_t>(inLength);
  out += outLength;
  outLeft -= static_cast<size_t>(outLength);
  if (result == -2)
    return TStep::Unconvertible;
  if (static_cast<size_t>(inLength) == offered)
    return inLeft == 0 ? TStep::Done : TStep::OutputFull;
  return TStep::Incomplete; // the input ends inside a character
}

// Where in a serialised document a character reference would change the
// document: the names and the rest of a tag, comments, CDATA sections and
// processing instructions. Text and attribute values take references. Asked
// for increasing offsets.
class TMarkupCursor {
public:
  explicit TMarkupCursor(std::string_view text) : FText(text) {}

  bool InMarkup(size_t offset) {
    while (FEnd <= offset && FEnd < FText.size()) {
      const size_t start = FText.find('<', FEnd);
      if (start == std::string_view::npos) {
        FStart = FEnd = FText.size();
        break;
      }
      FStart = start;
      FEnd = EndOf(start);
    }
    return FStart <= offset && offset < FEnd && !InAttributeValue(offset);
  }

private:
  size_t EndOf(size_t start) {
    FValues.clear();
    for (const auto &[open, close] : {std::pair{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}})
      if (FText.substr(start).starts_with(open))
        return After(FText.find(close, start), std::string_view(close).size());
    return EndOfTag(start);
  }
  // The end of an element's tag; its quoted attribute values go to FValues.
  size_t EndOfTag(size_t start) {
    char quote = 0;
    size_t valueStart = 0;
    for (size_t i = start + 1; i < FText.size(); ++i) {
      const char c = FText[i];
      if (quote && c == quote) {
        FValues.emplace_back(valueStart, i);
        quote = 0;
      } else if (!quote && (c == '"' || c == '\'')) {
        quote = c;
        valueStart = i + 1;
      } else if (!quote && c == '>') {
        return i + 1;
      }
    }
    return FText.size();
  }
  bool InAttributeValue(size_t offset) const {
    return std::any_of(FValues.begin(), FValues.end(),
                       [&](const auto &value) { return value.first <= offset && offset < value.second; });
  }
  size_t After(size_t found, size_t length) const {
    return found == std::string_view::npos ? FText.size() : found + length;
  }

  std::string_view FText;
  size_t FStart = 0;
  size_t FEnd = 0;
  std::vector<std::pair<size_t, size_t>> FValues; // [first, end) of each value in the current tag
};

// The code point of the UTF-8 character at the start of `text` and its length.
std::pair<char32_t, size_t> Utf8Character(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size())
    return {lead, 1};
  char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i)
    code = (code << 6) | (byte(i) & 0x3F);
  return {code, length};
}

// Runs `input` through the handler in one direction, appending to `output`.
// `onUnconvertible` is told the offset of a character the conversion failed
// on and returns how many bytes to skip; it may append to `output` itself.
template <typename TOnUnconvertible>
void ConvertAll(xmlCharEncodingHandler &handler, bool toUtf8, std::string_view input, std::string &output,
                TOnUnconvertible onUnconvertible) {
  std::array<char, 16384> buffer;
  const char *in = input.data();
  size_t inLeft = input.size();
  for (;;) {
    char *out = buffer.data();
    size_t outLeft = buffer.size();
    const TStep step = Convert(handler, toUtf8, in, inLeft, out, outLeft);
    output.append(buffer.data(), buffer.size() - outLeft);
    if (step == TStep::Done && inLeft == 0)
      break;
    if (step == TStep::OutputFull)
      continue;
    const size_t skip = onUnconvertible(static_cast<size_t>(in - input.data()));
    in += skip;
    inLeft -= skip;
  }
  // The closing shift sequence of a stateful encoding (ISO-2022-JP...).
  const char *none = nullptr;
  size_t noneLeft = 0;
  char *out = buffer.data();
  size_t outLeft = buffer.size();
  Convert(handler, toUtf8, none, noneLeft, out, outLeft);
  output.append(buffer.data(), buffer.size() - outLeft);
}

} // namespace

std::optional<std::string> OwnConvertedEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !std::isspace(static_cast<unsigned char>(bytes[5])))
    return std::nullopt;
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos)
    return std::nullopt;
  at += 8;
  const auto skipSpace = [&] {
    while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at])))
      ++at;
  };
  skipSpace();
  if (at >= declaration.size() || declaration[at] != '=')
    return std::nullopt;
  ++at;
  skipSpace();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
    return std::nullopt;
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos)
    return std::nullopt;
  const std::string name(declaration.substr(at + 1, close - at - 1));
  // XML's EncName: a letter, then letters, digits, ".", "_" and "-".
  const bool wellFormed = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                          std::all_of(name.begin(), name.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
                          });
  if (!wellFormed || !IsOwnConvertedEncoding(name))
    return std::nullopt;
  return name;
}

bool IsOwnConvertedEncoding(const std::string &encoding) {
  if (IsLeftToLibxml(encoding))
    return false;
  return FindHandler(encoding) != nullptr;
}

std::string DecodeToUtf8(std::string_view bytes, const std::string &encoding, const std::string &fileName) {
  const THandler handler = FindHandler(encoding);
  if (!handler || !ConvertsBothWays(*handler))
    throw ESettingsError("the settings file \"" + fileName + "\" is in the encoding " + encoding +
                         ", which is not read here (Shift_JIS or UTF-8 are)");
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 2);
  ConvertAll(*handler, true, bytes, utf8, [&](size_t offset) -> size_t {
    throw ESettingsError("the settings file \"" + fileName + "\" cannot be read: the byte at offset " +
                         std::to_string(offset) + " is not valid " + encoding);
  });
  return utf8;
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string &encoding) {
  const THandler handler = FindHandler(encoding);
  if (!handler || !ConvertsBothWays(*handler))
    throw ESettingsError("the settings cannot be written in the encoding " + encoding);
  std::string bytes;
  bytes.reserve(utf8.size());
  TMarkupCursor markup(utf8);
  ConvertAll(*handler, false, utf8, bytes, [&](size_t offset) -> size_t {
    const auto [code, length] = Utf8Character(utf8.substr(offset));
    if (markup.InMarkup(offset)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04lX", static_cast<unsigned long>(code));
      throw ESettingsError("the settings cannot be encoded in " + encoding + ": markup holds " + name +
                           ", which the encoding lacks");
    }
    // The reference goes through the same conversion, so that a stateful
    // encoding shifts back to ASCII first.
    const std::string reference = "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    ConvertAll(*handler, false, reference, bytes, [&](size_t) -> size_t {
      throw ESettingsError("the settings cannot be encoded in " + encoding);
    });
    return length;
  });
  return bytes;
}
