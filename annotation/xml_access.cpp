#include "annotation/xml_access.h"

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>
#include <xercesc/dom/DOMLocator.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "annotation/xml_entities.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"

XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh kLoadSave[] = {'L', 'S', 0};

// References to internal entities a document may expand, as the library
// counts them: a second guard, as documents declaring entities are refused
// before the parse.
const XMLSize_t kEntityExpansionLimit = 1000;

// Bytes a pipe or device may give (one without end grew to all memory):
// dozens of times an annotation. The library finds the rest missing.
const size_t kStreamBytes = 64ul << 20;

DOMImplementation* Implementation() { return DOMImplementationRegistry::getDOMImplementation(kLoadSave); }

using NARROWED = NARROWED_XML_TEXT;

// Keeps the first fatal error of a parse; the library would otherwise hand
// back what it built up to the error as if it were the document.
class FATAL_ERROR_RECORD : public DOMErrorHandler {
public:
  bool seen = false;
  std::string message;
  XMLFileLoc line = 0, column = 0;

  bool handleError(const DOMError& error) override {
    if (error.getSeverity() != DOMError::DOM_SEVERITY_FATAL_ERROR) {
      return true;  // warnings and validity errors do not stop the parse
    }
    if (!seen) {
      seen = true;
      message = NARROWED(error.getMessage()).get();
      if (error.getLocation() != nullptr) {
        line = error.getLocation()->getLineNumber();
        column = error.getLocation()->getColumnNumber();
      }
    }
    return false;
  }
};

// Every external DTD or entity that a document names reads as an empty
// text: nothing outside the file is opened, and a document whose DOCTYPE
// names a DTD (present or not) still parses, without the DTD's defaults.
class NO_EXTERNAL_FILES : public DOMLSResourceResolver {
public:
  explicit NO_EXTERNAL_FILES(const char* file) : file_(file) {}

  DOMLSInput* resolveResource(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh* system_id,
                              const XMLCh*) override {
    global_log << WARNING << "XML file `" << file_ << "': `" << NARROWED(system_id).get() << "' not read\n";
    static const XMLByte kNothing[] = {0};
    return new Wrapper4InputSource(new MemBufInputSource(kNothing, 0, system_id, false));
  }

private:
  const char* file_;
};

// Parsers of detached objects, with their documents, live to the end of
// the process; this keeps the library initialised until it releases them.
class DETACHED_PARSERS {
public:
  static void Keep(DOMLSParser* parser) {
    static DETACHED_PARSERS kept;
    if (kept.parsers_.empty()) {
      XMLPlatformUtils::Initialize();
    }
    kept.parsers_.push_back(parser);
  }
  ~DETACHED_PARSERS() {
    if (parsers_.empty()) return;
    for (DOMLSParser* parser : parsers_) parser->release();
    XMLPlatformUtils::Terminate();
  }

private:
  std::vector<DOMLSParser*> parsers_;
};

// A newline and count blanks (none for a negative count).
std::unique_ptr<XMLCh[]> Indentation(int count) {
  if (count < 0) count = 0;
  std::unique_ptr<XMLCh[]> text(new XMLCh[count + 2]);
  text[0] = '\n';
  for (int k = 1; k <= count; ++k) text[k] = ' ';
  text[count + 1] = 0;
  return text;
}

DOMDocument* DocumentOf(DOMNode* node) {
  return node->getNodeType() == DOMNode::DOCUMENT_NODE ? static_cast<DOMDocument*>(node) : node->getOwnerDocument();
}

// The layout text after a child of parent: the parent's depth, 2 blanks
// less before its end tag.
void AppendIndentation(DOMNode* parent, bool last) {
  int depth = static_cast<int>(XML_ACCESS::node_depth(parent));
  parent->appendChild(DocumentOf(parent)->createTextNode(Indentation(2 * depth - 2 - (last ? 2 : 0)).get()));
}

DOMDocument* NewDocument(const XMLCh* root_name) {
  return Implementation()->createDocument(nullptr, root_name, nullptr);
}

// Blanks, tabs and line ends only; an empty or missing text is blank.
// Judged on the library's characters: narrowed, a character such as U+4E00
// would turn into a zero and cut the rest of the text off.
bool IsBlank(const XMLCh* text) {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

const char* TypeWord(int type) {
  static const char* const words[] = {"ELEMENT", "ATTRIBUTE", "TEXT", "CDATA_SECTION", "ENTITY_REFERENCE", "ENTITY",
                                      "PROCESSING_INSTRUCTION", "COMMENT", "DOCUMENT", "DOCUMENT_TYPE",
                                      "DOCUMENT_FRAGMENT", "NOTATION"};
  return type >= 1 && type <= 12 ? words[type - 1] : "";
}

}  // namespace

XML_ACCESS::XML_ACCESS(const char* file, bool write) : write_mode(write), file_(file != nullptr ? file : "") {
  XMLPlatformUtils::Initialize();
  try {
    if (write_mode) {
      OpenForWriting(file_.c_str());
    } else {
      OpenForReading(file_.c_str());
    }
  } catch (...) {
    Release();
    XMLPlatformUtils::Terminate();
    throw;
  }
}

void XML_ACCESS::OpenForReading(const char* file) {
  // The library's own limit misses attribute values and defaults,
  // parameter entities and size (one huge entity): the library's scanner
  // judges the bytes first, and the parse reads the same bytes from memory.
  // A pipe or device reads once.
  struct stat status;
  const bool known = stat(file, &status) == 0;
  const bool stream = known && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
  std::string bytes;
  bool read = false;
  std::string refusal;
  try {
    std::ifstream in(file, std::ios::binary);
    // In blocks, into room for the whole file: a character at a time took
    // 3 to 4 ms of an annotation's 1 MB.
    if (known && S_ISREG(status.st_mode) && status.st_size > 0) bytes.reserve(static_cast<size_t>(status.st_size));
    std::vector<char> block(1 << 16);
    while ((!stream || bytes.size() < kStreamBytes) &&
           (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)) {
      bytes.append(block.data(), static_cast<size_t>(in.gcount()));
    }
    // A directory, or a file gone since, is left to the library's own
    // opening, which fails.
    read = in.is_open() && (stream || (known && S_ISREG(status.st_mode)));
  } catch (const std::bad_alloc&) {
    std::string().swap(bytes);
    refusal = kNoMemoryReason;
  }
  if (read && refusal.empty()) {
    refusal = DocumentRefusal(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), file);
  }
  if (!refusal.empty()) {
    global_log << ALARM << "XML parse error in `" << file << "': " << refusal.c_str() << "\n";
    global_log << ALARM << "XML file access error while reading file.\n";
    std::cerr << "\nUnexpected exception during parsing: '" << file << "'\n";
    throw "XML access error.";
  }

  parser = Implementation()->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
  DOMConfiguration* config = parser->getDomConfig();
  config->setParameter(XMLUni::fgDOMNamespaces, false);
  config->setParameter(XMLUni::fgXercesSchema, false);
  config->setParameter(XMLUni::fgXercesSchemaFullChecking, false);
  config->setParameter(XMLUni::fgDOMValidateIfSchema, true);
  config->setParameter(XMLUni::fgDOMDatatypeNormalization, true);
  config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
  config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  FATAL_ERROR_RECORD errors;
  config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&errors));
  // Validation (a DOCTYPE turns it on) loads the external subset whatever
  // the load setting says; this keeps it from reading a file.
  NO_EXTERNAL_FILES externals(file);
  config->setParameter(XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*>(&externals));
  // A document declaring entities was refused above. Should one reach the
  // library unjudged (a file that was no file to read), nested entities
  // expand exponentially (ten levels of ten references: 10^10 texts from
  // 1 KB); at this limit the expanded text stays within a thousand times
  // the file's size.
  SecurityManager security;
  security.setEntityExpansionLimit(kEntityExpansionLimit);
  config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<SecurityManager*>(&security));

  document = nullptr;
  parser->resetDocumentPool();
  // A document the library gives up on by throwing (an XML version it does
  // not know: DOMException) is a malformed file like any other.
  bool thrown = false, exhausted = false;
  std::string thrown_message;
  try {
    if (read) {
      MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), file, false);
      // Parsed where the bytes lie: a copy would double the file in memory.
      source.setCopyBufToStream(false);
      Wrapper4InputSource input(&source, false);
      document = parser->parse(&input);
    } else {
      document = parser->parseURI(file);
    }
  } catch (const DOMException& e) {
    thrown = true;
    thrown_message = NARROWED(e.getMessage()).get();
  } catch (const XMLException& e) {
    thrown = true;
    thrown_message = NARROWED(e.getMessage()).get();
  } catch (const OutOfMemoryException&) {
    // Told here: the library's exception would outlive the library, which
    // the constructor ends before it.
    thrown = exhausted = true;
    thrown_message = kNoMemoryReason;
  } catch (...) {
    config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(nullptr));
    config->setParameter(XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*>(nullptr));
    config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<SecurityManager*>(nullptr));
    global_log << ALARM << "XML file access error while reading file.\n";
    std::cerr << "\nUnexpected exception during parsing: '" << file << "'\n";
    throw;
  }
  // A parser that ran out of memory refuses every setting: it is only
  // released.
  if (!exhausted) {
    config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(nullptr));
    config->setParameter(XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*>(nullptr));
    config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<SecurityManager*>(nullptr));
  }
  // A file that opens but does not parse whole is no document either.
  if (thrown || (errors.seen && (read || std::ifstream(file).good()))) {
    document = nullptr;
    if (errors.seen) {
      global_log << ALARM << "XML parse error in `" << file << "' at line " << static_cast<unsigned long>(errors.line)
                 << ", column " << static_cast<unsigned long>(errors.column) << ": " << errors.message.c_str()
                 << "\n";
    } else {
      global_log << ALARM << "XML parse error in `" << file << "': " << thrown_message.c_str() << "\n";
    }
    global_log << ALARM << "XML file access error while reading file.\n";
    std::cerr << "\nUnexpected exception during parsing: '" << file << "'\n";
    throw "XML access error.";
  }
  if (document == nullptr || errors.seen) {
    document = nullptr;
    global_log << ALARM << "XML file not accessible, possibly file `" << file << "' does not exist.\n";
    throw "XML access error.";
  }
}

void XML_ACCESS::OpenForWriting(const char* file) {
  serializer = Implementation()->createLSSerializer();
  output.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    global_log << ALARM << "XML_ACCESS: can not create file `" << file << "'\n";
    throw ERROR_CAN_NOT_CREATE_FILE();
  }
}

void XML_ACCESS::Release() {
  if (output.is_open()) output.close();
  if (serializer != nullptr) serializer->release();
  serializer = nullptr;
  if (parser != nullptr) {
    if (detached) {
      DETACHED_PARSERS::Keep(parser);
    } else {
      parser->release();
    }
  }
  parser = nullptr;
  document = nullptr;
}

XML_ACCESS::~XML_ACCESS() {
  Release();
  XMLPlatformUtils::Terminate();
}

void XML_ACCESS::detach() { detached = true; }

void XML_ACCESS::write_node(DOMNode* node, bool release) {
  if (!write_mode) {
    throw "XML_ACCESS::write_node: Can't write to Input file.";
  }
  // The caller hands the document over with release, written or not.
  struct RELEASE_AT_END {
    DOMDocument* document;
    ~RELEASE_AT_END() {
      if (document != nullptr) document->release();
    }
  } at_end{release && node != nullptr ? DocumentOf(node) : nullptr};

  XMLCh* serialised = serializer->writeToString(node);
  if (serialised == nullptr) {
    output.setstate(std::ios::badbit);
    global_log << ALARM << "XML_ACCESS::write_node: nothing serialised for `" << file_.c_str() << "'\n";
    throw ERROR_I_O();
  }
  char* text = nullptr;
  try {
    text = NarrowXmlText(serialised);
  } catch (...) {
    XMLString::release(&serialised);
    throw;
  }
  XMLString::release(&serialised);
  output << text << '\n';
  output.flush();
  delete[] text;
  if (!output.good()) {
    global_log << ALARM << "XML_ACCESS::write_node: can not write file `" << file_.c_str() << "'\n";
    throw ERROR_I_O();
  }
}

DOMElement* XML_ACCESS::add_element(DOMNode* parent, const XML_STRING& name, bool last) {
  DOMElement* element;
  if (parent != nullptr) {
    element = DocumentOf(parent)->createElement(name.xml);
    parent->appendChild(element);
    AppendIndentation(parent, last);
  } else {
    element = NewDocument(name.xml)->getDocumentElement();
  }
  AppendIndentation(element, false);
  return element;
}

DOMNode* XML_ACCESS::add_node(DOMNode* parent, const DOMNode* node, bool deep, bool last, bool reindent) {
  DOMNode* copy;
  if (parent != nullptr) {
    copy = DocumentOf(parent)->importNode(node, deep);
    parent->appendChild(copy);
    AppendIndentation(parent, last);
  } else {
    copy = NewDocument(node->getNodeName())->importNode(node, deep);
  }
  if (reindent) {
    XML_ACCESS::reindent(copy, true);
  }
  return copy;
}

void XML_ACCESS::reindent(DOMNode* node, bool deep) {
  DOMNode* child = node->getFirstChild();
  while (child != nullptr) {
    DOMNode* next = child->getNextSibling();
    if (child->getNodeType() == DOMNode::TEXT_NODE) {
      if (IsBlank(child->getTextContent())) {
        NARROWED text(child->getTextContent());
        int n = 2 * static_cast<int>(node_depth(child)) - 2;
        DOMNode* replacement = nullptr;
        if (next != nullptr && next->getNodeType() == DOMNode::ELEMENT_NODE) {
          global_log << TRACE << "Mid: '" << text.get() << "' before <" << NARROWED(next->getNodeName()).get()
                     << ">; newindent: " << n << "\n";
          replacement = DocumentOf(child)->createTextNode(Indentation(n).get());
        } else if (next != nullptr) {
          global_log << WARNING << "Type: " << static_cast<int>(next->getNodeType()) << "\n";
        } else if (child != node->getFirstChild()) {
          global_log << TRACE << "Last: '" << text.get() << "'; newindent: " << n - 2 << "\n";
          replacement = DocumentOf(child)->createTextNode(Indentation(n - 2).get());
        }
        if (replacement != nullptr) {
          node->replaceChild(replacement, child)->release();
        }
      }
    } else if (deep && child->getNodeType() == DOMNode::ELEMENT_NODE) {
      reindent(child, true);
    }
    child = next;
  }
}

unsigned int XML_ACCESS::node_depth(const DOMNode* node) {
  unsigned int depth = 0;
  for (; node != nullptr; node = node->getParentNode()) ++depth;
  return depth;
}

void XML_ACCESS::print_node(const DOMNode* node, const char* prefix, short whatToShow) {
  if (node == nullptr) return;
  int type = node->getNodeType();
  if ((static_cast<unsigned short>(whatToShow) & (1u << (type - 1))) == 0) return;
  std::printf("%sNAME=%s TYP=%s", prefix != nullptr ? prefix : "", NARROWED(node->getNodeName()).get(),
              TypeWord(type));
  if (node->getNodeValue() != nullptr) {
    std::printf(" VAL=%s", NARROWED(node->getNodeValue()).get());
  }
  std::printf("\n");
  std::fflush(stdout);
}

void XML_ACCESS::print_tree(const DOMNode* node, const char* prefix, short whatToShow) {
  std::string head = prefix != nullptr ? prefix : "";
  for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    print_node(child, (head + "+--").c_str(), whatToShow);
    const XERCES_CPP_NAMESPACE::DOMNamedNodeMap* attributes = child->getAttributes();
    if (attributes != nullptr) {
      for (XMLSize_t k = 0; k < attributes->getLength(); ++k) {
        print_node(attributes->item(k), (head + "   A->").c_str(), whatToShow);
      }
    }
    if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
      print_tree(child, ("   " + head).c_str(), whatToShow);
    }
  }
}

STRING XML_ACCESS::node_text(const DOMNode* node) {
  return STRING(NARROWED(node->getTextContent()).get());
}
