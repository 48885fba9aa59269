#pragma once
// The settings store: the program's only persistent state (window bounds,
// volume, keys text) in one XML file, Shift_JIS (CP932) encoded, root
// "Pravon2", values as elements below "内容保存".

#include "settings/uSettingsError.h"

#include <memory>
#include <string>

struct _xmlDoc;
struct _xmlNode;

class TIniSet {
public:
  // Loads fileName when a file exists there (ESettingsError when it cannot be read or parsed),
  // else builds the new document (declaration version 1.0, encoding Shift_JIS, root "Pravon2").
  explicit TIniSet(const std::string &fileName);
  // A store with a new document in memory that never writes: used after the file could not be loaded,
  // so the unreadable file is never saved over.
  static std::unique_ptr<TIniSet> CreateUnsaved(const std::string &fileName);
  ~TIniSet(); // releases; does NOT save (a destructor must not throw)
  TIniSet(const TIniSet &) = delete;
  TIniSet &operator=(const TIniSet &) = delete;

  // Writes the document as SaveSettingsFile does (through links; atomically, or in place when
  // only the file is writable or it has further names; never over a file the user may not
  // write); ESettingsError on failure. Nothing for an unsaved store, nor once a value could
  // not be read.
  void Save();
  const std::string &FileName() const;

  // Names are UTF-8 (source literals); texts are in the program's 8-bit encoding, CP932.
  // Both create the element when it is missing; both throw ESettingsError when
  // the element holds anything but one text (child elements, several nodes),
  // and from then on the store no longer saves: the file keeps what it holds.
  std::string ReadValue(const std::string &name);
  // Also throws ESettingsError for characters an XML file cannot hold (the
  // control characters other than tab, LF and CR), which would make the saved
  // file unreadable.
  void WriteValue(const std::string &name, const std::string &text);

  // A text that is not a decimal 32-bit integer (optional leading "-", no
  // sign "+", no spaces) reads as the default: Top 0, Left 0, Width 400,
  // Height 400, Sound 400.
  int Top();
  void SetTop(int value);
  int Left();
  void SetLeft(int value);
  int Width();
  void SetWidth(int value);
  int Height();
  void SetHeight(int value);
  int Sound();
  void SetSound(int value);
  std::string Keys();
  void SetKeys(const std::string &text);

private:
  struct TDocumentFree {
    void operator()(_xmlDoc *document) const;
  };
  TIniSet(const std::string &fileName, bool saves);
  _xmlNode *ValueElement(const std::string &name);
  // The single text node of a value element (null when empty); a value that
  // cannot be read stops the store from saving.
  _xmlNode *ValueTextNode(const std::string &name);
  int ReadInteger(const std::string &name, int defaultValue);
  void WriteInteger(const std::string &name, int value);

  std::unique_ptr<_xmlDoc, TDocumentFree> FDocument;
  _xmlNode *FValues; // the "内容保存" element, owned by FDocument
  std::string FFileName;
  bool FSaves;
};
