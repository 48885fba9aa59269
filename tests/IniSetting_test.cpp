// The settings store: the file's exact layout and encoding, what a loaded
// file keeps, the value rules, and that no failure costs the file on disk.

#include "settings/IniSetting.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The two Japanese element names as Shift_JIS bytes, written out so that the
// test does not depend on the converter it checks.
const std::string ValuesSjis = "\x93\xE0\x97\x65\x95\xDB\x91\xB6";
const std::string SoundSjis = "\x83\x54\x83\x45\x83\x93\x83\x68";
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";

// A Shift_JIS settings file whose values element holds `values`.
std::string SettingsFile(const std::string &values) {
  return Declaration + "<Pravon2>\r\n  <" + ValuesSjis + ">" + values + "</" + ValuesSjis + ">\r\n</Pravon2>\r\n";
}

// The six values in the order start-up reads them (a braced list is
// evaluated left to right): Top, Left, Width, Height, Keys, Sound.
using TValues = std::tuple<int, int, int, int, std::string, int>;
TValues ReadInStartUpOrder(TIniSet &settings) {
  return TValues{settings.Top(), settings.Left(), settings.Width(), settings.Height(), settings.Keys(), settings.Sound()};
}

// The text of the ESettingsError that loading `path` raises; empty when it loads.
std::string LoadError(const std::string &path) {
  try {
    TIniSet settings(path);
  } catch (const ESettingsError &error) {
    return error.what();
  }
  return {};
}

class IniSetting : public ::testing::Test {
protected:
  fs::path Path() const { return fs::path(Dir.path().toStdString()) / "pravon2.xml"; }
  std::string PathText() const { return Path().string(); }
  QTemporaryDir Dir;
};

} // namespace

TEST_F(IniSetting, FirstRunWritesTheDocumentedLayoutByteForByte) {
  const std::string expected = Declaration +
                               "<Pravon2>\r\n"
                               "  <" + ValuesSjis + ">\r\n"
                               "    <TOP>120</TOP>\r\n"
                               "    <LEFT>80</LEFT>\r\n"
                               "    <WIDTH>640</WIDTH>\r\n"
                               "    <HEIGHT>520</HEIGHT>\r\n"
                               "    <keys/>\r\n"
                               "    <" + SoundSjis + "/>\r\n"
                               "  </" + ValuesSjis + ">\r\n"
                               "</Pravon2>\r\n";
  {
    TIniSet settings(PathText());
    // Each read of a missing value adds its element.
    EXPECT_EQ(ReadInStartUpOrder(settings), TValues(0, 0, 400, 400, "", 400));
    settings.SetTop(120);
    settings.SetLeft(80);
    settings.SetWidth(640);
    settings.SetHeight(520);
    EXPECT_FALSE(fs::exists(Path())) << "only Save writes";
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), expected);

  // The next run reads it back, and saving it again changes nothing.
  TIniSet settings(PathText());
  EXPECT_EQ(ReadInStartUpOrder(settings), TValues(120, 80, 640, 520, "", 400));
  settings.Save();
  EXPECT_EQ(ReadFileBytes(Path()), expected);
}

TEST_F(IniSetting, ChangesReachTheFileOnlyThroughSave) {
  const std::string original = SettingsFile("<" + SoundSjis + ">700</" + SoundSjis + ">");
  WriteFileBytes(Path(), original);
  {
    TIniSet settings(PathText());
    settings.SetSound(900);
    settings.SetKeys("E=Q");
  } // destroyed without Save, like a process that was ended
  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_EQ(TIniSet(PathText()).Sound(), 700);
}

struct KeptFileCase {
  const char *what;
  std::string file;
  int width;
};

TEST_F(IniSetting, LoadedFileIsReadAndWrittenBackAsItWas) {
  const KeptFileCase cases[] = {
      {"foreign root, attributes, comments, other elements",
       Declaration + "<!-- before -->\r\n<Other a=\"1\" b=\"x&amp;y\">\r\n  <!-- note -->\r\n  <extra k=\"v\">text</extra>\r\n"
                     "  <" + ValuesSjis + " id=\"7\">\r\n    <WIDTH>800</WIDTH>\r\n    <more><deep>1</deep></more>\r\n"
                     "  </" + ValuesSjis + ">\r\n  <" + ValuesSjis + ">\r\n    <WIDTH>1</WIDTH>\r\n  </" + ValuesSjis +
                     ">\r\n</Other>\r\n<?pi data?>\r\n",
       800},
      {"UTF-8 file stays UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Pravon2>\r\n  <内容保存>\r\n    <WIDTH>801</WIDTH>\r\n"
       "    <keys>ü①</keys>\r\n  </内容保存>\r\n</Pravon2>\r\n",
       801},
      {"standalone declaration, tabs and no indentation at all",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r\n<Pravon2><" + ValuesSjis +
           ">\t<WIDTH>802</WIDTH></" + ValuesSjis + "></Pravon2>\r\n",
       802},
      {"CDATA value, escaped characters and an attribute with a line break",
       SettingsFile("\r\n    <WIDTH><![CDATA[803]]></WIDTH>\r\n    <keys a=\"1&#10;2\">&lt;E&gt;&amp;&#13;</keys>\r\n  "),
       803},
  };
  for (const KeptFileCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path(), c.file);
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Width(), c.width);
    settings.Save();
    EXPECT_EQ(ReadFileBytes(Path()), c.file);
  }
}

TEST_F(IniSetting, EscapedTextIsReadAsItsCharacters) {
  WriteFileBytes(Path(), SettingsFile("<keys>&lt;E&gt;&amp;&#13;&#x41;</keys>"));
  EXPECT_EQ(TIniSet(PathText()).Keys(), "<E>&\rA");
}

TEST_F(IniSetting, MissingValuesElementIsAppendedToTheRoot) {
  WriteFileBytes(Path(), Declaration + "<Root><other/></Root>");
  {
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Top(), 0);
    EXPECT_EQ(settings.Width(), 400);
    EXPECT_EQ(settings.Sound(), 400);
    EXPECT_EQ(settings.Keys(), "");
    settings.Save();
  }
  // Each element the store adds stands on a line of its own, also after an
  // element that the loaded file ended its line with.
  EXPECT_EQ(ReadFileBytes(Path()), Declaration + "<Root><other/>\r\n  <" + ValuesSjis + ">\r\n    <TOP/>\r\n    <WIDTH/>\r\n    <" +
                                   SoundSjis + "/>\r\n    <keys/>\r\n  </" + ValuesSjis + ">\r\n</Root>\r\n");
}

struct IntegerCase {
  std::string text;
  int read;
};

// Only what a decimal 32-bit integer is counts: an optional "-" and digits.
// "+5" is not a valid integer text here (the store never writes a "+"), while
// leading zeros are still a decimal number: "007" reads as 7.
TEST_F(IniSetting, IntegersOutsideTheDecimal32BitFormReadAsDefault) {
  const IntegerCase cases[] = {
      {"abc", 400},          {"", 400},           {"2147483648", 400}, {"-2147483649", 400},
      {" 5", 400},           {"5 ", 400},         {"+5", 400},         {"5a", 400},
      {"-", 400},            {"0x10", 400},       {"1e3", 400},        {"\x82\x54", 400},
      {"007", 7},            {"-25", -25},        {"-0", 0},           {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const IntegerCase &c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    WriteFileBytes(Path(), SettingsFile("<WIDTH>" + c.text + "</WIDTH>"));
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Width(), c.read);
    EXPECT_EQ(settings.ReadValue("WIDTH"), c.text) << "the text stays until the value is written";
  }
}

TEST_F(IniSetting, IntegersAreWrittenInDecimal) {
  {
    TIniSet settings(PathText());
    settings.SetLeft(-25);
    settings.SetTop(-2147483647 - 1);
    settings.SetSound(10000);
    EXPECT_EQ(settings.ReadValue("LEFT"), "-25");
    EXPECT_EQ(settings.ReadValue("TOP"), "-2147483648");
    EXPECT_EQ(settings.ReadValue("サウンド"), "10000");
    settings.Save();
  }
  TIniSet settings(PathText());
  EXPECT_EQ(settings.Left(), -25);
  EXPECT_EQ(settings.Top(), -2147483647 - 1);
  EXPECT_EQ(settings.Sound(), 10000);
}

TEST_F(IniSetting, FirstOfTwoEqualElementsIsReadAndWritten) {
  WriteFileBytes(Path(), SettingsFile("<HEIGHT>300</HEIGHT><HEIGHT>310</HEIGHT>"));
  {
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Height(), 300);
    settings.SetHeight(500);
    EXPECT_EQ(settings.Height(), 500);
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), SettingsFile("<HEIGHT>500</HEIGHT><HEIGHT>310</HEIGHT>"));
}

TEST_F(IniSetting, NamesMatchExactly) {
  WriteFileBytes(Path(), SettingsFile("<height>1</height><p:HEIGHT xmlns:p=\"urn:p\">2</p:HEIGHT><HEIGHTS>3</HEIGHTS>"));
  TIniSet settings(PathText());
  EXPECT_EQ(settings.Height(), 400);
  settings.SetHeight(5);
  settings.Save();
  EXPECT_EQ(ReadFileBytes(Path()),
            SettingsFile("<height>1</height><p:HEIGHT xmlns:p=\"urn:p\">2</p:HEIGHT><HEIGHTS>3</HEIGHTS>\r\n    <HEIGHT>5</HEIGHT>\r\n  "));
}

struct ValueShapeCase {
  const char *what;
  std::string element;
  bool single; // holds one text or nothing
  std::string read;
};

TEST_F(IniSetting, ValueElementMustHoldOneTextAtMost) {
  const ValueShapeCase cases[] = {
      {"empty tag", "<keys/>", true, ""},
      {"start and end tag", "<keys></keys>", true, ""},
      {"text", "<keys>E=E</keys>", true, "E=E"},
      {"CDATA section", "<keys><![CDATA[a<b]]></keys>", true, "a<b"},
      {"child element", "<keys><b/></keys>", false, ""},
      {"text and element", "<keys>a<b/>c</keys>", false, ""},
      {"text and comment", "<keys>a<!--c--></keys>", false, ""},
      {"CDATA and text", "<keys><![CDATA[a]]>b</keys>", false, ""},
      {"processing instruction", "<keys><?p x?></keys>", false, ""},
  };
  for (const ValueShapeCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path(), SettingsFile(c.element));
    TIniSet settings(PathText());
    if (c.single) {
      EXPECT_EQ(settings.Keys(), c.read);
      settings.SetKeys("R=R");
      EXPECT_EQ(settings.Keys(), "R=R");
      continue;
    }
    try {
      settings.Keys();
      ADD_FAILURE() << "reading did not fail";
    } catch (const ESettingsError &error) {
      EXPECT_NE(std::string(error.what()).find("\"keys\" does not contain a single text node"), std::string::npos)
          << error.what();
    }
    EXPECT_THROW(settings.SetKeys("R=R"), ESettingsError);
    settings.Save();
    EXPECT_EQ(ReadFileBytes(Path()), SettingsFile(c.element)) << "a failed write changes nothing";
  }
}

TEST_F(IniSetting, WrittenCdataStaysCdata) {
  WriteFileBytes(Path(), SettingsFile("<keys><![CDATA[x]]></keys>"));
  {
    TIniSet settings(PathText());
    settings.SetKeys("E=<");
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), SettingsFile("<keys><![CDATA[E=<]]></keys>"));
}

// U+2460 (circled one) and U+FF5E (full-width tilde) exist only in the Windows
// variant of Shift_JIS: 87 40 and 81 60.
TEST_F(IniSetting, WindowsOnlyCharactersSurviveLoadAndSave) {
  const std::string windowsOnly = "\x87\x40\x81\x60";
  const std::string file = SettingsFile("<keys>E=" + windowsOnly + "</keys>");
  WriteFileBytes(Path(), file);
  {
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Keys(), "E=" + windowsOnly);
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), file);
  {
    TIniSet settings(PathText());
    settings.SetKeys("R=" + windowsOnly + "\x83\x5C"); // 83 5C: a second byte that is a backslash
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), SettingsFile("<keys>R=" + windowsOnly + "\x83\x5C</keys>"));
  EXPECT_EQ(TIniSet(PathText()).Keys(), "R=" + windowsOnly + "\x83\x5C");
}

// The two element names in EUC-JP, for files that declare it.
const std::string ValuesEuc = "\xC6\xE2\xCD\xC6\xCA\xDD\xC2\xB8";
const std::string SoundEuc = "\xA5\xB5\xA5\xA6\xA5\xF3\xA5\xC9";

std::string EucSettingsFile(const std::string &values) {
  return "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\r\n<Pravon2>\r\n  <" + ValuesEuc + ">" + values + "</" +
         ValuesEuc + ">\r\n</Pravon2>\r\n";
}

std::string Repeated(const std::string &unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += unit;
  return text;
}

// Values of a few kilobytes of multi-byte text with an ASCII character in the
// middle, swept over lengths that put the file's 4 KB mark at every byte
// around it: the file is converted as a whole, so no byte is lost or misread
// where one conversion step would end and the next begin.
TEST_F(IniSetting, LongMultiByteValuesLoadAndSaveUnchanged) {
  const std::pair<const char *, std::function<std::string(int)>> cases[] = {
      {"Shift_JIS, one byte a character",
       [](int half) {
         const std::string katakana = Repeated("\xC2", half);
         return SettingsFile("<keys>" + katakana + ":" + katakana + "</keys>");
       }},
      {"EUC-JP, two bytes a character",
       [](int half) {
         const std::string kanji = Repeated("\xC2\xC2", half / 2);
         return EucSettingsFile("<keys>" + kanji + ":" + kanji + "</keys><" + SoundEuc + ">450</" + SoundEuc + ">");
       }},
  };
  for (const auto &[what, makeFile] : cases) {
    for (int half = 1900; half <= 2100; ++half) {
      SCOPED_TRACE(std::string(what) + ", " + std::to_string(half) + " bytes each side");
      const std::string file = makeFile(half);
      WriteFileBytes(Path(), file);
      std::string keys;
      {
        TIniSet settings(PathText());
        keys = settings.Keys();
        settings.SetKeys(keys);
        settings.Save();
      }
      const std::string saved = ReadFileBytes(Path());
      ASSERT_EQ(saved.substr(0, saved.find("</keys>")), file.substr(0, file.find("</keys>")));
      ASSERT_EQ(TIniSet(PathText()).Keys(), keys);
    }
  }
}

// EUC-JP has no circled numbers. In a value such a character is written as a
// character reference and reads back as itself; an element name the encoding
// cannot hold cannot be written at all, and the file is left as it was.
TEST_F(IniSetting, ACharacterTheEncodingLacksIsAReferenceInTextAndAnErrorInAName) {
  WriteFileBytes(Path(), EucSettingsFile("<keys>E=Q</keys>"));
  {
    TIniSet settings(PathText());
    settings.SetKeys("E=\x87\x40"); // U+2460 in the store's Shift_JIS
    settings.Save();
  }
  EXPECT_NE(ReadFileBytes(Path()).find("<keys>E=&#9312;</keys>"), std::string::npos);
  EXPECT_EQ(TIniSet(PathText()).Keys(), "E=\x87\x40");

  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Pravon2>\xE9</Pravon2>\r\n";
  WriteFileBytes(Path(), latin1);
  TIniSet settings(PathText()); // the values element, named in kanji, is added
  EXPECT_EQ(settings.Width(), 400);
  EXPECT_THROW(settings.Save(), ESettingsError);
  EXPECT_EQ(ReadFileBytes(Path()), latin1);
}

TEST_F(IniSetting, ControlCharactersAreRefusedSoTheFileStaysReadable) {
  TIniSet settings(PathText());
  settings.SetKeys("E=E");
  EXPECT_THROW(settings.SetKeys("E=\x01"), ESettingsError);
  EXPECT_THROW(settings.SetKeys("E=\x1B"), ESettingsError);
  EXPECT_EQ(settings.Keys(), "E=E");
  settings.SetKeys("a\tb\r\nc"); // what XML can hold is kept exactly
  settings.Save();
  EXPECT_EQ(TIniSet(PathText()).Keys(), "a\tb\r\nc");
}

// A character reference stands for its character in an attribute value as
// in text: a hand-edited Shift_JIS file holding one for a character Shift_JIS
// lacks is saved, with the reference in its place.
TEST_F(IniSetting, ACharacterTheEncodingLacksIsAReferenceInAnAttributeValue) {
  const auto file = [](const std::string &reference) {
    return Declaration + "<Pravon2 note=\"" + reference + "\">\r\n  <" + ValuesSjis + " a=\"it's " + reference +
           "\">\r\n    <TOP>7</TOP>\r\n  </" + ValuesSjis + ">\r\n</Pravon2>\r\n";
  };
  WriteFileBytes(Path(), file("&#x1F600;"));
  {
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Top(), 7);
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), file("&#128512;"));
  TIniSet again(PathText());
  again.Save();
  EXPECT_EQ(ReadFileBytes(Path()), file("&#128512;")) << "the same character read back and written again";
}

// A saved file has CR LF line ends throughout: inside comments, processing
// instructions, CDATA sections and texts too. The text the program reads
// keeps the LF the parser made of a CR LF, before and after the save.
TEST_F(IniSetting, LineEndsInsideCommentsAndTextsStayCrLf) {
  const auto file = [](const std::string &keys) {
    return Declaration + "<!-- one\r\ntwo -->\r\n<Pravon2>\r\n  <" + ValuesSjis + ">\r\n    <!-- three\r\n    four -->\r\n" +
           "    <?pi five\r\nsix?>\r\n    <keys>" + keys + "</keys>\r\n    <note><![CDATA[a\r\nb]]></note>\r\n" +
           "    <blank>\r\n</blank>\r\n  </" + ValuesSjis + ">\r\n</Pravon2>\r\n";
  };
  WriteFileBytes(Path(), file("E=E,\r\nR=R &amp;\r\n"));
  {
    TIniSet settings(PathText());
    EXPECT_EQ(settings.Keys(), "E=E,\nR=R &\n");
    settings.Save();
    EXPECT_EQ(settings.Keys(), "E=E,\nR=R &\n");
    EXPECT_EQ(ReadFileBytes(Path()), file("E=E,\r\nR=R &amp;\r\n"));
    settings.SetKeys("x\ny");
    settings.Save();
  }
  EXPECT_EQ(ReadFileBytes(Path()), file("x\r\ny"));
  EXPECT_EQ(TIniSet(PathText()).Keys(), "x\ny");
}

struct BadFileCase {
  const char *what;
  std::string file;
};

TEST_F(IniSetting, UnreadableFileFailsAndIsLeftAsItWas) {
  const BadFileCase cases[] = {
      {"unclosed root", Declaration + "<Pravon2><WIDTH>1</WIDTH>"},
      {"empty file", ""},
      {"not XML", "TOP=1\r\n"},
      {"two roots", Declaration + "<a/><b/>"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-code\"?><Pravon2/>"},
      {"bytes that are not Shift_JIS", SettingsFile("<keys>\x81\x20</keys>")},
      {"an EUC-JP character cut off by markup", EucSettingsFile("<keys>" + Repeated("\xC2", 2001) + "</keys>")},
      {"an encoding only ICU knows by this name", "<?xml version=\"1.0\" encoding=\"ShiftJIS\"?><Pravon2/>"},
      {"undeclared entity", SettingsFile("<keys>&e;</keys>")},
  };
  for (const BadFileCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path(), c.file);
    const std::string error = LoadError(PathText());
    EXPECT_NE(error.find(PathText()), std::string::npos) << "error: " << error;
    EXPECT_EQ(ReadFileBytes(Path()), c.file);
  }
}

TEST_F(IniSetting, AFolderAtThePathFailsToLoad) {
  fs::create_directory(Path());
  EXPECT_THROW(TIniSet settings(PathText()), ESettingsError);
}

// A local listener stands in for a remote server: a loader that fetched an
// external entity or DTD would connect to it.
class TLocalListener {
public:
  TLocalListener() : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(FSocket, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(FSocket, 4) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      ADD_FAILURE() << "no local listener";
    FPort = ntohs(address.sin_port);
  }
  ~TLocalListener() { close(FSocket); }
  std::string Url(const char *name) const { return "http://127.0.0.1:" + std::to_string(FPort) + "/" + name; }
  bool WasContacted() const {
    const int client = accept(FSocket, nullptr, nullptr);
    if (client >= 0)
      close(client);
    return client >= 0;
  }

private:
  int FSocket;
  int FPort = 0;
};

TEST_F(IniSetting, DocumentTypeDeclarationsAreRefusedWithoutFetchingAnything) {
  const fs::path secret = fs::path(Dir.path().toStdString()) / "secret.txt";
  WriteFileBytes(secret, "SECRET");
  TLocalListener listener;
  const std::string body = "<Pravon2><" + ValuesSjis + "><keys>&e;</keys></" + ValuesSjis + "></Pravon2>";
  const BadFileCase cases[] = {
      {"internal entity", Declaration + "<!DOCTYPE Pravon2 [<!ENTITY e \"E=E\">]>" + body},
      {"external file entity", Declaration + "<!DOCTYPE Pravon2 [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]>" + body},
      {"external network entity", Declaration + "<!DOCTYPE Pravon2 [<!ENTITY e SYSTEM \"" + listener.Url("e") + "\">]>" + body},
      {"external DTD", Declaration + "<!DOCTYPE Pravon2 SYSTEM \"" + listener.Url("x.dtd") + "\">" + body},
      {"parameter entity",
       Declaration + "<!DOCTYPE Pravon2 [<!ENTITY % p SYSTEM \"" + listener.Url("p") + "\"> %p;]>" + body},
      {"nested entities",
       Declaration + "<!DOCTYPE Pravon2 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                     "<!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" + body},
  };
  for (const BadFileCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path(), c.file);
    const std::string error = LoadError(PathText());
    EXPECT_NE(error.find("document type declaration"), std::string::npos) << "error: " << error;
    EXPECT_FALSE(listener.WasContacted());
    EXPECT_EQ(ReadFileBytes(Path()), c.file);
  }
}

TEST_F(IniSetting, FailedSaveRaisesAndLeavesNoTemporaryFile) {
  TIniSet settings(PathText());
  settings.SetTop(1);
  fs::create_directory(Path()); // something the file cannot replace
  EXPECT_THROW(settings.Save(), ESettingsError);
  EXPECT_TRUE(fs::is_directory(Path()));
  EXPECT_EQ(FolderEntries(Path().parent_path()), std::vector<std::string>{"pravon2.xml"});
}

// The disk fills up while the new file is being written: the old file must
// come through whole.
TEST_F(IniSetting, SaveInterruptedMidWriteKeepsTheOldFile) {
  const std::string original = SettingsFile("<keys>E=E</keys>");
  WriteFileBytes(Path(), original);
  TIniSet settings(PathText());
  settings.SetKeys(std::string(4096, 'x'));

  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(settings.Save(), ESettingsError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_EQ(FolderEntries(Path().parent_path()), std::vector<std::string>{"pravon2.xml"});
  settings.Save(); // and with room again the save goes through
  EXPECT_EQ(TIniSet(PathText()).Keys(), std::string(4096, 'x'));
}

TEST_F(IniSetting, UnsavedStoreNeverWrites) {
  const std::string broken = "<Pravon2><unclosed>";
  WriteFileBytes(Path(), broken);
  ASSERT_THROW(TIniSet settings(PathText()), ESettingsError);
  std::unique_ptr<TIniSet> settings = TIniSet::CreateUnsaved(PathText());
  EXPECT_EQ(settings->FileName(), PathText());
  EXPECT_EQ(settings->Width(), 400) << "a new document, not the file";
  settings->SetWidth(640);
  EXPECT_EQ(settings->Width(), 640);
  settings->Save();
  settings.reset();
  EXPECT_EQ(ReadFileBytes(Path()), broken);

  const fs::path missing = fs::path(Dir.path().toStdString()) / "missing.xml";
  TIniSet::CreateUnsaved(missing.string())->Save();
  EXPECT_FALSE(fs::exists(missing));
}
