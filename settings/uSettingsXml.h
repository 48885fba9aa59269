#pragma once
// The libxml2 side of the settings store: owned documents, safe parsing and
// a serialisation that keeps the file's CR LF layout.

#include "settings/uSettingsError.h"

#include <libxml/tree.h>
#include <memory>
#include <string>
#include <string_view>

struct TXmlDocFree {
  void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

// Initialises libxml2 once per process and makes it read and write
// "Shift_JIS" as the Windows variant CP932, whose extra characters (circled
// numbers, the full-width tilde...) plain Shift_JIS cannot hold.
void InitSettingsXml();

// A new document: declaration version "1.0" with encoding "Shift_JIS", no root.
TXmlDoc NewSettingsDocument();

// Parses `bytes`, the content of the file `fileName` (named in errors). No
// network, no DTD, no entity expansion: a document type declaration is
// refused outright, so no entity can be declared, fetched or expanded.
// Throws ESettingsError naming the file and the first problem.
TXmlDoc ParseSettingsDocument(std::string_view bytes, const std::string &fileName);

// The whole document in the encoding its declaration names (UTF-8 when it
// names none), without libxml2's own line breaks or indentation. Every line
// ends in CR LF: between elements, and inside text, comments, CDATA sections
// and processing instructions too; the document itself is not changed (a
// text's line break stays the LF the parser made of it). Throws
// ESettingsError when the encoding cannot be written.
std::string SerializeSettingsDocument(xmlDoc *document);
