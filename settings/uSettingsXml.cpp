#include "settings/uSettingsXml.h"

#include "settings/uSettingsEncoding.h"

#include <climits>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <new>

namespace {

struct TParserCtxtFree {
  void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};
using TParserCtxt = std::unique_ptr<xmlParserCtxt, TParserCtxtFree>;

const char *AsChars(const xmlChar *text) { return reinterpret_cast<const char *>(text); }
const xmlChar *AsXml(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

// Marks a parser context whose document brought a document type declaration.
char DoctypeRefused;

// Replaces libxml2's internal-subset handler: a settings file has no DTD, and
// stopping here keeps every entity declaration, internal or external, from
// ever being read.
void RefuseDoctype(void *userData, const xmlChar *, const xmlChar *, const xmlChar *) {
  auto *context = static_cast<xmlParserCtxt *>(userData);
  context->_private = &DoctypeRefused;
  xmlStopParser(context);
}

// Collects the first error libxml2 reports on this thread while it lives,
// instead of letting libxml2 print it. The encoding layer reports its errors
// without a parser context, so a parser context's own handler would miss them.
class TXmlErrorCollector {
public:
  TXmlErrorCollector() : FOldHandler(xmlStructuredError), FOldContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, Collect);
  }
  ~TXmlErrorCollector() { xmlSetStructuredErrorFunc(FOldContext, FOldHandler); }
  TXmlErrorCollector(const TXmlErrorCollector &) = delete;
  TXmlErrorCollector &operator=(const TXmlErrorCollector &) = delete;

  std::string Text() const { return FText.empty() ? "not well-formed XML" : FText; }

private:
  static void Collect(void *self, xmlError *error) {
    auto &text = static_cast<TXmlErrorCollector *>(self)->FText;
    if (!text.empty() || !error || error->level < XML_ERR_ERROR || !error->message)
      return;
    text = error->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    if (error->line > 0)
      text = "line " + std::to_string(error->line) + ": " + text;
  }

  xmlStructuredErrorFunc FOldHandler;
  void *FOldContext;
  std::string FText;
};

bool IsLayoutWhitespace(const xmlChar *text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
      return false;
  return true;
}

// "\n" -> "\r\n" for every LF that has no CR before it.
std::string WithCrLf(const char *text) {
  std::string result;
  for (const char *p = text; *p; ++p) {
    if (*p == '\n' && (p == text || p[-1] != '\r'))
      result += '\r';
    result += *p;
  }
  return result;
}

// Text as libxml2 escapes it, with every LF written as CR LF. A CR stays a
// reference, so that the text reads back as it was: the parser turns a CR LF
// in the file into LF, as the LF it came from.
std::string EscapedTextWithCrLf(const char *text) {
  std::string result;
  for (const char *p = text; *p; ++p) {
    switch (*p) {
    case '&': result += "&amp;"; break;
    case '<': result += "&lt;"; break;
    case '>': result += "&gt;"; break;
    case '\r': result += "&#13;"; break;
    case '\n': result += "\r\n"; break;
    default: result += *p;
    }
  }
  return result;
}

// Writes the node's text as it is, unescaped (libxml2 writes a text node
// named xmlStringTextNoenc so).
void SetVerbatimText(xmlNode *node, const std::string &text) {
  xmlNodeSetContent(node, AsXml(text.c_str()));
  node->name = xmlStringTextNoenc;
}

// The parser turns every CR LF into LF, and libxml2's writer writes an LF as
// it is (and a CR in text as "&#13;"). Every line end in the file is CR LF:
// whitespace between elements is layout and written with CR LF, a text's LF
// as CR LF with the text escaped here, and comments, CDATA sections and
// processing instructions, which libxml2 writes unescaped, get CR LF in
// their content. Changes the nodes from `first` on and below them; meant for
// a copy of the document.
void MarkLineEnds(xmlNode *first) {
  bool holdsElements = false;
  for (const xmlNode *node = first; node; node = node->next)
    holdsElements = holdsElements || node->type == XML_ELEMENT_NODE;
  for (xmlNode *node = first; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE)
      MarkLineEnds(node->children);
    else if (node->type == XML_TEXT_NODE && holdsElements && IsLayoutWhitespace(node->content))
      SetVerbatimText(node, WithCrLf(AsChars(node->content)));
    else if (node->type == XML_TEXT_NODE && node->content && xmlStrchr(node->content, '\n'))
      SetVerbatimText(node, EscapedTextWithCrLf(AsChars(node->content)));
    else if ((node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE || node->type == XML_CDATA_SECTION_NODE) &&
             node->content)
      xmlNodeSetContent(node, AsXml(WithCrLf(AsChars(node->content)).c_str()));
  }
}

int AppendToString(void *target, const char *bytes, int length) {
  static_cast<std::string *>(target)->append(bytes, static_cast<size_t>(length));
  return length;
}

struct TSaveCtxtClose {
  void operator()(xmlSaveCtxt *context) const { xmlSaveClose(context); }
};
using TSaveCtxt = std::unique_ptr<xmlSaveCtxt, TSaveCtxtClose>;

// Writes `text` through the context's encoder as it is, unescaped (libxml2
// writes a text node named xmlStringTextNoenc so).
void SaveVerbatim(xmlSaveCtxt *context, xmlDoc *document, const std::string &text, const char *encoding) {
  xmlNode *node = xmlNewDocText(document, AsXml(text.c_str()));
  if (!node)
    throw std::bad_alloc();
  node->name = xmlStringTextNoenc;
  const long written = xmlSaveTree(context, node);
  xmlFreeNode(node);
  if (written < 0)
    throw ESettingsError(std::string("the settings cannot be encoded in ") + encoding);
}

std::string Declaration(const xmlDoc *document) {
  std::string text = "<?xml version=\"";
  text += document->version ? AsChars(document->version) : "1.0";
  text += '"';
  if (document->encoding)
    text += std::string(" encoding=\"") + AsChars(document->encoding) + '"';
  if (document->standalone == 1)
    text += " standalone=\"yes\"";
  else if (document->standalone == 0)
    text += " standalone=\"no\"";
  return text + "?>\r\n";
}

} // namespace

void InitSettingsXml() {
  static const bool initialised = [] {
    xmlInitParser();
    // libxml2 looks an encoding's name up in its alias table before asking
    // iconv; both spellings its parser uses for Shift_JIS are mapped.
    xmlAddEncodingAlias("CP932", "Shift_JIS");
    xmlAddEncodingAlias("CP932", "Shift-JIS");
    return true;
  }();
  (void)initialised;
}

TXmlDoc NewSettingsDocument() {
  InitSettingsXml();
  TXmlDoc document(xmlNewDoc(AsXml("1.0")));
  if (!document)
    throw std::bad_alloc();
  document->encoding = xmlStrdup(AsXml("Shift_JIS"));
  return document;
}

TXmlDoc ParseSettingsDocument(std::string_view bytes, const std::string &fileName) {
  InitSettingsXml();
  if (bytes.size() > INT_MAX)
    throw ESettingsError("the settings file \"" + fileName + "\" is too large");
  // A file in an encoding converted here reaches libxml2 as UTF-8; the
  // document keeps the declared name, so that it is saved the same way.
  const std::optional<std::string> ownEncoding = OwnConvertedEncoding(bytes);
  std::string utf8;
  if (ownEncoding) {
    utf8 = DecodeToUtf8(bytes, *ownEncoding, fileName);
    bytes = utf8;
  }
  TXmlErrorCollector errors;
  TParserCtxt context(xmlNewParserCtxt());
  if (!context)
    throw std::bad_alloc();
  context->sax->internalSubset = RefuseDoctype;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_XINCLUDE: nothing is
  // substituted or loaded.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
  TXmlDoc document(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                     fileName.c_str(), ownEncoding ? "UTF-8" : nullptr, options));
  if (context->_private == &DoctypeRefused)
    throw ESettingsError("the settings file \"" + fileName +
                         "\" has a document type declaration, which settings files must not have");
  if (!document || !context->wellFormed || !xmlDocGetRootElement(document.get()))
    throw ESettingsError("the settings file \"" + fileName + "\" cannot be read: " +
                         errors.Text());
  if (ownEncoding) {
    xmlFree(const_cast<xmlChar *>(document->encoding));
    document->encoding = xmlStrdup(AsXml(ownEncoding->c_str()));
  }
  return document;
}

std::string SerializeSettingsDocument(xmlDoc *document) {
  TXmlErrorCollector errors; // a character the encoding lacks is written as a reference, not printed
  const std::string declared = document->encoding ? AsChars(document->encoding) : "UTF-8";
  const bool ownEncoding = IsOwnConvertedEncoding(declared);
  // libxml2 writes UTF-8 for an encoding converted here, as a whole afterwards.
  const char *encoding = ownEncoding ? "UTF-8" : declared.c_str();
  // The line ends are changed in a copy: the values the program reads keep their LF.
  const TXmlDoc copy(xmlCopyDoc(document, 1));
  if (!copy)
    throw std::bad_alloc();
  xmlDoc *const written = copy.get();
  MarkLineEnds(written->children);
  // One context for the whole file: every byte, the declaration and the line
  // breaks included, goes through the same encoder, so that an encoding of
  // two bytes a character (UTF-16) is written whole, with one byte order mark.
  std::string bytes;
  TSaveCtxt context(xmlSaveToIO(AppendToString, nullptr, &bytes, encoding, XML_SAVE_NO_DECL));
  if (!context)
    throw ESettingsError(std::string("the settings cannot be written in the encoding ") + encoding);
  SaveVerbatim(context.get(), written, Declaration(written), encoding);
  for (xmlNode *node = written->children; node; node = node->next) {
    if (xmlSaveTree(context.get(), node) < 0)
      throw ESettingsError(std::string("the settings cannot be encoded in ") + encoding);
    SaveVerbatim(context.get(), written, "\r\n", encoding);
  }
  if (xmlSaveClose(context.release()) < 0)
    throw ESettingsError(std::string("the settings cannot be encoded in ") + encoding);
  return ownEncoding ? EncodeFromUtf8(bytes, declared) : bytes;
}
