#include "settings/IniSetting.h"

#include "platform/uAtomicFile.h"
#include "platform/uCodePage.h"
#include "settings/uSettingsLocation.h"
#include "settings/uSettingsXml.h"

#include <charconv>
#include <new>
#include <system_error>

namespace {

const char *const ValuesElementName = "内容保存";
const char *const RootElementName = "Pravon2";
const char *const IndentString = "  ";
// Far above any real settings file (a few hundred bytes); a path that leads
// to something endless (a link to /dev/zero) is refused here.
constexpr size_t MaxSettingsFileSize = 1 << 20;

const xmlChar *AsXml(const char *text) { return reinterpret_cast<const xmlChar *>(text); }
const char *AsChars(const xmlChar *text) { return reinterpret_cast<const char *>(text); }

// Links a node that is not yet in the tree as parent's last child. libxml2
// merges a text node into a text node before it and frees the one given, so
// the node that holds the content is returned.
xmlNode *AppendChild(xmlNode *parent, xmlNode *node) {
  if (!node)
    throw std::bad_alloc();
  xmlNode *added = xmlAddChild(parent, node);
  if (!added) {
    xmlFreeNode(node);
    throw std::bad_alloc();
  }
  return added;
}

void AppendText(xmlNode *parent, const std::string &text) {
  AppendChild(parent, xmlNewDocText(parent->doc, AsXml(text.c_str())));
}

// The depth of an element: 1 for the document element.
int Depth(const xmlNode *element) {
  int depth = 0;
  for (; element && element->type == XML_ELEMENT_NODE; element = element->parent)
    ++depth;
  return depth;
}

std::string Indent(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i)
    text += IndentString;
  return text;
}

// Whether what `parent` holds so far ends at the start of a line: in a line
// break and nothing but spaces after it (what the store itself leaves after
// each element it adds).
bool EndsAtLineStart(const xmlNode *parent) {
  const xmlNode *last = parent->last;
  if (!last || last->type != XML_TEXT_NODE || !last->content)
    return false;
  const std::string text = AsChars(last->content);
  const size_t lineBreak = text.find_last_of("\r\n");
  return lineBreak != std::string::npos && text.find_first_not_of(" \t", lineBreak + 1) == std::string::npos;
}

// Appends a new element `name` to `parent` on a line of its own, indented two
// spaces per level below the root, keeping the closing tag of `parent` on
// its own line at parent's indentation. A loaded parent whose content does
// not end in a line break (an element written right before its closing tag)
// gets one first, so that the new element does not share that line.
xmlNode *AppendIndentedElement(xmlNode *parent, const std::string &name) {
  const std::string lineEnd = "\r\n" + Indent(Depth(parent) - 1);
  if (!EndsAtLineStart(parent))
    AppendText(parent, lineEnd);
  AppendText(parent, IndentString);
  xmlNode *element = AppendChild(parent, xmlNewDocNode(parent->doc, nullptr, AsXml(name.c_str()), nullptr));
  AppendText(parent, lineEnd);
  return element;
}

// The first child element named exactly `name` (a prefixed name such as
// "a:TOP" is not "TOP"); appended when there is none.
xmlNode *FindOrAppendElement(xmlNode *parent, const std::string &name) {
  for (xmlNode *child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && (!child->ns || !child->ns->prefix) &&
        name == AsChars(child->name))
      return child;
  return AppendIndentedElement(parent, name);
}

// The one text or CDATA node of a value element; null when it is empty.
xmlNode *SingleTextNode(xmlNode *element, const std::string &name) {
  xmlNode *child = element->children;
  if (!child)
    return nullptr;
  if (child == element->last && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
    return child;
  throw ESettingsError("the settings element \"" + name + "\" does not contain a single text node");
}

// XML 1.0 has no way, not even a character reference, to hold these.
bool HoldsForbiddenCharacter(const std::string &utf8) {
  for (const unsigned char c : utf8)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      return true;
  return false;
}

// Decimal, an optional leading "-", nothing else; false outside 32 bits.
bool ParseInteger(const std::string &text, int &value) {
  if (text.empty())
    return false;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

TXmlDoc NewDocumentWithRoot() {
  TXmlDoc document = NewSettingsDocument();
  xmlNode *root = xmlNewDocNode(document.get(), nullptr, AsXml(RootElementName), nullptr);
  if (!root)
    throw std::bad_alloc();
  xmlDocSetRootElement(document.get(), root);
  return document;
}

TXmlDoc LoadOrCreate(const std::string &fileName) {
  std::string bytes;
  try {
    if (!ReadWholeFile(fileName, bytes, MaxSettingsFileSize))
      return NewDocumentWithRoot();
  } catch (const std::system_error &error) {
    throw ESettingsError("the settings file cannot be read: " + std::string(error.what()));
  }
  return ParseSettingsDocument(bytes, fileName);
}

} // namespace

void TIniSet::TDocumentFree::operator()(_xmlDoc *document) const { xmlFreeDoc(document); }

TIniSet::TIniSet(const std::string &fileName) : TIniSet(fileName, true) {}

TIniSet::TIniSet(const std::string &fileName, bool saves)
    : FDocument((saves ? LoadOrCreate(fileName) : NewDocumentWithRoot()).release()), FValues(nullptr),
      FFileName(fileName), FSaves(saves) {
  FValues = FindOrAppendElement(xmlDocGetRootElement(FDocument.get()), ValuesElementName);
}

std::unique_ptr<TIniSet> TIniSet::CreateUnsaved(const std::string &fileName) {
  return std::unique_ptr<TIniSet>(new TIniSet(fileName, false));
}

TIniSet::~TIniSet() = default;

void TIniSet::Save() {
  if (!FSaves)
    return;
  const std::string bytes = SerializeSettingsDocument(FDocument.get());
  try {
    SaveSettingsFile(FFileName, bytes);
  } catch (const std::system_error &error) {
    throw ESettingsError("the settings file cannot be written: " + std::string(error.what()));
  }
  RemoveStaleTemporaryFiles(FFileName); // left by saves that were killed midway
}

const std::string &TIniSet::FileName() const { return FFileName; }

xmlNode *TIniSet::ValueElement(const std::string &name) { return FindOrAppendElement(FValues, name); }

xmlNode *TIniSet::ValueTextNode(const std::string &name) {
  try {
    return SingleTextNode(ValueElement(name), name);
  } catch (const ESettingsError &) {
    // The user's file holds something this program cannot read back; saving
    // would overwrite it with what the program could make of it.
    FSaves = false;
    throw;
  }
}

std::string TIniSet::ReadValue(const std::string &name) {
  const xmlNode *text = ValueTextNode(name);
  return text && text->content ? Utf8ToCp932(AsChars(text->content)) : std::string();
}

void TIniSet::WriteValue(const std::string &name, const std::string &text) {
  const std::string utf8 = Cp932ToUtf8(text);
  if (HoldsForbiddenCharacter(utf8))
    throw ESettingsError("the settings element \"" + name + "\" cannot hold a control character");
  if (xmlNode *node = ValueTextNode(name))
    xmlNodeSetContent(node, AsXml(utf8.c_str()));
  else
    AppendChild(ValueElement(name), xmlNewDocText(FDocument.get(), AsXml(utf8.c_str())));
}

int TIniSet::ReadInteger(const std::string &name, int defaultValue) {
  int value = 0;
  return ParseInteger(ReadValue(name), value) ? value : defaultValue;
}

void TIniSet::WriteInteger(const std::string &name, int value) { WriteValue(name, std::to_string(value)); }

int TIniSet::Top() { return ReadInteger("TOP", 0); }
void TIniSet::SetTop(int value) { WriteInteger("TOP", value); }
int TIniSet::Left() { return ReadInteger("LEFT", 0); }
void TIniSet::SetLeft(int value) { WriteInteger("LEFT", value); }
int TIniSet::Width() { return ReadInteger("WIDTH", 400); }
void TIniSet::SetWidth(int value) { WriteInteger("WIDTH", value); }
int TIniSet::Height() { return ReadInteger("HEIGHT", 400); }
void TIniSet::SetHeight(int value) { WriteInteger("HEIGHT", value); }
int TIniSet::Sound() { return ReadInteger("サウンド", 400); }
void TIniSet::SetSound(int value) { WriteInteger("サウンド", value); }
std::string TIniSet::Keys() { return ReadValue("keys"); }
void TIniSet::SetKeys(const std::string &text) { WriteValue("keys", text); }
