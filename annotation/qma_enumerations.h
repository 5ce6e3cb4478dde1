// The annotation enumerations of radar products: imaging mode, orbit
// accuracy, polarisation mode and channels, operations type, data-take
// class, receive antenna configuration and mode, receive channel,
// encryption, RF-electronics signal, instrument channel scheme, data
// accessor, product and antenna status. Each is an ENUM_CLASS
// (base/enumerations/enum_class.h): values 1..N between "-" entries,
// looked up by name ignoring case (aliases first where the class has
// any), written to and read from pools as their name under the prefix
// joined with the class's key.
//
//     QMA::ImageMode mode;
//     mode.ReadFromParameterPool(pool, "");  // imaging_mode: "topsar"
//     mode.name;                             // "TS", code 2
//     QMA::PolarizationScheme s(QMA::PolarizationMode(2), SAR::TxRxType(1), SAR::TxRxType(4));  // HH/VV
//
// A text that names no value throws ERROR_ENUM_BASE_INVALID_VALUE ("N3QMA9ImageModeE",
// "Valid values are: 'SM' ... 'UNDEFINED' ") and leaves the value whole.
// The tables are built after the SAR tables (the schemes copy
// SAR::TxRxType values), on first use and during any including unit's
// start-up; afterwards any thread may read them.
#pragma once

#include <initializer_list>

#include "base/enumerations/sar_enumerations.h"
#include "base/pool/comment_list.h"

namespace BASIC {
class READ_WRITE_IFC;
}

namespace QMA {

using BASIC::TYPES::ENUM_CLASS;
using BASIC::TYPES::ENUM_TEXTS;

// GetAlias of the classes with aliases: the index-th alias (from 1) of the
// value, its name when it has fewer; index 0 gives the empty text unless
// the table's first alias is the value's.
STRING AliasOf(const ENUM_TEXTS& texts, int id, const STRING& name, int index);

// The first value of ids first..last of E's table that carries the code,
// copied into value; false, value unchanged, for none.
template <class E>
bool SelectEnumCode(E& value, short wanted, int first, int last) {
  E::InitStatics();
  for (int i = first; i <= last; ++i) {
    if (E::table[i]->code == wanted) {
      value = *E::table[i];
      return true;
    }
  }
  return false;
}

// The classes whose values carry a numeric code.
template <class E, int N>
class CODED_ENUM : public ENUM_CLASS<E, N> {
  using BASE = ENUM_CLASS<E, N>;

public:
  short code = 0;

  CODED_ENUM() {}
  CODED_ENUM(int id) : BASE(id), code(BASE::Entry(id).code) {}
  CODED_ENUM(int id, const STRING& name, short code_) : BASE(id, name), code(code_) {}
  CODED_ENUM(const CODED_ENUM& other) : BASE(other), code(other.code) {}
  CODED_ENUM& operator=(const CODED_ENUM& other) {
    BASE::operator=(other);
    code = other.code;
    return *this;
  }

  STRING GetAlias(int index) const { return AliasOf(E::texts, this->id, this->name, index); }
  static E* MakeEntry(void* place, int id) { return new (place) E(id, STRING(E::texts.names[id]), E::codes[id]); }

protected:
  // The first value of ids first..last carrying the code; false for none.
  bool SelectCode(short wanted, int first, int last) {
    return SelectEnumCode(static_cast<E&>(*this), wanted, first, last);
  }
};

class PolarizationMode;

// SM, SC, SL, HS, ATI, ATIS, ST, WS, TS, UNDEFINED; aliases StripMap,
// ScanSAR, SpotLight, HighRes, HiResSpotLight, StaringSpotlight, Staring,
// WideScanSAR, TopSAR.
class ImageMode : public CODED_ENUM<ImageMode, 10> {
public:
  using CODED_ENUM::CODED_ENUM;
  static const ENUM_TEXTS texts;
  static const short codes[12];

  bool isDefined() const;    // all but UNDEFINED
  bool isStripMap() const;   // SM, ATI, ATIS
  bool isSpotLight() const;  // SL, HS, ST
  bool isScanSAR() const;    // SC, WS
  // The first value of the code (2 is SC); UNDEFINED for none.
  void SetByCode(short code);
  SAR::ImagingConfiguration GetImagingConfiguration(const PolarizationMode& mode) const;
  // Logs an ALARM line on every call: WS 6, SC and TS 4, others 1.
  int getNumberOfElevationBeams() const;

  // The names the product import and the pool tools use: the values SM and
  // TS, ready when main starts, and with form 1 the first long name
  // ("TopSAR"; the name when there is none), with any other form the name.
  static const ImageMode SM;
  static const ImageMode TS;
  STRING GetName(int form) const { return form == 1 ? GetAlias(1) : name; }
};

// REFE, PRED, QUKL, RAPD, SCIE, PREC, CALB, COAR.
class OrbitAccuracy : public ENUM_CLASS<OrbitAccuracy, 8> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// S, D, T, Q, UNDEFINED (codes 0 to 4); aliases single, dual, twin, quad.
class PolarizationMode : public CODED_ENUM<PolarizationMode, 5> {
public:
  using CODED_ENUM::CODED_ENUM;
  static const ENUM_TEXTS texts;
  static const short codes[7];

  // ERROR_ARGUMENT when no value carries the code.
  void SetByCode(short code);
};

// PREOPERATIONAL (1), OPERATIONAL (0), TEST (3), INSTRUMENT (2); aliases
// PREOPERATIONS, OPERATIONS. Every "-" of a text is dropped before the
// lookup, so "PRE-OPERATIONAL" reads.
class OperationsType : public CODED_ENUM<OperationsType, 4> {
public:
  using CODED_ENUM::CODED_ENUM;
  static const ENUM_TEXTS texts;
  static const short codes[6];

  void SetByName(const STRING& name) override;
  using CODED_ENUM::SetByName;
  void SetByCode(short code);  // ERROR_ARGUMENT when no value carries it
};

// IMAGING, NON_IMAGING, UNDEFINED.
class DataTakeClass : public ENUM_CLASS<DataTakeClass, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  DataTakeClass() {}
  // NON_IMAGING for the mode UNDEFINED, IMAGING for every other mode.
  explicit DataTakeClass(const ImageMode& mode);
  static const ENUM_TEXTS texts;
};

// SRA, DRA, UNDEFINED.
class RecAntennaConfig : public ENUM_CLASS<RecAntennaConfig, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
  int getNumberOfReceiveAntennas() const;  // 1, 2, else -1
  STRING GetAlias(int index) const { return AliasOf(texts, id, name, index); }
};

// SRA, SRAFore, SRAAft, DRAFore, DRAAft.
class RecAntennaMode : public ENUM_CLASS<RecAntennaMode, 5> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// PLAIN, ENCRYPTED.
class EncryptionType : public ENUM_CLASS<EncryptionType, 2> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// sumSignal_ICU1, diffSignal_ICU1, sumSignal_ICU2, diffSignal_ICU2.
class RfeSignal : public ENUM_CLASS<RfeSignal, 4> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

namespace XML_GLOB {
// LUM, VRT, NAUQ, User, GS, Multiple.
class DataAccessor : public ENUM_CLASS<DataAccessor, 6> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};
}  // namespace XML_GLOB

// PRELIMINARY, FINAL, UNDEFINED.
class ProductStatus : public ENUM_CLASS<ProductStatus, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// whole, fore, after, center, outer.
class AntennaStatus : public ENUM_CLASS<AntennaStatus, 5> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// The channel schemes: values named by their polarisation channels ("HH",
// "HH/VV"), each with its list of SAR::TxRxType pairs (first index 1) and
// code. PAIRS is the longest list.
template <class E, int N, int PAIRS>
class SCHEME_ENUM : public ENUM_CLASS<E, N> {
  using BASE = ENUM_CLASS<E, N>;

public:
  short code = 0;
  ARRAY<SAR::TxRxType> channels;

  SCHEME_ENUM() : channels(RANGE<int>(1, 0)) {}  // id 1, empty name, no channels
  SCHEME_ENUM(int id) : SCHEME_ENUM() { *this = BASE::Entry(id); }
  // A table value from up to PAIRS pairs, given from the first on (a null
  // ends them): named by the pairs joined with "/", "-" for the sentinel
  // ids and UNDEFINED for other values without pairs.
  SCHEME_ENUM(int id, short code_, std::initializer_list<const SAR::TxRxType*> given)
      : BASE(id, STRING("")), code(code_) {
    const SAR::TxRxType* const* pairs = given.begin();
    int count = 0;
    while (count < static_cast<int>(given.size()) && count < PAIRS && pairs[count] != nullptr) ++count;
    if (channels.Create(RANGE<int>(1, count)) != 0) throw ERROR_NO_MEMORY();
    for (int k = 0; k < count; ++k) {
      channels[k + 1] = *pairs[k];
      this->name = k == 0 ? pairs[k]->name : this->name + STRING("/") + pairs[k]->name;
    }
    if (count == 0) this->name = id == 0 || id == N + 1 ? "-" : "UNDEFINED";
  }
  SCHEME_ENUM(const SCHEME_ENUM& other) : BASE(other), code(other.code), channels(other.channels) {}
  // Copies id, name and code, then the channel list; a list that cannot be
  // resized throws "ARRAY : can not copy array" and keeps the old list.
  SCHEME_ENUM& operator=(const SCHEME_ENUM& other) {
    BASE::operator=(other);
    code = other.code;
    channels = other.channels;
    return *this;
  }

  // The value of the alias (ignoring case); false, unchanged, for none.
  bool SetByAlias(const STRING& text) {
    BASE::InitStatics();
    int id = BASIC::TYPES::FindEnumAlias(E::texts, text.data != nullptr ? text.data : "");
    if (id < 0) return false;
    static_cast<E&>(*this) = *BASE::table[id];
    return true;
  }
  const ARRAY<SAR::TxRxType>& GetChannels() const { return channels; }
  int GetNumberOfChannels() const { return channels.GetSize(); }
  STRING GetAlias(int index) const { return AliasOf(E::texts, this->id, this->name, index); }

  static E* MakeEntry(void* place, int id) {
    SAR::TxRxType::InitStatics();
    const int* p = E::rows[id].pairs;
    auto pair = [&](int k) { return k < PAIRS && p[k] != 0 ? SAR::TxRxType::table[p[k]] : nullptr; };
    return new (place) E(id, E::rows[id].code, {pair(0), pair(1), pair(2), pair(3)});
  }

protected:
  // The first value of ids first..last carrying the code; ERROR_ARGUMENT,
  // unchanged, for none.
  void SelectCode(short wanted, int first, int last) {
    if (!SelectEnumCode(static_cast<E&>(*this), wanted, first, last)) throw ERROR_ARGUMENT();
  }
  // The value named by the text: alias, then name; its error propagates.
  void Select(const STRING& text) {
    if (!SetByAlias(text)) BASE::SetByName(text, false);
  }
};

// A scheme row: its code and the SAR::TxRxType ids of its pairs (0 ends).
struct SCHEME_ROW {
  short code;
  int pairs[4];
};

// The polarisation channels of a product: HH, HV, VH, VV, the twelve
// ordered pairs ("HH/VV", alias "HHVV"), the four channels "HH/HV/VH/VV",
// UNDEFINED.
class PolarizationScheme : public SCHEME_ENUM<PolarizationScheme, 18, 4> {
public:
  using SCHEME_ENUM::SCHEME_ENUM;
  PolarizationScheme() {}
  // The table-value form of the pairs given from the first on.
  PolarizationScheme(int id, short code, const SAR::TxRxType* p1 = nullptr, const SAR::TxRxType* p2 = nullptr,
                     const SAR::TxRxType* p3 = nullptr, const SAR::TxRxType* p4 = nullptr);
  // Q: the four channels; S: the scheme of a alone; other modes "a/b",
  // else "b/a" (whose error propagates).
  PolarizationScheme(const PolarizationMode& mode, const SAR::TxRxType& a, const SAR::TxRxType& b);

  // Q: the four channels; S: the single channel of the code (a two-pair
  // code gives its first pair); other modes the two-pair scheme of the
  // code. ERROR_ARGUMENT for none.
  void SetByCode(short code, const PolarizationMode& mode);

  static const ENUM_TEXTS texts;
  static const SCHEME_ROW rows[20];
  static PolarizationScheme firstSingle, lastSingle, firstDual, lastDual;  // bounds: ids only
};

// The polarisation of the instrument's receive channels: HH, HV, VH, VV and
// the eight ordered pairs sharing the transmit polarisation, UNDEFINED.
class InstrChanPolScheme : public SCHEME_ENUM<InstrChanPolScheme, 13, 2> {
public:
  using SCHEME_ENUM::SCHEME_ENUM;
  InstrChanPolScheme() {}
  InstrChanPolScheme(int id, short code, const SAR::TxRxType* p1 = nullptr, const SAR::TxRxType* p2 = nullptr);
  // SRA: the scheme of a alone; other configurations "a/b".
  InstrChanPolScheme(const RecAntennaConfig& config, const SAR::TxRxType& a, const SAR::TxRxType& b);

  void SetByCode(short code);  // ids 1..12; ERROR_ARGUMENT for none

  static const ENUM_TEXTS texts;
  static const SCHEME_ROW rows[15];
};

// A receive channel: "" (value 1), "pri", "sec", "undefined", with its
// channel number (-1 unset). In pools an INT_32 under the prefix joined
// with "channel".
class Channel : public ENUM_CLASS<Channel, 4> {
public:
  int number = -1;

  Channel() {}
  Channel(int id);
  Channel(int id, const STRING& name);  // entries, number -1
  Channel(const Channel& other);
  // SRA: pri with number 1; DRA: sec with number 2; others ERROR_ARGUMENT.
  explicit Channel(const RecAntennaConfig& config);
  Channel& operator=(const Channel& other);

  // The channel of a code: "0", "1", "00", "01" pri, "2", "10" sec, with
  // the number; any other text value 1 with number -1. Never throws.
  void SetByName(const STRING& text) override;
  using ENUM_CLASS::SetByName;

  // n in 0..3 (else ERROR_ARGUMENT, unchanged): the value of its code.
  virtual void SetNumber(int n);
  // The first of pri, sec, undefined inside the text (lower case, without
  // blanks, '-' and '_'); value 1 with number -1 when none is.
  virtual void matchName(const STRING& text);
  virtual void SetByConfig(const RecAntennaConfig& config);
  // "pri_ch", "sec_ch", ...; empty for value 1.
  virtual STRING GetTag() const;
  void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) override;
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const override;
  // The INT_32 of the key, through SetNumber. Keys given whole hold at
  // most 100 characters (PARAMETER_KEY_TOO_LONG).
  virtual void ReadNumber(PARAMETER_POOL& pool, char* key);
  virtual void ReadNumber(PARAMETER_POOL& pool, const char* key);
  virtual void ReadNumber(PARAMETER_POOL& pool, const STRING& key);
  virtual void ReadNumber(PARAMETER_POOL& pool, const STRING& prefix, const STRING& name);
  // The code text of the source (an XML node, say) through SetByName.
  virtual void ReadFrom(BASIC::READ_WRITE_IFC& source);
  // GetNumber as a new INT_32 entry (PARAMETER_KEY_EXISTS when the key is
  // there), or replacing the pending one.
  virtual void WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, char* key, const COMMENT_LIST& comments) const;
  virtual void WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& key,
                           const COMMENT_LIST& comments) const;
  virtual void WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* key,
                           const COMMENT_LIST& comments) const;
  virtual void ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, char* key, const COMMENT_LIST& comments) const;
  virtual void ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& key,
                            const COMMENT_LIST& comments) const;
  virtual void ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* key,
                            const COMMENT_LIST& comments) const;
  virtual void AssignNumber(int n);
  // pri: 0 under SRA, else 1; sec: 2; value 1: 3; others -1.
  virtual void SetNumberByConfig(const RecAntennaConfig& config);
  // The number; unset: 2 for sec, else 1.
  virtual int GetNumber() const;
  // SRA: number 0; DRA: number not 0; other configurations: false.
  virtual bool IsValidFor(const RecAntennaConfig& config) const;

  static const ENUM_TEXTS texts;
  static Channel* MakeEntry(void* place, int id);
};

namespace {
// Every unit that includes this header builds the tables, after the SAR
// tables of its own start-up, before its own static objects.
struct QMA_ENUMERATIONS_STARTUP {
  QMA_ENUMERATIONS_STARTUP() {
    ImageMode::InitStatics();
    OrbitAccuracy::InitStatics();
    PolarizationMode::InitStatics();
    PolarizationScheme::InitStatics();
    OperationsType::InitStatics();
    DataTakeClass::InitStatics();
    RecAntennaConfig::InitStatics();
    RecAntennaMode::InitStatics();
    Channel::InitStatics();
    EncryptionType::InitStatics();
    RfeSignal::InitStatics();
    InstrChanPolScheme::InitStatics();
    XML_GLOB::DataAccessor::InitStatics();
    ProductStatus::InitStatics();
    AntennaStatus::InitStatics();
  }
};
QMA_ENUMERATIONS_STARTUP qma_enumerations_startup;
}  // namespace

}  // namespace QMA
