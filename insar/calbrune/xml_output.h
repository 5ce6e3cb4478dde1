// XML_OUTPUT: the filter's record of how it cut the master and the slave
// into blocks and of the frequencies it estimated and applied per block,
// and its writers into an indented XML document.
//
//     XML_OUTPUT record;                       // empty: zeros, switches off
//     record.blockConfig.rangeSize = 4096;     // ... filled by the filter
//     XML_ACCESS out("frequencies.xml", true);
//     out.write_node(record.Write(nullptr, false), true);
//
// Every element starts on its own line, two blanks deeper per level; a
// value element holds its value on that line; real values are written as
// "%.17E" (1234.5 as 1.23450000000000000E+03), integers as "%d". The
// writers need the XML library initialised (an XML_ACCESS alive).
#pragma once

#include <cstdint>
#include <ios>
#include <ostream>

#include "annotation/xml_access.h"
#include "base/types/array.h"
#include "base/types/text.h"

// The formatting state of the real-value writer.
struct VALUE_FORMAT {
  char buffer[1024] = {};
  int position = 0;
  int flags = 0;
  int width = 0;
  char fill = ' ';
  int precision = 6;
};

namespace IOMANIP {

// A stream manipulator object; the base does nothing.
class BASE {
public:
  virtual ~BASE() {}
  virtual std::ostream& Apply(std::ostream& stream) const { return stream; }
  virtual std::ios_base& Apply(std::ios_base& stream) const { return stream; }
  virtual VALUE_FORMAT& Apply(VALUE_FORMAT& format) const { return format; }
  // Copies the settings of a manipulator of the same class; std::bad_cast
  // for another class.
  virtual BASE& Assign(const BASE&) { return *this; }
};

class PRECISION : public BASE {
public:
  int precision;
  explicit PRECISION(int precision_ = 6) : precision(precision_) {}
  std::ostream& Apply(std::ostream& stream) const override;
  std::ios_base& Apply(std::ios_base& stream) const override;
  VALUE_FORMAT& Apply(VALUE_FORMAT& format) const override;
  BASE& Assign(const BASE& other) override;
};

// Replaces the masked bits of the format flags by the same bits of flags.
class FLAGS : public BASE {
public:
  int flags;
  int mask;
  FLAGS(int flags_ = 0, int mask_ = 0) : flags(flags_), mask(mask_) {}
  std::ostream& Apply(std::ostream& stream) const override;
  std::ios_base& Apply(std::ios_base& stream) const override;
  VALUE_FORMAT& Apply(VALUE_FORMAT& format) const override;
  BASE& Assign(const BASE& other) override;
};

// The scientific-notation bit (256) of the standard stream flags.
class SCIENTIFIC : public FLAGS {
public:
  SCIENTIFIC() : FLAGS(256, 256) {}
};

}  // namespace IOMANIP

// Value elements appended to parent (with its layout text; "last" before
// the parent's end tag): an integer by "%d", a text as it is, a real by
// the manipulators applied in index order to a fresh VALUE_FORMAT and
// "%.<precision>E".
DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, int value, bool last);
DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, const char* text, bool last);
DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, const ARRAY<IOMANIP::BASE*>& format,
                          bool last, double value);
// An attribute of element; a null element throws the text
// "appendAttribute: Can't append attribute to NIL.".
void appendAttribute(DOMElement* element, const XML_STRING& name, int value);
void appendAttribute(DOMElement* element, const XML_STRING& name, const STRING& text);

// The record. Each Write creates the record's element under parent (a new
// document without one), fills it and returns it. Copies are deep.
class XML_OUTPUT {
public:
  struct BLOCK_CONFIG {
    std::uint32_t rangeSize = 0;
    std::uint32_t rangeOverlap = 0;
    std::uint32_t azimuthSize = 0;
    std::uint32_t azimuthOverlap = 0;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct FILTERING_CONFIG {
    bool rangeFiltering = false;
    bool azimuthFiltering = false;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct CROPPED_AREA {
    std::uint32_t firstRangeSample = 0;
    std::uint32_t lastRangeSample = 0;
    std::uint32_t firstAzimuthSample = 0;
    std::uint32_t lastAzimuthSample = 0;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct AZIMUTH_FILTERING {
    double inputDopplerCentroid = 0;
    double dopplerOtherScene = 0;
    double dopplerShift = 0;
    double outputDopplerCentroid = 0;
    double outputAzimuthBandwidth = 0;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct RANGE_FILTERING {
    double fringeFrequency = 0;
    double frequencyShift = 0;
    double newCentralRangeFrequency = 0;
    double newRangeBandwidth = 0;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct RANGE_BLOCK {
    double annotationRangeTime = 0;
    std::uint32_t annotationRangeSample = 0;
    std::uint32_t startRangeSample = 0;
    std::uint32_t endRangeSample = 0;
    int num = 0;
    AZIMUTH_FILTERING azimuthFiltering;
    RANGE_FILTERING rangeFiltering;
    bool hasRangeFiltering = false;
    bool hasAzimuthFiltering = false;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  // count is the filter's; the writer walks the array's own index range.
  struct RANGE_BLOCK_LIST {
    int count = 0;
    ARRAY<RANGE_BLOCK> block;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct AZIMUTH_BLOCK {
    int num = 0;
    double annotationAzimuthTime = 0;
    std::uint32_t annotationAzimuthSample = 0;
    std::uint32_t startAzimuthSample = 0;
    std::uint32_t endAzimuthSample = 0;
    RANGE_BLOCK_LIST rangeBlockList;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct AZIMUTH_BLOCK_LIST {
    int count = 0;
    ARRAY<AZIMUTH_BLOCK> block;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  struct SCENE {
    STRING name;
    double startRangeTime = 0;
    double startAzimuthTime = 0;
    std::uint32_t numberRangeSamples = 0;
    std::uint32_t numberAzimuthSamples = 0;
    std::uint32_t numberRangeBlocks = 0;
    std::uint32_t numberAzimuthBlocks = 0;
    CROPPED_AREA croppedArea;
    AZIMUTH_BLOCK_LIST azimuthBlockList;
    DOMElement* Write(DOMNode* parent, bool last) const;
  };

  BLOCK_CONFIG blockConfig;
  FILTERING_CONFIG filteringConfig;
  SCENE master;
  SCENE slave;

  // The root "spectralShiftFilter_Block": blockConfig, filteringConfig,
  // master, then slave with last set.
  DOMElement* Write(DOMNode* parent, bool last) const;
};
