// XML_ACCESS: one XML file, parsed into a DOM document for reading or
// written from documents built in memory, over Xerces-C.
//
//     XML_ACCESS in("s1a-iw1-slc-vv.xml", false);  // parsed, or thrown
//     DOMElement* product = in.document->getDocumentElement();
//
//     XML_ACCESS out("frequencies.xml", true);
//     DOMElement* root = XML_ACCESS::add_element(nullptr, XML_STRING("root"), false);
//     XML_ACCESS::add_element(root, XML_STRING("a"), true);
//     out.write_node(root, true);  // "<root>\n  <a>\n    </a>\n</root>\n"
//
// Reading keeps every name as written (no namespace processing: "safe:x"),
// processes no schema, validates only against a grammar the document names
// and normalises data types. Product files are outside input: an external
// DTD or entity that a document names reads as empty text (WARNING "XML
// file `x.xml': `y.dtd' not read"), so a document never makes the program
// read another file, and parses without it. A document whose DTD declares
// an entity (no product does), or whose attribute defaults add more than
// 16777216 characters to its elements, is malformed and refused before the
// library expands anything (annotation/xml_entities.h), as is one a pipe or
// device gives beyond 64 MiB. A
// missing file logs ALARM "XML file not accessible, possibly file `x.xml'
// does not exist.", a malformed one the parser's message and "XML file
// access error while reading file."; both throw the text "XML access
// error.". One that does not fit in memory is malformed ("XML parse error
// in `x.xml': the document does not fit in memory").
//
// Writing serialises a node and its subtree as the layout texts made by
// add_element stand (no pretty printing, no XML declaration for an
// element), narrowed to 8 bits, and a newline. An output file that cannot
// be created throws ERROR_CAN_NOT_CREATE_FILE from the constructor; a
// serialisation or write that fails throws ERROR_I_O from write_node.
//
// The static operations work on nodes of any document while the library is
// initialised, that is while some XML_ACCESS lives. One thread uses the
// layer.
#pragma once

#include <fstream>
#include <string>

#include <xercesc/dom/DOM.hpp>

#include "annotation/xml_string.h"
#include "base/types/text.h"

using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;
using XERCES_CPP_NAMESPACE::DOMLSParser;
using XERCES_CPP_NAMESPACE::DOMLSSerializer;
using XERCES_CPP_NAMESPACE::DOMNode;

class XML_ACCESS {
public:
  DOMLSParser* parser = nullptr;          // read mode
  DOMLSSerializer* serializer = nullptr;  // write mode
  bool write_mode;
  std::ofstream output;  // write mode
  bool detached = false;
  DOMDocument* document = nullptr;  // read mode; owned by the parser

  XML_ACCESS(const char* file, bool write);
  // Closes the output file (write mode) or releases the parser and its
  // document (read mode, unless detached).
  ~XML_ACCESS();
  XML_ACCESS(const XML_ACCESS&) = delete;
  XML_ACCESS& operator=(const XML_ACCESS&) = delete;

  // The parsed document stays valid, to the end of the process, after this
  // object ends.
  void detach();

  // The node's serialisation and a newline into the output file; with
  // release the node's document is released (also when writing fails).
  // Read mode: throws "XML_ACCESS::write_node: Can't write to Input file.".
  void write_node(DOMNode* node, bool release);

  // A new element appended to parent, each followed by a newline and the
  // blanks of its depth (2 per level, 2 fewer with last: the parent's end
  // tag follows); without parent the root element of a new document. The
  // new element holds the layout text for its first child.
  static DOMElement* add_element(DOMNode* parent, const XML_STRING& name, bool last);
  // A copy of node (its subtree with deep) appended to parent with the
  // layout text of add_element; without parent a copy owned by a new
  // document whose root element takes its name, not inserted. With
  // reindent the copy's blank texts are laid out anew.
  static DOMNode* add_node(DOMNode* parent, const DOMNode* node, bool deep, bool last, bool reindent);
  // Replaces each blank text child (blanks, tabs, line ends only) before
  // an element or as last child by a newline and the blanks of its depth.
  static void reindent(DOMNode* node, bool deep);
  // Nodes from this one up to the top: a document 1, its root element 2.
  static unsigned int node_depth(const DOMNode* node);
  // "prefix NAME=name TYP=type VAL=value" on standard output, for a node
  // whose type bit (1 << (type - 1)) is set in whatToShow.
  static void print_node(const DOMNode* node, const char* prefix, short whatToShow);
  // The subtree below node: children with "+--", attributes with "   A->".
  static void print_tree(const DOMNode* node, const char* prefix, short whatToShow);
  // The node's text content narrowed; empty when it has none.
  static STRING node_text(const DOMNode* node);

  // XML::readValueFromNode and XML::readAttribute of annotation/xml_read.h
  // (include it), under the names the product import calls them by.
  template <class T>
  static bool readValueFromNode(const DOMNode* node, const XML_STRING& name, T& value);
  template <class T>
  static bool readAttribute(const DOMElement* element, const XML_STRING& name, T& value);

private:
  void OpenForReading(const char* file);
  void OpenForWriting(const char* file);
  void Release();

  std::string file_;
};
