#pragma once
// The program's 8-bit texts (the keys text, the settings values) are in the
// Windows variant of Shift_JIS, CP932. Qt and libxml2 speak UTF-8; these
// convert between the two.

#include <string>
#include <string_view>

// Characters CP932 cannot hold become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// Bytes that are not CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// True for the first byte of a CP932 double-byte character.
bool IsCp932LeadByte(unsigned char byte);
