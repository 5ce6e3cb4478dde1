#include "annotation/xml_entities.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "annotation/xml_string.h"

XERCES_CPP_NAMESPACE_USE

const char kNoMemoryReason[] = "the document does not fit in memory";

namespace {

using TEXT = std::basic_string<XMLCh>;

// Thrown out of the scanner by a handler: the reason of the refusal.
struct REFUSED {
  std::string reason;
};

// The declarations and start tags as the scanner reports them.
class JUDGE : public DefaultHandler {
public:
  // Set when the DTD declares an attribute default.
  bool defaults = false;

  void internalEntityDecl(const XMLCh* name, const XMLCh*) override { Declared(name); }
  void externalEntityDecl(const XMLCh* name, const XMLCh*, const XMLCh*) override { Declared(name); }
  void unparsedEntityDecl(const XMLCh* name, const XMLCh*, const XMLCh*, const XMLCh*) override { Declared(name); }

  // Once for each attribute of an element (the first declaration binds).
  void attributeDecl(const XMLCh* element, const XMLCh* attribute, const XMLCh*, const XMLCh*,
                     const XMLCh* value) override {
    if (value == nullptr) return;  // #IMPLIED, #REQUIRED
    if (declared_.emplace(element, attribute).second) {
      unsigned long& sum = characters_[element];
      sum = std::min(sum + XMLString::stringLen(value), kDefaultCharacterBound + 1);
      defaults = true;
    }
  }

  void startElement(const XMLCh*, const XMLCh*, const XMLCh* name, const Attributes&) override {
    auto found = characters_.find(name);
    if (found == characters_.end()) return;
    added_ = std::min(added_ + found->second, kDefaultCharacterBound + 1);
    if (added_ > kDefaultCharacterBound) {
      throw REFUSED{std::string("the attribute defaults of `") + NARROWED_XML_TEXT(name).get() + "' expand beyond " +
                    std::to_string(kDefaultCharacterBound) + " characters"};
    }
  }

  // The parse reports errors itself; here the scanner just stops at a
  // fatal one.
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException&) override {}
  void fatalError(const SAXParseException&) override {}

  // An external DTD reads as empty text, as in the parse.
  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const system_id) override {
    static const XMLByte kNothing[] = {0};
    return new MemBufInputSource(kNothing, 0, system_id, false);
  }

private:
  // A parameter entity's name comes with its '%'.
  static void Declared(const XMLCh* name) {
    throw REFUSED{std::string("the document declares entity `") + NARROWED_XML_TEXT(name).get() + "'"};
  }

  std::set<std::pair<TEXT, TEXT>> declared_;  // (element, attribute) with a default
  std::map<TEXT, unsigned long> characters_;  // an element's defaults in all
  unsigned long added_ = 0;
};

}  // namespace

std::string DocumentRefusal(const XMLByte* bytes, std::size_t size, const char* system_id) {
  std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
  reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
  reader->setFeature(XMLUni::fgSAX2CoreValidation, true);
  reader->setFeature(XMLUni::fgXercesDynamic, true);
  reader->setFeature(XMLUni::fgXercesSchema, false);
  reader->setFeature(XMLUni::fgXercesSchemaFullChecking, false);
  reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  SecurityManager security;
  security.setEntityExpansionLimit(1000);
  reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
  JUDGE judge;
  reader->setContentHandler(&judge);
  reader->setDeclarationHandler(&judge);
  reader->setDTDHandler(&judge);
  reader->setErrorHandler(&judge);
  reader->setEntityResolver(&judge);
  MemBufInputSource source(bytes, size, system_id, false);
  source.setCopyBufToStream(false);
  XMLPScanToken token;
  try {
    // The prolog, DTD and all; the elements only when they take defaults.
    if (reader->parseFirst(source, token)) {
      if (judge.defaults) {
        while (reader->parseNext(token)) {
        }
      }
      reader->parseReset(token);
    }
  } catch (const REFUSED& refused) {
    return refused.reason;
  } catch (const OutOfMemoryException&) {
    // A refusal: the library's exception would outlive the library, which
    // XML_ACCESS ends before it.
    return kNoMemoryReason;
  } catch (...) {
    // What the scanner cannot read the parse cannot either: it tells.
  }
  return "";
}
