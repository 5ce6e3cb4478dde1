// XML_ACCESS: the exact serialisation of built trees, copies and
// re-indentation with their log lines, depth and print-outs, written files
// that xmllint takes, 8-bit texts through the 16-bit library, and reading:
// missing and malformed files, external DTDs, documents declaring entities
// (refused before anything expands), the bound of attribute defaults, names.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include <xercesc/util/XMLString.hpp>

#include "annotation/xml_access.h"
#include "annotation/xml_read.h"
#include "annotation_test_support.h"
#include "base/frame/log_test_support.h"
#include "base/types/errors.h"
#include "safe_product.h"

#include "support/sanitizer.h"

// The XML library keeps some 120 bytes of every external DTD subset it
// scans, also of one it opens itself without a resolver of ours: its own,
// not this layer's to free. (Fast unwinding names scanProlog.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:xercesc_3_2::IGXMLScanner::scanDocTypeDecl\nleak:xercesc_3_2::XMLScanner::scanProlog\n";
}

namespace {

// Captured lines back into one text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Writes the tree of root (releasing its document) and returns the file.
std::string Written(const testsupport::TempDir& dir, DOMNode* root, const std::string& name = "out.xml") {
  {
    XML_ACCESS out(dir.file(name).c_str(), true);
    out.write_node(root, true);
  }
  return testsupport::readFile(dir.file(name));
}

TEST(XmlAccess, BuiltTreesSerialiseByteForByte) {
  testsupport::TempDir dir;
  XML_ACCESS keep(dir.file("unused.xml").c_str(), true);  // the library stays initialised

  DOMElement* root = XML_ACCESS::add_element(nullptr, XML_STRING("root"), true);
  EXPECT_EQ(root->getOwnerDocument()->getDocumentElement(), root);
  EXPECT_EQ(XML_ACCESS::node_text(root).data, std::string("\n  "));  // last does not matter here
  XML_ACCESS::add_element(root, XML_STRING("a"), false);
  XML_ACCESS::add_element(root, XML_STRING("b"), true);
  EXPECT_EQ(Written(dir, root), "<root>\n  <a>\n    </a>\n  <b>\n    </b>\n</root>\n");

  DOMElement* alone = XML_ACCESS::add_element(nullptr, XML_STRING("r"), false);
  EXPECT_EQ(Written(dir, alone), "<r>\n  </r>\n");

  // A leaf's text replaces its layout text: one line.
  DOMElement* parent = XML_ACCESS::add_element(nullptr, XML_STRING("record"), false);
  DOMElement* leaf = XML_ACCESS::add_element(parent, XML_STRING("value"), true);
  UTIL::READ_WRITE_XML(leaf).Write(STRING("1.5"));
  EXPECT_EQ(Written(dir, parent), "<record>\n  <value>1.5</value>\n</record>\n");

  // Several nodes into one file, each with its newline.
  {
    XML_ACCESS out(dir.file("two.xml").c_str(), true);
    out.write_node(XML_ACCESS::add_element(nullptr, XML_STRING("x"), false), true);
    out.write_node(XML_ACCESS::add_element(nullptr, XML_STRING("y"), false), true);
  }
  EXPECT_EQ(testsupport::readFile(dir.file("two.xml")), "<x>\n  </x>\n<y>\n  </y>\n");
}

TEST(XmlAccess, WrittenFilesAreWellFormedAndReadBack) {
  testsupport::TempDir dir;
  if (!testsupport::fileExists("/usr/bin/xmllint")) GTEST_SKIP() << "xmllint not installed";
  const char* const texts[] = {"a < b & c > d", "\"quoted\" 'and' ]]>", "caf\xC3\xA9 \xE2\x82\xAC", "plain"};
  {
    XML_ACCESS out(dir.file("texts.xml").c_str(), true);
    DOMElement* root = XML_ACCESS::add_element(nullptr, XML_STRING("texts"), false);
    for (const char* text : texts) {
      UTIL::READ_WRITE_XML(XML_ACCESS::add_element(root, XML_STRING("t"), false)).Write(STRING(text));
    }
    out.write_node(root, true);
  }
  std::string file = testsupport::readFile(dir.file("texts.xml"));
  EXPECT_NE(file.find("a &lt; b &amp; c &gt; d"), std::string::npos) << file;
  EXPECT_NE(file.find("caf\xC3\xA9 \xE2\x82\xAC"), std::string::npos);  // UTF-8 bytes unchanged
  EXPECT_EQ(XmllintErrors(dir.file("texts.xml")), "");

  XML_ACCESS in(dir.file("texts.xml").c_str(), false);
  DOMNode* t = in.document->getDocumentElement()->getFirstChild();
  int k = 0;
  for (; t != nullptr; t = t->getNextSibling()) {
    if (t->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    if (k != 2) {  // ASCII texts come back
      EXPECT_STREQ(XML_ACCESS::node_text(t).data, texts[k]);
    }
    ++k;
  }
  EXPECT_EQ(k, 4);
}

TEST(XmlAccess, EightBitTextsWidenAndNarrowByteForByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  XML_STRING s(all.c_str());
  EXPECT_EQ(s.length, 255u);
  EXPECT_EQ(s.xml[0x41 - 1], 0x41);
  EXPECT_EQ(s.xml[0xE9 - 1], 0xFFE9);
  EXPECT_EQ(s.xml[0x80 - 1], 0xFF80);
  EXPECT_EQ(std::string(s.text), all);
  char* back = NarrowXmlText(s.xml);
  EXPECT_EQ(std::string(back), all);
  delete[] back;
  XML_STRING copy;
  copy = s;
  EXPECT_EQ(std::string(copy.text), all);

  XML_STRING none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.xml, nullptr);
  EXPECT_EQ(none.text, nullptr);
  EXPECT_EQ(none.length, 0u);
  XML_STRING empty("");
  ASSERT_NE(empty.xml, nullptr);
  EXPECT_EQ(empty.xml[0], 0);
  EXPECT_STREQ(empty.text, "");
  EXPECT_EQ(empty.length, 0u);
}

TEST(XmlAccess, CopiesFromOtherDocumentsAndReindentation) {
  testsupport::TempDir dir;
  PARSED source(dir, "<list><item id=\"1\">one</item>\n\n<item id=\"2\"><sub>   </sub><sub>x</sub>\n</item></list>");
  DOMNode* first = Child(source.root(), "item");

  // Into a parent: appended with its layout text.
  DOMElement* root = XML_ACCESS::add_element(nullptr, XML_STRING("copy"), false);
  DOMNode* copy = XML_ACCESS::add_node(root, first, true, true, false);
  EXPECT_NE(copy->getOwnerDocument(), source.document());
  EXPECT_EQ(copy->getParentNode(), root);
  EXPECT_EQ(Written(dir, root), "<copy>\n  <item id=\"1\">one</item>\n</copy>\n");

  // Without a parent: owned by a new document, not inserted, not deep.
  DOMNode* loose = XML_ACCESS::add_node(nullptr, first, false, false, false);
  EXPECT_EQ(loose->getParentNode(), nullptr);
  EXPECT_EQ(loose->getFirstChild(), nullptr);
  EXPECT_STREQ(NARROWED_XML_TEXT(loose->getOwnerDocument()->getDocumentElement()->getNodeName()).get(), "item");
  EXPECT_EQ(XML_ACCESS::node_depth(loose), 1u);
  loose->getOwnerDocument()->release();

  // Re-indented: the parentless top has its children at 2 blanks and its
  // end tag at column 0; the text of one sole blank child stays.
  LogCapture log;
  DOMNode* second = source.root()->getLastChild();
  DOMNode* laid_out = XML_ACCESS::add_node(nullptr, second, true, false, true);
  EXPECT_EQ(Joined(log.Lines()), "TRACE : types : Last: '\n'; newindent: 0\n");
  EXPECT_EQ(Written(dir, laid_out, "laid.xml"), "<item id=\"2\"><sub>   </sub><sub>x</sub>\n</item>\n");
}

TEST(XmlAccess, ReindentRulesAndTheirLogLines) {
  testsupport::TempDir dir;
  PARSED doc(dir, "<a>\n <b>\n\t</b>   <c>text</c>\n<!--note-->\n<d>  </d>  x  <e/>\n\n</a>");
  LogCapture log;
  XML_ACCESS::reindent(doc.root(), true);
  // Depths inside the document: a text child of <a> has 3 (document,
  // <a>, text), so 4 blanks. The blank texts go into the lines as they are.
  EXPECT_EQ(Joined(log.Lines()),
            "TRACE : types : Mid: '\n ' before <b>; newindent: 4\n"
            "TRACE : types : Mid: '   ' before <c>; newindent: 4\n"
            "WARN  : types : Type: 8\n"
            "TRACE : types : Mid: '\n' before <d>; newindent: 4\n"
            "TRACE : types : Last: '\n\n'; newindent: 2\n");
  // The sole blank child of <b> and of <d>, the text "  x  " and the blank
  // before the comment stay as they were.
  DOMElement* b = Child(doc.root(), "b");
  EXPECT_STREQ(XML_ACCESS::node_text(b).data, "\n\t");
  EXPECT_STREQ(XML_ACCESS::node_text(Child(doc.root(), "d")).data, "  ");
  DOMNode* comment = Child(doc.root(), "c")->getNextSibling()->getNextSibling();
  EXPECT_EQ(comment->getNodeType(), DOMNode::COMMENT_NODE);
  EXPECT_STREQ(NARROWED_XML_TEXT(comment->getPreviousSibling()->getNodeValue()).get(), "\n");
  EXPECT_STREQ(NARROWED_XML_TEXT(Child(doc.root(), "d")->getNextSibling()->getNodeValue()).get(), "  x  ");
  EXPECT_STREQ(NARROWED_XML_TEXT(doc.root()->getFirstChild()->getNodeValue()).get(), "\n    ");
  EXPECT_STREQ(NARROWED_XML_TEXT(doc.root()->getLastChild()->getNodeValue()).get(), "\n  ");

  // Texts of characters whose low byte is 0 or a blank (U+4E00, U+0120)
  // are no layout: they stay.
  PARSED wide(dir, "<a>\xE4\xB8\x80<b/>\xC4\xA0</a>", "wide.xml");
  LogCapture quiet;
  XML_ACCESS::reindent(wide.root(), true);
  EXPECT_TRUE(quiet.Lines().empty());
  EXPECT_EQ(wide.root()->getFirstChild()->getNodeValue()[0], 0x4E00);
  EXPECT_EQ(wide.root()->getLastChild()->getNodeValue()[0], 0x0120);
}

TEST(XmlAccess, DepthsAndPrintOuts) {
  testsupport::TempDir dir;
  PARSED doc(dir, "<a k=\"v\"><b>t</b><!--c--></a>");
  EXPECT_EQ(XML_ACCESS::node_depth(doc.document()), 1u);
  EXPECT_EQ(XML_ACCESS::node_depth(doc.root()), 2u);
  EXPECT_EQ(XML_ACCESS::node_depth(doc.root()->getFirstChild()->getFirstChild()), 4u);
  EXPECT_EQ(XML_ACCESS::node_depth(nullptr), 0u);

  StdoutCapture out(dir);
  XML_ACCESS::print_node(doc.root(), "> ", 0);  // nothing
  XML_ACCESS::print_node(doc.root(), "> ", 0x4);  // texts only: nothing
  XML_ACCESS::print_node(nullptr, "> ", -1);
  XML_ACCESS::print_tree(doc.document(), "", -1);
  XML_ACCESS::print_tree(doc.document(), "", 0x1);
  EXPECT_EQ(out.Text(),
            "+--NAME=a TYP=ELEMENT\n"
            "   A->NAME=k TYP=ATTRIBUTE VAL=v\n"
            "   +--NAME=b TYP=ELEMENT\n"
            "      +--NAME=#text TYP=TEXT VAL=t\n"
            "   +--NAME=#comment TYP=COMMENT VAL=c\n"
            "+--NAME=a TYP=ELEMENT\n"
            "   +--NAME=b TYP=ELEMENT\n");
}

TEST(XmlAccess, ReadModeRefusesToWrite) {
  testsupport::TempDir dir;
  PARSED doc(dir, "<a/>");
  XML_ACCESS in(dir.file("in.xml").c_str(), false);
  std::string text;
  try {
    in.write_node(in.document->getDocumentElement(), false);
  } catch (const char* t) {
    text = t;
  }
  EXPECT_EQ(text, "XML_ACCESS::write_node: Can't write to Input file.");
}

// Mended: an output that cannot be made or written is an error, not a
// silent loss.
TEST(XmlAccess, OutputFailuresAreErrors) {
  testsupport::TempDir dir;
  LogCapture log;
  std::string missing_dir = dir.file("no/such/dir/out.xml");
  EXPECT_THROW(XML_ACCESS(missing_dir.c_str(), true), ERROR_CAN_NOT_CREATE_FILE);
  EXPECT_EQ(LevelTexts(log.Lines(), "ALARM"),
            std::vector<std::string>{"XML_ACCESS: can not create file `" + missing_dir + "'"});

  if (!testsupport::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LogCapture full_log;
  XML_ACCESS full("/dev/full", true);
  EXPECT_THROW(full.write_node(XML_ACCESS::add_element(nullptr, XML_STRING("x"), false), true), ERROR_I_O);
  EXPECT_EQ(LevelTexts(full_log.Lines(), "ALARM"),
            std::vector<std::string>{"XML_ACCESS::write_node: can not write file `/dev/full'"});
}

// Internal entities nested levels deep, each level ten references to the
// one below: 10^levels expansions of a 29-character text in a 1 KB file.
std::string NestedEntities(int levels) {
  std::string text = "<!DOCTYPE a [\n<!ENTITY a0 \"abcdefghijklmnopqrstuvwxyzabc\">\n";
  for (int k = 1; k <= levels; ++k) {
    text += "<!ENTITY a" + std::to_string(k) + " \"";
    for (int r = 0; r < 10; ++r) text += "&a" + std::to_string(k - 1) + ";";
    text += "\">\n";
  }
  return text + "]>\n<a>&a" + std::to_string(levels) + ";</a>\n";
}

// The text reading the file threw; empty when it was read.
std::string ThrownText(const std::string& path) {
  try {
    XML_ACCESS in(path.c_str(), false);
  } catch (const char* t) {
    return t;
  }
  return "";
}

TEST(XmlAccess, MissingAndMalformedFilesAreRefused) {
  testsupport::TempDir dir;
  const std::string bomb = NestedEntities(6);
  struct {
    const char* name;
    const char* content;  // null: no file
    std::vector<std::string> alarms;
  } cases[] = {
      {"x.xml", nullptr, {"XML file not accessible, possibly file `DIR/x.xml' does not exist."}},
      {"bad.xml",
       "<a><b></a>",
       {"XML parse error in `DIR/bad.xml' at line 1, column 9: expected end of tag 'b'",
        "XML file access error while reading file."}},
      {"empty.xml", "", {"XML parse error in `DIR/empty.xml' at line 1, column 1: invalid document structure",
                         "XML file access error while reading file."}},
      // The library throws on this one (found by fuzzing: the exception
      // passed out of the constructor).
      {"version.xml", "<?xml version=\"1.4\"?>\n<a/>\n",
       {"XML parse error in `DIR/version.xml': implementation does not support the requested type of object or "
        "operation",
        "XML file access error while reading file."}},
      // Before the expansion limit this took 12.5 s and 384 MB.
      {"entities.xml", bomb.c_str(),
       {"XML parse error in `DIR/entities.xml': the document declares entity `a0'",
        "XML file access error while reading file."}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content != nullptr) testsupport::writeFile(dir.file(c.name), c.content);
    LogCapture log;
    std::string text;
    try {
      XML_ACCESS in(dir.file(c.name).c_str(), false);
    } catch (const char* t) {
      text = t;
    }
    EXPECT_EQ(text, "XML access error.");
    std::vector<std::string> alarms = LevelTexts(log.Lines(), "ALARM");
    for (std::string& a : alarms) {
      size_t at = a.find(dir.path());
      if (at != std::string::npos) a.replace(at, dir.path().size(), "DIR");
    }
    EXPECT_EQ(alarms, c.alarms);
  }
}

// Product files are outside input: nothing they name is fetched. A DTD
// named by a document reads as empty text, with a warning, and the document
// parses without it, whether the file named exists or not; a document that
// declares an entity, external or internal, is refused before anything is
// read or expanded.
TEST(XmlAccess, ExternalDtdsAndEntitiesAreNotFetched) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("defaults.dtd"), "<!ATTLIST a fetched CDATA \"yes\">\n");
  testsupport::writeFile(dir.file("secret.txt"), "SECRET");
  struct {
    const char* name;
    const char* content;
    const char* external;
  } cases[] = {{"dtd.xml", "<!DOCTYPE a SYSTEM \"defaults.dtd\"><a>z</a>", "defaults.dtd"},
               {"absent.xml", "<!DOCTYPE a SYSTEM \"absent.dtd\"><a>z</a>", "absent.dtd"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    PARSED doc(dir, c.content, c.name);
    EXPECT_STREQ(XML_ACCESS::node_text(doc.root()).data, "z");
    EXPECT_FALSE(doc.root()->hasAttributes());  // the DTD's default is not there
    EXPECT_EQ(LevelTexts(log.Lines(), "WARN "),
              std::vector<std::string>{"XML file `" + dir.file(c.name) + "': `" + c.external + "' not read"});
    EXPECT_TRUE(LevelTexts(log.Lines(), "ALARM").empty());
  }
  // Entities, external or of the document's own subset, however small:
  // no product declares one. (The external ones read as empty text before,
  // with the warning; the internal ones were expanded, within a bound.)
  struct {
    const char* name;
    std::string content;
    const char* entity;
  } declaring[] = {
      {"entity.xml", "<!DOCTYPE a [<!ENTITY s SYSTEM \"secret.txt\">]><a>z&s;</a>", "s"},
      {"parameter.xml", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"defaults.dtd\"> %p;]><a>z</a>", "%p"},
      {"unparsed.xml", "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"secret.txt\" NDATA n>]><a>z</a>",
       "u"},
      {"internal.xml", "<!DOCTYPE a [<!ENTITY e \"inner\">]><a>&e;</a>", "e"},
      // 111 expansions, within the limit that held before.
      {"nested.xml", NestedEntities(2), "a0"},
  };
  for (auto& c : declaring) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(dir.file(c.name), c.content);
    LogCapture log;
    EXPECT_EQ(ThrownText(dir.file(c.name)), "XML access error.");
    EXPECT_TRUE(LevelTexts(log.Lines(), "WARN ").empty());
    EXPECT_EQ(LevelTexts(log.Lines(), "ALARM"),
              (std::vector<std::string>{"XML parse error in `" + dir.file(c.name) + "': the document declares entity `" +
                                            c.entity + "'",
                                        "XML file access error while reading file."}));
  }
  // Predefined entities and character references are no entities a
  // document declares.
  std::string many = "<a>";
  for (int k = 0; k < 20000; ++k) many += "&lt;&#65;";
  PARSED predefined(dir, many + "</a>", "predefined.xml");
  EXPECT_EQ(std::string(XML_ACCESS::node_text(predefined.root()).data).size(), 40000u);
}

// The entities declared a0 to a<levels> in the subset: a0 a short text,
// each level ten references to the one below (with amp the ampersands as
// character references, which the declaration turns into references).
std::string EntityLevels(int levels, bool amp = false) {
  std::string text = "<!ENTITY a0 \"abcdefghij\">\n";
  for (int k = 1; k <= levels; ++k) {
    text += "<!ENTITY a" + std::to_string(k) + " \"";
    for (int r = 0; r < 10; ++r) text += std::string(amp ? "&#38;" : "&") + "a" + std::to_string(k - 1) + ";";
    text += "\">\n";
  }
  return text;
}

// text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What reading a file gave in a child held to 256 MB of address space
// (where no sanitizer reserves its shadow) and 2 s of CPU: the thrown text
// and the ALARM lines, with the directory as "DIR", or "parsed: " and the
// root's text; "killed by signal N" when a limit (or a fault) ended it, or
// SIGALRM a wait that did not end.
std::vector<std::string> ReadInBoundedChild(const testsupport::TempDir& dir, const std::string& name) {
  const std::string log = dir.file(name + ".log"), thrown = dir.file(name + ".thrown");
  pid_t pid = fork();
  if (pid == 0) {
#if !defined(IQOV_TEST_ASAN)
    rlimit memory{256ul << 20, 256ul << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    rlimit cpu{2, 3};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(20);
    global_log.Open(log.c_str(), "types", NO_MESSAGE, TRACE);
    std::string text;
    try {
      XML_ACCESS in(dir.file(name).c_str(), false);
      text = std::string("parsed: ") + XML_ACCESS::node_text(in.document->getDocumentElement()).data;
    } catch (const char* t) {
      text = t;
    } catch (...) {
      text = "another exception";
    }
    global_log.Open("/dev/null", "types", NO_MESSAGE, NO_MESSAGE);
    std::ofstream(thrown) << text;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return {"killed by signal " + std::to_string(WTERMSIG(status))};
  std::vector<std::string> result{testsupport::readFile(thrown)};
  for (std::string a : LevelTexts(testsupport::lines(testsupport::readFile(log)), "ALARM")) {
    size_t at = a.find(dir.path());
    if (at != std::string::npos) a.replace(at, dir.path().size(), "DIR");
    result.push_back(a);
  }
  return result;
}

// count copies of text.
std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int k = 0; k < count; ++k) all += text;
  return all;
}

// The text of an IW annotation to embed documents in: the real product's
// IW1 VH annotation beside the repository, or, where that is absent, the
// scene generator's.
std::string IwAnnotation(const testsupport::TempDir& dir) {
  const std::string real = testsupport::sourceDir() +
                           "/../shared/data/sentinel1/S1B_IW_SLC__1SDV_20210401T052622_20210401T052650_026269_032297_EFA4"
                           ".SAFE/annotation/s1b-iw1-slc-vh-20210401t052624-20210401t052649-026269-032297-001.xml";
  if (testsupport::fileExists(real)) return testsupport::readFile(real);
  SAFE_PRODUCT product;
  EXPECT_TRUE(WriteSafeProduct(dir.file("P.SAFE"), product));
  return testsupport::readFile(dir.file("P.SAFE/annotation/" + SafeProductName(product) + ".xml"));
}

// The text in another encoding, through iconv.
std::string Encoded(const std::string& text, const char* encoding) {
  iconv_t convert = iconv_open(encoding, "UTF-8");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << encoding;
  if (convert == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in = text, out(4 * text.size() + 8, '\0');
  char* from = &in[0];
  char* to = &out[0];
  size_t left = in.size(), room = out.size();
  EXPECT_NE(iconv(convert, &from, &left, &to, &room), static_cast<size_t>(-1)) << encoding;
  iconv_close(convert);
  out.resize(out.size() - room);
  return out;
}

// A document whose DTD declares an entity is refused before the library
// expands anything, wherever the entity is referenced, or not at all, in
// whatever encoding, and whether or not a byte fails to decode later; the
// refusal names the first entity declared. Attribute defaults, which copy
// into every element, may add at most 16777216 characters.
TEST(XmlAccess, DocumentsDeclaringEntitiesAreRefusedBeforeAnyExpansion) {
  testsupport::TempDir dir;
  const std::string levels = EntityLevels(9);
  const std::string big = "<!ENTITY big \"" + std::string(1 << 20, 'x') + "\">\n";
  std::string many;
  for (int k = 0; k < 999; ++k) many += "&big;";
  const std::string eight = "&big;&big;&big;&big;&big;&big;&big;&big;";
  const std::string text = std::string(100000, 'x');
  std::string elements;
  for (int k = 0; k < 2000; ++k) elements += "<b/>";
  std::string pe = "<!ENTITY % p0 \"<!-- abcdefghij -->\">\n";
  for (int k = 1; k <= 9; ++k) {
    pe += "<!ENTITY % p" + std::to_string(k) + " \"";
    for (int r = 0; r < 10; ++r) pe += "&#37;p" + std::to_string(k - 1) + ";";
    pe += "\">\n";
  }
  auto utf16 = [](const std::string& text) {
    std::string wide = "\xFF\xFE";
    for (char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  auto utf7 = [](const std::string& text) {
    std::string coded;
    for (char c : text) coded += c == '<' ? "+ADw-" : c == '&' ? "+ACY-" : std::string(1, c);
    return coded;
  };
  const std::string bomb = "<!DOCTYPE product [\n" + levels + "<!ATTLIST product x CDATA \"&a9;\">\n]>\n";
  // The documents, made of an IW annotation. (1) Declared 8-bit,
  // with a byte that is no UTF-8 in a comment among the first 1024: the
  // check before read them as UTF-8, found no text and passed the bomb (90 s
  // and 1.07 GB when killed).
  const std::string annotation = IwAnnotation(dir);
  const std::string product = annotation.substr(annotation.find("<product"));
  const std::string latin =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- r\xE9sum\xE9 -->\n" + bomb + product;
  // (2) UTF-8 with the bomb past character 16384 and a broken sequence at
  // byte 32760: the check dropped the whole block of 16384 characters it
  // was decoding, while the library, whose blocks begin after the XML
  // declaration (here stretched by blanks), expanded the bomb before it
  // reached the bad byte (killed at 8 s of CPU).
  std::string broken = "<?xml version=\"1.0\"" + std::string(1000, ' ') + "encoding=\"UTF-8\"?>\n<!-- ";
  broken += std::string(16448 - broken.size() - 5, 'c') + " -->\n" + bomb + product;
  if (broken.size() < 33000) broken += "<!-- " + std::string(33000 - broken.size(), 'c') + " -->\n";
  broken.replace(32760, 2, "\xC3 ");
  const std::string declares = "the document declares entity ";
  struct {
    const char* name;
    std::string content;
    std::string refusal;  // after the file's name
  } cases[] = {
      {"issue-latin-1.xml", latin, ": " + declares + "`a0'"},
      {"issue-broken-utf-8.xml", broken, ": " + declares + "`a0'"},
      // Before the bound 6 s of CPU and 265 MB when the CPU limit stopped
      // it, 2.1 GB after 30 s.
      {"default.xml", bomb + "<product/>\n", ": " + declares + "`a0'"},
      {"missing-element.xml",
       "<!DOCTYPE product [\n" + levels + "<!ATTLIST nothing x CDATA \"&a9;\">\n]>\n<product/>\n",
       ": " + declares + "`a0'"},
      {"attribute.xml", "<!DOCTYPE product [\n" + levels + "]>\n<product x=\"&a9;\"/>\n", ": " + declares + "`a0'"},
      {"content.xml", "<!DOCTYPE product [\n" + levels + "]>\n<product>&a9;</product>\n", ": " + declares + "`a0'"},
      {"unused.xml", "<!DOCTYPE product [\n" + levels + "]>\n<product/>\n", ": " + declares + "`a0'"},
      {"character-references.xml", "<!DOCTYPE product [\n" + EntityLevels(9, true) + "]>\n<product x=\"&a9;\"/>\n",
       ": " + declares + "`a0'"},
      {"utf-16.xml", utf16(bomb + "<product/>\n"), ": " + declares + "`a0'"},
      {"utf-16-big-endian.xml", Encoded("\xEF\xBB\xBF" + bomb + "<product/>\n", "UTF-16BE"),
       ": " + declares + "`a0'"},
      {"utf-32.xml", Encoded("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-32\"?>\n" + bomb + "<product/>\n", "UTF-32LE"),
       ": " + declares + "`a0'"},
      {"ebcdic.xml", Encoded("<?xml version=\"1.0\" encoding=\"IBM037\"?>\n" + bomb + "<product/>\n", "IBM037"),
       ": " + declares + "`a0'"},
      // Read as 8-bit text, as the library reads it.
      {"utf-16-declared.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE product [\n" + levels + "]>\n<product x=\"&a9;\"/>\n",
       ": " + declares + "`a0'"},
      // '<' and '&' only in base 64 ("+ADw-", "+ACY-").
      {"utf-7.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" +
           utf7("<!DOCTYPE product [\n" + levels + "]>\n<product x=\"&a9;\"/>\n"),
       ": " + declares + "`a0'"},
      // The declaration's encoding far from its start.
      {"utf-7-far.xml",
       "<?xml version=\"1.0\"" + std::string(2000, ' ') + "encoding=\"UTF-7\"?>\n" + utf7(bomb + "<product/>\n"),
       ": " + declares + "`a0'"},
      // The DOCTYPE behind 64 KB of prolog.
      {"far-doctype.xml",
       "<?xml version=\"1.0\"?>\n<!-- " + std::string(70000, 'c') + " -->\n<?pi " + std::string(70000, 'p') + "?>\n" +
           bomb + "<product/>\n",
       ": " + declares + "`a0'"},
      {"utf-7-after-a-bom.xml",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + utf7(bomb + "<product/>\n"),
       ": " + declares + "`a0'"},
      {"latin-1-after-a-bom.xml",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- \xE9 -->\n" + bomb + "<product/>\n",
       ": " + declares + "`a0'"},
      // Before the bound a SIGSEGV.
      {"big.xml", "<!DOCTYPE product [\n" + big + "]>\n<product x=\"" + many + "\"/>\n", ": " + declares + "`big'"},
      {"parameters.xml", "<!DOCTYPE product [\n" + pe + "%p9;\n]>\n<product/>\n", ": " + declares + "`%p0'"},
      // One reference more than the old bound took; and at the old bound.
      {"seventeen.xml", "<!DOCTYPE a [\n" + big + "]>\n<a v=\"" + eight + "\">" + eight + "&big;</a>\n",
       ": " + declares + "`big'"},
      {"sixteen.xml", "<!DOCTYPE a [\n" + big + "]>\n<a v=\"" + eight + "\">" + eight + "</a>\n",
       ": " + declares + "`big'"},
      // Small entities, which the old bound let expand.
      {"small-entity.xml",
       "<!DOCTYPE a [<!ENTITY e \"in&#38;#38;ner\"><!ATTLIST a d CDATA \"&e;&lt;&e;\">]><a v=\"&e;&#65;\"/>",
       ": " + declares + "`e'"},
      // Each element takes a copy of its defaults.
      {"defaults.xml", "<!DOCTYPE a [<!ENTITY e \"" + text + "\"><!ATTLIST b x CDATA \"&e;\">]><a>" + elements + "</a>",
       ": " + declares + "`e'"},
      {"literal-defaults.xml", "<!DOCTYPE a [<!ATTLIST b x CDATA \"" + text + "\">]><a>" + elements + "</a>",
       ": the attribute defaults of `b' expand beyond 16777216 characters"},
      // 17 elements of a default of 2^20 characters: one more than the
      // bound takes (AttributeDefaultsWithinTheBoundParseAsBefore).
      {"seventeen-defaults.xml",
       "<!DOCTYPE a [<!ATTLIST b x CDATA \"" + std::string(1 << 20, 'x') + "\">]><a>" + Repeated("<b/>", 17) + "</a>",
       ": the attribute defaults of `b' expand beyond 16777216 characters"},
      // Elements an entity expands to took copies too: 1000 of them, 100 MB.
      {"defaults-through-entities.xml",
       "<!DOCTYPE a [<!ENTITY e1 \"<b/><b/><b/><b/><b/><b/><b/><b/><b/><b/>\">\n"
       "<!ENTITY e2 \"&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;\">\n"
       "<!ENTITY e3 \"&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;&e2;\">\n<!ATTLIST b x CDATA \"" +
           text + "\">]><a>&e3;</a>",
       ": " + declares + "`e1'"},
      // XML 1.1 ends lines also with U+0085 and U+2028: blanks before the
      // DOCTYPE and within a declaration.
      {"line-end-prolog.xml", "<?xml version=\"1.1\"?>\xC2\x85" + bomb + "<product/>\n", ": " + declares + "`a0'"},
      {"line-end-declaration.xml",
       "<?xml version=\"1.1\"?>\n<!DOCTYPE product [\n" + Replaced(levels, "<!ENTITY ", "<!ENTITY\xE2\x80\xA8") +
           "<!ATTLIST product x CDATA \"&a9;\">\n]>\n<product/>\n",
       ": " + declares + "`a0'"},
      // A byte that does not decode before any declaration: the library
      // stops at the block of text that holds it (here the first after
      // the XML declaration), a malformed document.
      {"broken-before-the-doctype.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- \xC3 -->\n" + bomb + "<product/>\n",
       " at line 1, column 39: invalid byte ' ' at position 2 of a 2-byte sequence"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(dir.file(c.name), c.content);
    EXPECT_EQ(ReadInBoundedChild(dir, c.name),
              (std::vector<std::string>{"XML access error.", std::string("XML parse error in `DIR/") + c.name + "'" + c.refusal,
                                        "XML file access error while reading file."}));
  }
}

// A named pipe gives its bytes once: they are judged and parsed, not read
// again (the second open waited for a writer that never came).
TEST(XmlAccess, APipeIsReadOnce) {
  testsupport::TempDir dir;
  const std::string unused = "<!DOCTYPE product [\n" + EntityLevels(9) + "]>\n<product>z</product>\n";
  struct {
    const char* name;
    std::string content;
    std::vector<std::string> read;
  } cases[] = {
      {"pipe.xml", "<a>z&lt;</a>", {"parsed: z<"}},
      {"bomb.xml", unused,
       {"XML access error.", "XML parse error in `DIR/bomb.xml': the document declares entity `a0'",
        "XML file access error while reading file."}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(mkfifo(dir.file(c.name).c_str(), 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
      std::ofstream(dir.file(c.name)) << c.content;
      _exit(0);
    }
    EXPECT_EQ(ReadInBoundedChild(dir, c.name), c.read);
    kill(writer, SIGKILL);  // when the reader never opened the pipe
    waitpid(writer, nullptr, 0);
  }
  // A device without end is read up to a bound (once it grew to all memory),
  // and what was read is malformed.
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.xml").c_str()), 0);
  const std::vector<std::string> zero = ReadInBoundedChild(dir, "zero.xml");
  ASSERT_EQ(zero.size(), 3u) << zero[0];
  EXPECT_EQ(zero[0], "XML access error.");
  EXPECT_EQ(zero[1].rfind("XML parse error in `DIR/zero.xml' at line 1, column ", 0), 0u) << zero[1];
  EXPECT_EQ(zero[2], "XML file access error while reading file.");
}

// A document the library runs out of memory on, in the child held to 256
// MB, is refused naming the file (it ended in SIGSEGV: the library's
// exception outlived the library). A big file is parsed where its bytes
// lie, without a copy: 140 MB of text after the root element are malformed
// at its end, and fit once. (The sanitizers take no address-space limit.)
TEST(XmlAccess, DocumentsBeyondMemoryAreRefusedNamingTheFile) {
#if defined(IQOV_TEST_ASAN)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("text.xml"), "<a>" + std::string(96u << 20, 'x') + "</a>");
  EXPECT_EQ(ReadInBoundedChild(dir, "text.xml"),
            (std::vector<std::string>{"XML access error.",
                                      "XML parse error in `DIR/text.xml': the document does not fit in memory",
                                      "XML file access error while reading file."}));
  unlink(dir.file("text.xml").c_str());
  testsupport::writeFile(dir.file("large.xml"), "<a>z</a>" + std::string(140u << 20, 'x'));
  EXPECT_EQ(ReadInBoundedChild(dir, "large.xml"),
            (std::vector<std::string>{
                "XML access error.",
                "XML parse error in `DIR/large.xml' at line 1, column 9: comment or processing instruction expected",
                "XML file access error while reading file."}));
}

// Within the bound: attribute defaults and values with character
// references and predefined entities, defaults of the bound's size in all,
// a short default on many elements.
TEST(XmlAccess, AttributeDefaultsWithinTheBoundParseAsBefore) {
  testsupport::TempDir dir;
  PARSED attributes(dir, "<!DOCTYPE a [<!ATTLIST a d CDATA \"in&#38;ner&lt;\">]><a v=\"in&#38;ner&#65;\"/>",
                    "attributes.xml");
  EXPECT_EQ(NARROWED_XML_TEXT(attributes.root()->getAttribute(XML_STRING("d").xml)).get(), std::string("in&ner<"));
  EXPECT_EQ(NARROWED_XML_TEXT(attributes.root()->getAttribute(XML_STRING("v").xml)).get(), std::string("in&nerA"));
  // 16 x 2^20 characters in all: the bound.
  testsupport::writeFile(dir.file("big.xml"), "<!DOCTYPE a [<!ATTLIST b x CDATA \"" + std::string(1 << 20, 'x') +
                                                   "\">]><a>" + Repeated("<b/>", 16) + "</a>");
  XML_ACCESS big(dir.file("big.xml").c_str(), false);
  DOMElement* last_big = static_cast<DOMElement*>(big.document->getDocumentElement()->getLastChild());
  EXPECT_EQ(XML_STRING(last_big->getAttribute(XML_STRING("x").xml)).length, 1u << 20);
  // A short default on 100000 elements, 3 characters each.
  PARSED defaults(dir, "<!DOCTYPE a [<!ATTLIST b x CDATA \"eyz\">]><a>" + Repeated("<b/>", 100000) + "</a>",
                  "defaults.xml");
  DOMElement* last = static_cast<DOMElement*>(defaults.root()->getLastChild());
  EXPECT_EQ(NARROWED_XML_TEXT(last->getAttribute(XML_STRING("x").xml)).get(), std::string("eyz"));
}

TEST(XmlAccess, DetachedDocumentsOutliveTheirObject) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("kept.xml"), "<kept>value</kept>");
  DOMDocument* document;
  {
    XML_ACCESS in(dir.file("kept.xml").c_str(), false);
    in.detach();
    document = in.document;
  }
  XML_ACCESS other(dir.file("other.xml").c_str(), true);
  EXPECT_STREQ(XML_ACCESS::node_text(document->getDocumentElement()).data, "value");
}

}  // namespace
