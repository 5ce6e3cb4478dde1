#include "annotation/xml_entities.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "annotation/xml_string.h"

XERCES_CPP_NAMESPACE_USE

namespace {

using TEXT = std::basic_string<XMLCh>;

const XMLSize_t kBlock = 16 * 1024;

std::unique_ptr<XMLTranscoder> TranscoderFor(const XMLCh* name) {
  XMLTransService::Codes code;
  try {
    return std::unique_ptr<XMLTranscoder>(XMLPlatformUtils::fgTransService->makeNewTranscoderFor(name, code, kBlock));
  } catch (...) {
    return nullptr;
  }
}

// The characters of bytes up to the first that does not decode. U+0085 and
// U+2028 read as line ends: XML 1.1 ends lines with them too, where they
// are blanks (in 1.0 they stand in no name or blank).
TEXT Decoded(XMLTranscoder& transcoder, const XMLByte* bytes, XMLSize_t size) {
  TEXT text;
  std::vector<XMLCh> block(kBlock);
  std::vector<unsigned char> sizes(kBlock);
  for (XMLSize_t at = 0; at < size;) {
    XMLSize_t eaten = 0, made = 0;
    try {
      made = transcoder.transcodeFrom(bytes + at, size - at, block.data(), kBlock, eaten, sizes.data());
    } catch (...) {
      break;
    }
    if (eaten == 0) break;
    text.append(block.data(), made);
    at += eaten;
  }
  for (XMLCh& c : text) {
    if (c == 0x85 || c == 0x2028) c = '\n';
  }
  return text;
}

bool StartsWith(const TEXT& text, size_t at, const char* word) {
  for (; *word != 0; ++word, ++at) {
    if (at >= text.size() || text[at] != static_cast<XMLCh>(*word)) return false;
  }
  return true;
}

bool IsBlank(XMLCh c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Judged loosely: a wider name only joins what the library would refuse.
bool IsNameCharacter(XMLCh c) {
  return c > 0x7F || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-';
}

// The name of a reference whose '&' or '%' stands at at, with at moved past
// its ';'; empty (at unmoved) when no name and ';' follow.
TEXT ReferenceName(const TEXT& text, size_t& at) {
  size_t end = at + 1;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  if (end == at + 1 || end >= text.size() || text[end] != ';') return TEXT();
  TEXT name = text.substr(at + 1, end - at - 1);
  at = end + 1;
  return name;
}

// The decoded text of the document (whole, or its first 64 KB), as the
// library reads it: the encoding family of its first bytes, refined by the
// declared encoding where the family leaves the encoding open.
TEXT DocumentText(const std::string& bytes, bool whole) {
  const XMLByte* raw = reinterpret_cast<const XMLByte*>(bytes.data());
  XMLRecognizer::Encodings family = XMLRecognizer::basicEncodingProbe(raw, bytes.size());
  XMLTransService::Codes code;
  std::unique_ptr<XMLTranscoder> transcoder;
  try {
    transcoder.reset(XMLPlatformUtils::fgTransService->makeNewTranscoderFor(family, code, kBlock));
  } catch (...) {
  }
  if (transcoder == nullptr) return TEXT();
  // A declared encoding reads the bytes after a UTF-8 byte order mark.
  size_t from = 0;
  const size_t mark = family == XMLRecognizer::UTF_8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (family == XMLRecognizer::UTF_8 || family == XMLRecognizer::US_ASCII || family == XMLRecognizer::EBCDIC) {
    TEXT head = Decoded(*transcoder, raw, std::min<XMLSize_t>(bytes.size(), 1024));
    size_t at = !head.empty() && head[0] == 0xFEFF ? 1 : 0;
    if (StartsWith(head, at, "<?xml")) {
      // Blanks may stretch the declaration beyond any head.
      if (head.find(u"?>") == TEXT::npos && bytes.size() > 1024) head = Decoded(*transcoder, raw, bytes.size());
      size_t end = head.find(u"?>", at);
      size_t key = head.find(u"encoding", at);
      if (key != TEXT::npos && key < end) {
        size_t k = key + 8;
        while (k < head.size() && IsBlank(head[k])) ++k;
        if (k < head.size() && head[k] == '=') ++k;
        while (k < head.size() && IsBlank(head[k])) ++k;
        if (k < head.size() && (head[k] == '"' || head[k] == '\'')) {
          size_t close = head.find(head[k], k + 1);
          if (close != TEXT::npos) {
            // One the first bytes do not fit (UTF-16 declared in 8-bit
            // text) the library passes over.
            std::unique_ptr<XMLTranscoder> declared = TranscoderFor(head.substr(k + 1, close - k - 1).c_str());
            if (declared != nullptr) {
              TEXT again = Decoded(*declared, raw + mark, std::min<XMLSize_t>(bytes.size() - mark, 1024));
              if (StartsWith(again, !again.empty() && again[0] == 0xFEFF ? 1 : 0, "<?xml")) {
                transcoder = std::move(declared);
                from = mark;
              }
            }
          }
        }
      }
    }
  }
  return Decoded(*transcoder, raw + from, (whole ? bytes.size() : std::min<XMLSize_t>(bytes.size(), 64 * 1024)) - from);
}

struct ENTITY {
  TEXT text;                     // replacement text
  std::vector<TEXT> parameters;  // parameter entity references of its literal
  int state = 0;                 // totals: 0 not yet, 1 being added up, 2 known
  unsigned long references = 0, characters = 0;
};

class EXPANSION {
public:
  bool Within(const TEXT& text, std::string& beyond) {
    size_t at = PrologEnd(text);
    if (!StartsWith(text, at, "<!DOCTYPE")) return true;
    at = SkipDeclaration(text, at + 9, true);
    if (at >= text.size() || text[at] != '[') return true;  // no internal subset
    ++at;
    Subset(text, at, true);
    if (!beyond_.empty()) return Refused(true, beyond_, beyond);
    // Every entity declared, referenced or not.
    for (const auto& d : declared_) {
      ENTITY& e = (d.first ? parameter_ : general_)[d.second];
      Totals(e, d.first, 0);
      if (Beyond(e.references, e.characters)) return Refused(d.first, d.second, beyond);
    }
    // Attribute defaults expand once, as the subset declares them, and add
    // their text to every element of their name.
    for (const auto& list : lists_) {
      unsigned long references = 0, characters = 0;
      Add(references, characters, 0, list.second.literal);
      for (const TEXT& name : list.second.references) {
        if (!Charge(name, false)) return Refused(false, name, beyond);
        auto found = general_.find(name);
        if (found != general_.end()) Add(references, characters, 0, found->second.characters);
      }
      unsigned long& added = defaulted_[list.first];
      added = std::min(added + characters, kCharacterCap);
    }
    // An element an entity expands to takes its copies as well: the totals
    // again, now with the defaults of the start tags in replacement texts
    // (an attribute value makes no elements, the defaults' totals stand).
    if (!defaulted_.empty()) {
      for (auto& g : general_) g.second.state = 0;
      tags_ = true;
      for (const auto& d : declared_) {
        if (d.first) continue;
        ENTITY& e = general_[d.second];
        Totals(e, false, 0);
        if (Beyond(e.references, e.characters)) return Refused(false, d.second, beyond);
      }
    }
    if (general_.empty() && defaulted_.empty()) return true;
    // The body: every reference and start tag outside comments,
    // instructions and CDATA.
    while (at < text.size()) {
      if (StartsWith(text, at, "<!--")) {
        at = Past(text, at, u"-->");
      } else if (StartsWith(text, at, "<?")) {
        at = Past(text, at, u"?>");
      } else if (StartsWith(text, at, "<![CDATA[")) {
        at = Past(text, at, u"]]>");
      } else if (text[at] == '&' && !general_.empty()) {
        TEXT name = ReferenceName(text, at);
        if (name.empty()) {
          ++at;
        } else if (!Charge(name, false)) {
          return Refused(false, name, beyond);
        }
      } else if (text[at] == '<' && !defaulted_.empty()) {
        size_t start = ++at;
        while (at < text.size() && IsNameCharacter(text[at])) ++at;
        auto found = defaulted_.find(text.substr(start, at - start));
        if (found != defaulted_.end()) {
          Add(references_, characters_, 0, found->second);
          if (Beyond(references_, characters_)) {
            beyond = std::string("the attribute defaults of `") + NARROWED_XML_TEXT(found->first.c_str()).get() +
                     "' expand beyond " + std::to_string(kEntityCharacterBound) + " characters";
            return false;
          }
        }
      } else {
        ++at;
      }
    }
    return true;
  }

  // Past the comments and processing instructions before the DOCTYPE (or
  // the root element).
  static size_t PrologEnd(const TEXT& text) {
    size_t at = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
    for (;;) {
      while (at < text.size() && IsBlank(text[at])) ++at;
      if (StartsWith(text, at, "<?")) {
        at = Past(text, at, u"?>");
      } else if (StartsWith(text, at, "<!--")) {
        at = Past(text, at, u"-->");
      } else {
        return at;
      }
    }
  }

private:
  static constexpr unsigned long kReferenceCap = kEntityReferenceBound + 1;
  static constexpr unsigned long kCharacterCap = kEntityCharacterBound + 1;

  static bool Beyond(unsigned long references, unsigned long characters) {
    return references > kEntityReferenceBound || characters > kEntityCharacterBound;
  }
  // Sums held at their caps: no overflow, however many times they add up.
  static void Add(unsigned long& references, unsigned long& characters, unsigned long r, unsigned long c) {
    references = std::min(references + r, kReferenceCap);
    characters = std::min(characters + c, kCharacterCap);
  }

  static size_t Past(const TEXT& text, size_t at, const char16_t* end) {
    size_t found = text.find(end, at + 2);
    return found == TEXT::npos ? text.size() : found + std::char_traits<char16_t>::length(end);
  }

  // Past a markup declaration's '>', over its quoted literals; with
  // subset_open stopping at a '[' (the DOCTYPE's internal subset).
  static size_t SkipDeclaration(const TEXT& text, size_t at, bool subset_open) {
    while (at < text.size()) {
      XMLCh c = text[at];
      if (c == '"' || c == '\'') {
        size_t close = text.find(c, at + 1);
        at = close == TEXT::npos ? text.size() : close + 1;
      } else if (c == '>') {
        return at + 1;
      } else if (subset_open && c == '[') {
        return at;
      } else {
        ++at;
      }
    }
    return at;
  }

  static bool Refused(bool parameter, const TEXT& name, std::string& beyond) {
    beyond = std::string("entity `") + (parameter ? "%" : "") + NARROWED_XML_TEXT(name.c_str()).get() +
             "' expands beyond " + std::to_string(kEntityReferenceBound) + " references or " +
             std::to_string(kEntityCharacterBound) + " characters";
    return false;
  }

  // The references and characters the entity expands to, with all it
  // references; a cycle or a chain longer than the bound is beyond it.
  void Totals(ENTITY& e, bool parameter, unsigned long depth) {
    if (e.state == 2) return;
    if (e.state == 1 || depth > kEntityReferenceBound) {
      e.references = kReferenceCap;
      e.characters = kCharacterCap;
      return;
    }
    e.state = 1;
    unsigned long references = 1, characters = 0;
    Add(references, characters, 0, e.text.size());
    auto nested = [&](const TEXT& name, bool pe) {
      auto& table = pe ? parameter_ : general_;
      auto found = table.find(name);
      if (found == table.end()) {
        if (!pe && IsPredefined(name)) return;
        Add(references, characters, 1, 0);
        return;
      }
      Totals(found->second, pe, depth + 1);
      Add(references, characters, found->second.references, found->second.characters);
    };
    const XMLCh mark = parameter ? '%' : '&';
    for (size_t at = 0; at < e.text.size() && !Beyond(references, characters);) {
      if (tags_ && !parameter && e.text[at] == '<') {
        size_t start = ++at;
        while (at < e.text.size() && IsNameCharacter(e.text[at])) ++at;
        auto found = defaulted_.find(e.text.substr(start, at - start));
        if (found != defaulted_.end()) Add(references, characters, 0, found->second);
        continue;
      }
      if (e.text[at] != mark || (at + 1 < e.text.size() && e.text[at + 1] == '#')) {
        ++at;
        continue;
      }
      TEXT name = ReferenceName(e.text, at);
      if (name.empty()) {
        ++at;
      } else {
        nested(name, parameter);
      }
    }
    for (const TEXT& name : e.parameters) nested(name, true);
    e.references = references;
    e.characters = characters;
    e.state = 2;
  }

  static bool IsPredefined(const TEXT& name) {
    return name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot";
  }

  // Adds a reference's expansion to the document's; false beyond the bound.
  bool Charge(const TEXT& name, bool parameter) {
    auto& table = parameter ? parameter_ : general_;
    auto found = table.find(name);
    if (found == table.end()) {
      if (!parameter && IsPredefined(name)) return true;
      Add(references_, characters_, 1, 0);
    } else {
      Totals(found->second, parameter, 0);
      Add(references_, characters_, found->second.references, found->second.characters);
    }
    return !Beyond(references_, characters_);
  }

  // Declarations of the internal subset (top) or of a parameter entity's
  // text, up to the subset's ']'.
  void Subset(const TEXT& text, size_t& at, bool top) {
    while (at < text.size() && beyond_.empty()) {
      XMLCh c = text[at];
      if (top && c == ']') return;
      if (c == '%') {
        TEXT name = ReferenceName(text, at);
        if (name.empty()) {
          ++at;
        } else {
          ExpandParameter(name);
        }
      } else if (StartsWith(text, at, "<!--")) {
        at = Past(text, at, u"-->");
      } else if (StartsWith(text, at, "<?")) {
        at = Past(text, at, u"?>");
      } else if (StartsWith(text, at, "<!ENTITY")) {
        at = EntityDeclaration(text, at + 8);
      } else if (StartsWith(text, at, "<!ATTLIST")) {
        at = AttributeList(text, at + 9);
      } else if (StartsWith(text, at, "<!")) {
        at = SkipDeclaration(text, at + 2, false);
      } else {
        ++at;
      }
    }
  }

  // A parameter entity between declarations: its declarations are read as
  // the library reads them, once per reference, each counted.
  void ExpandParameter(const TEXT& name) {
    auto found = parameter_.find(name);
    if (found == parameter_.end()) {
      Add(references_, characters_, 1, 0);
    } else {
      Totals(found->second, true, 0);
      if (Beyond(found->second.references, found->second.characters)) {
        beyond_ = name;
        return;
      }
      Add(references_, characters_, 1, found->second.text.size());
    }
    if (Beyond(references_, characters_)) {
      beyond_ = name;
      return;
    }
    if (found == parameter_.end()) return;
    size_t at = 0;
    Subset(found->second.text, at, false);  // map entries stay where they are
  }

  size_t EntityDeclaration(const TEXT& text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool parameter = false;
    if (at + 1 < text.size() && text[at] == '%' && IsBlank(text[at + 1])) {
      parameter = true;
      ++at;
      while (at < text.size() && IsBlank(text[at])) ++at;
    }
    size_t start = at;
    while (at < text.size() && IsNameCharacter(text[at])) ++at;
    TEXT name = text.substr(start, at - start);
    while (at < text.size() && IsBlank(text[at])) ++at;
    ENTITY e;  // an external entity reads as empty text
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const XMLCh quote = text[at++];
      while (at < text.size() && text[at] != quote) {
        if (StartsWith(text, at, "&#")) {
          at = CharacterReference(text, at, e.text);
        } else if (text[at] == '%') {
          TEXT inner = ReferenceName(text, at);
          if (inner.empty()) {
            e.text += text[at++];
          } else {
            e.parameters.push_back(inner);
          }
        } else {
          e.text += text[at++];
        }
      }
      if (at < text.size()) ++at;
    }
    if (!name.empty()) {
      auto& table = parameter ? parameter_ : general_;
      // The first declaration binds.
      if (table.emplace(name, std::move(e)).second) declared_.emplace_back(parameter, name);
    }
    return SkipDeclaration(text, at, false);
  }

  // "&#N;" or "&#xH;" at at, its character appended to out; a reference
  // that is none is kept as text.
  static size_t CharacterReference(const TEXT& text, size_t at, TEXT& out) {
    size_t k = at + 2;
    bool hex = k < text.size() && text[k] == 'x';
    if (hex) ++k;
    unsigned long value = 0;
    size_t digits = 0;
    for (; k < text.size(); ++k, ++digits) {
      XMLCh c = text[k];
      int d = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
      if (d < 0) break;
      value = std::min(value * (hex ? 16 : 10) + d, 0x110000ul);
    }
    if (digits == 0 || k >= text.size() || text[k] != ';' || value >= 0x110000ul) {
      out += text[at];
      return at + 1;
    }
    if (value >= 0x10000) {
      out += static_cast<XMLCh>(0xD800 + ((value - 0x10000) >> 10));
      out += static_cast<XMLCh>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      out += static_cast<XMLCh>(value);
    }
    return k + 1;
  }

  // An attribute list: the texts and references of its defaults, added up
  // once the subset has declared every entity.
  size_t AttributeList(const TEXT& text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && IsNameCharacter(text[at])) ++at;
    lists_.emplace_back(text.substr(start, at - start), DEFAULTS());
    DEFAULTS& defaults = lists_.back().second;
    while (at < text.size() && text[at] != '>') {
      XMLCh c = text[at];
      if (c == '"' || c == '\'') {
        size_t close = text.find(c, at + 1);
        if (close == TEXT::npos) close = text.size();
        defaults.literal += close - at - 1;
        for (size_t k = at + 1; k < close;) {
          if (text[k] == '&' && !(k + 1 < close && text[k + 1] == '#')) {
            TEXT name = ReferenceName(text, k);
            if (name.empty()) {
              ++k;
            } else {
              defaults.references.push_back(name);
            }
          } else {
            ++k;
          }
        }
        at = close == text.size() ? close : close + 1;
      } else if (c == '%') {
        // Not allowed within a declaration of the internal subset; should
        // the library expand it anyway, it counts.
        TEXT name = ReferenceName(text, at);
        if (name.empty()) {
          ++at;
        } else if (!Charge(name, true) && beyond_.empty()) {
          beyond_ = name;
        }
      } else {
        ++at;
      }
    }
    return at < text.size() ? at + 1 : at;
  }

  std::map<TEXT, ENTITY> general_, parameter_;
  std::vector<std::pair<bool, TEXT>> declared_;  // (parameter, name), in order
  struct DEFAULTS {
    unsigned long literal = 0;     // characters of the literals
    std::vector<TEXT> references;  // of entities
  };
  std::vector<std::pair<TEXT, DEFAULTS>> lists_;  // by element name, in order
  std::map<TEXT, unsigned long> defaulted_;       // characters an element's defaults add
  bool tags_ = false;                             // totals add the defaults of start tags
  unsigned long references_ = 0, characters_ = 0;
  TEXT beyond_;  // the parameter entity where the subset passed the bound
};

}  // namespace

bool EntitiesWithinBound(const std::string& bytes, std::string& beyond) {
  if (bytes.empty()) return true;
  // A product has no DOCTYPE: its first characters tell, and the rest need
  // not be decoded.
  const TEXT head = DocumentText(bytes, false);
  const size_t at = EXPANSION::PrologEnd(head);
  if (at + 9 < head.size() && !StartsWith(head, at, "<!DOCTYPE")) return true;
  return EXPANSION().Within(DocumentText(bytes, true), beyond);
}
