#pragma once
// Conversion of a whole settings file between the encoding its declaration
// names and the UTF-8 that libxml2 works in. libxml2 2.9 converts in chunks,
// and a chunk boundary that falls inside an iconv conversion can drop or
// misread a byte (a multi-byte value of a few kilobytes loses a character on
// save, or reads differently than it was written). Converting the whole text
// in one piece here leaves libxml2 nothing to convert.
//
// UTF-8 and the UTF-16/UCS family stay with libxml2: they need no conversion
// or are recognised by their byte order, not by the declaration.

#include <optional>
#include <string>
#include <string_view>

// The encoding named in the XML declaration at the very start of `bytes`
// ("<?xml ... encoding="..."?>", in ASCII), if there is one and it is one this
// unit converts; std::nullopt leaves the bytes to libxml2.
std::optional<std::string> OwnConvertedEncoding(std::string_view bytes);

// True when a document declared in `encoding` is written through
// EncodeFromUtf8 instead of libxml2's own encoder.
bool IsOwnConvertedEncoding(const std::string &encoding);

// `bytes` decoded from `encoding` to UTF-8. Throws ESettingsError naming
// `fileName` and the offset of the first byte that is not valid `encoding`.
std::string DecodeToUtf8(std::string_view bytes, const std::string &encoding, const std::string &fileName);

// `utf8`, a serialised document, in `encoding`. A character the encoding
// lacks is written as a character reference ("&#9312;") where it is text or
// an attribute value; in the rest of the markup (a name, a CDATA section, a
// comment, a processing instruction) a reference would change the document,
// so there it throws ESettingsError and nothing is written.
std::string EncodeFromUtf8(std::string_view utf8, const std::string &encoding);
