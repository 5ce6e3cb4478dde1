// Helpers of the annotation tests: documents parsed from texts in a
// temporary directory, the captured log, and the xmllint check.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotation/xml_access.h"
#include "base/types/log_capture.h"
#include "support/test_support.h"

// Empty when xmllint finds the file well-formed, else its messages.
inline std::string XmllintErrors(const std::string& path) {
  testsupport::RunResult r = testsupport::run({"/usr/bin/xmllint", "--noout", path});
  return r.exitCode == 0 ? "" : "xmllint " + std::to_string(r.exitCode) + ": " + r.err;
}

// A document parsed from a text written to a file of the directory, which
// xmllint (where installed) first finds well-formed.
class PARSED {
public:
  PARSED(const testsupport::TempDir& dir, const std::string& text, const std::string& name = "in.xml") {
    testsupport::writeFile(dir.file(name), text);
    if (testsupport::fileExists("/usr/bin/xmllint")) {
      EXPECT_EQ(XmllintErrors(dir.file(name)), "") << text;
    }
    access_.reset(new XML_ACCESS(dir.file(name).c_str(), false));
  }
  DOMElement* root() const { return access_->document->getDocumentElement(); }
  DOMDocument* document() const { return access_->document; }

private:
  std::unique_ptr<XML_ACCESS> access_;
};

// The first child element of a node with that name (exact), or null.
inline DOMElement* Child(const DOMNode* node, const char* name) {
  XML_STRING wanted(name);
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
    if (c->getNodeType() == DOMNode::ELEMENT_NODE &&
        XERCES_CPP_NAMESPACE::XMLString::equals(c->getNodeName(), wanted.xml)) {
      return static_cast<DOMElement*>(c);
    }
  }
  return nullptr;
}

