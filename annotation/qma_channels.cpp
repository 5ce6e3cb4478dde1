// The channel schemes and the receive channel of the annotation
// enumerations.
#include <cstring>

#include "annotation/qma_enumerations.h"
#include "annotation/xml_read.h"
#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/path_utils.h"

namespace QMA {

using BASIC::TYPES::ENUM_ALIAS;

namespace {

// SAR::TxRxType ids: HH 1, HV 2, VH 3, VV 4. Pair codes c = 2 t + r (H 1,
// V 0): HH 3, HV 2, VH 1, VV 0; a two-pair scheme has 4 c(p) + c(q).
const ENUM_ALIAS kSchemeAliases[] = {{"HHVV", 5},  {"HHVH", 6},  {"HHHV", 7},  {"HVVV", 8},    {"HVVH", 9},
                                     {"HVHH", 10}, {"VHVV", 11}, {"VHHV", 12}, {"VHHH", 13},   {"VVHH", 14},
                                     {"VVHV", 15}, {"VVVH", 16}, {"HHHVVHVV", 17}};
// A single instrument channel counts twice: 4 c(p) + c(p).
const ENUM_ALIAS kInstrumentAliases[] = {{"HHHH", 5}, {"HHHV", 6},  {"HVHH", 7},  {"HVHV", 8},
                                         {"VHVH", 9}, {"VHVV", 10}, {"VVVH", 11}, {"VVVV", 12}};

// The index is the Channel id: 1 is the empty name, 2 "pri", 3 "sec", 4 "undefined", with a "-"
// sentinel at 0 and 5. MakeEntry reads the names by id, so reordering them shifts the values.
const char* const kChannelNames[] = {"-", "", "pri", "sec", "undefined", "-"};

// The SAR::TxRxType ids of RecAntennaConfig and of the channel values.
const int kSra = 1, kDra = 2;
const int kPrimary = 2, kSecondary = 3;

}  // namespace

// No name table is given because SCHEME_ENUM builds each name from the pairs of its row.
// UNDEFINED, id 18, lies beyond the last id 17.
const ENUM_TEXTS PolarizationScheme::texts = {nullptr, kSchemeAliases, 13, 1, 17, "polarization_channels"};
// The row index is the id. HH/VV, id 5, has 4 * 3 + 0 = 12. Codes repeat between singles and
// pairs, as 3 is both HH (id 1) and VV/HH (id 14), so a lookup by code must be limited to one
// group of ids.
const SCHEME_ROW PolarizationScheme::rows[20] = {
    {0, {0}},     {3, {1}},     {2, {2}},     {1, {3}},     {0, {4}},     {12, {1, 4}},       {13, {1, 3}},
    {14, {1, 2}}, {8, {2, 4}},  {9, {2, 3}},  {11, {2, 1}}, {4, {3, 4}},  {6, {3, 2}},        {7, {3, 1}},
    {3, {4, 1}},  {2, {4, 2}},  {1, {4, 3}},  {0, {1, 2, 3, 4}},         {0, {0}},           {0, {0}}};
const ENUM_TEXTS InstrChanPolScheme::texts = {nullptr, kInstrumentAliases, 8, 1, 12,
                                              "instrument_channel_polarization_scheme"};
// HH, id 1, and HH/HH, id 5, both carry 4 * 3 + 3 = 15. The same holds for the other three single
// channels and their doubled pairs.
const SCHEME_ROW InstrChanPolScheme::rows[15] = {{0, {0}},     {15, {1}},    {10, {2}},    {5, {3}},    {0, {4}},
                                                 {15, {1, 1}}, {14, {1, 2}}, {11, {2, 1}}, {10, {2, 2}}, {5, {3, 3}},
                                                 {4, {3, 4}},  {1, {4, 3}},  {0, {4, 4}},  {0, {0}},     {0, {0}}};
const ENUM_TEXTS Channel::texts = {kChannelNames, nullptr, 0, 1, 3, "channel"};

// --- PolarizationScheme -------------------------------------------------------

PolarizationScheme::PolarizationScheme(int id_, short code_, const SAR::TxRxType* p1, const SAR::TxRxType* p2,
                                       const SAR::TxRxType* p3, const SAR::TxRxType* p4)
    : SCHEME_ENUM(id_, code_, {p1, p2, p3, p4}) {}

// These four bounds bypass the table and have no pairs, so their name is "UNDEFINED" and their
// code 0 whatever the id. Use nothing but their ids, and keep those in step with the rows: singles
// 1 to 4, pairs 5 to 16.
PolarizationScheme PolarizationScheme::firstSingle(1, 0);
PolarizationScheme PolarizationScheme::lastSingle(4, 0);
PolarizationScheme PolarizationScheme::firstDual(5, 0);
PolarizationScheme PolarizationScheme::lastDual(16, 0);

// The delegated default constructor completes the object first, so the branches can assign to it
// or look a name up.
PolarizationScheme::PolarizationScheme(const PolarizationMode& mode, const SAR::TxRxType& a, const SAR::TxRxType& b)
    : PolarizationScheme() {
  if (mode == PolarizationMode(4)) {  // Q
    *this = PolarizationScheme(17);
  } else if (mode == PolarizationMode(1)) {  // S
    Select(a.name);
  } else {
    // Modes D, T and UNDEFINED come here. A failed lookup leaves the value whole, so the reversed
    // order can be tried on the same object.
    try {
      Select(a.name + STRING("/") + b.name);
    } catch (...) {
      // This lookup is outside the try block, so its error leaves the constructor. With a equal to
      // b it repeats the same text.
      SetByName(b.name + STRING("/") + a.name);
    }
  }
}

void PolarizationScheme::SetByCode(short wanted, const PolarizationMode& mode) {
  // For Q the wanted code is not examined, so no code is rejected.
  if (mode == PolarizationMode(4)) {
    *this = PolarizationScheme(17);
  } else if (mode == PolarizationMode(1)) {
    // A two-pair code keeps the code of its first pair.
    unsigned short single = static_cast<unsigned short>(wanted);
    // Codes 0 to 3 are looked up unchanged, while a larger one loses the two bits of its second
    // pair: 12 (HH/VV) becomes 3, which is HH. A code of 16 or more still exceeds 3 after the
    // shift and ends in ERROR_ARGUMENT.
    SelectCode(static_cast<short>(single > 3 ? single >> 2 : single), firstSingle.id, lastSingle.id);
  } else {
    // Starting at id 5 keeps the singles out, so 3 gives VV/HH and not HH. Codes such as 0 or 5,
    // which would repeat one channel, match no row here.
    SelectCode(wanted, firstDual.id, lastDual.id);
  }
}

// --- InstrChanPolScheme -------------------------------------------------------

InstrChanPolScheme::InstrChanPolScheme(int id_, short code_, const SAR::TxRxType* p1, const SAR::TxRxType* p2)
    : SCHEME_ENUM(id_, code_, {p1, p2}) {}

InstrChanPolScheme::InstrChanPolScheme(const RecAntennaConfig& config, const SAR::TxRxType& a,
                                       const SAR::TxRxType& b)
    : InstrChanPolScheme() {
  // There is no second try with the channels swapped. The rows pair only channels of equal
  // transmit polarisation, so "HH/HV" is found but "HH/VV" throws.
  Select(config == RecAntennaConfig(kSra) ? a.name : a.name + STRING("/") + b.name);
}

// The first match wins, and the single channels come first: 15 gives HH rather than HH/HH, while
// 14 gives HH/HV.
void InstrChanPolScheme::SetByCode(short wanted) { SelectCode(wanted, texts.first_id, texts.last_id); }

// --- Channel ------------------------------------------------------------------

Channel* Channel::MakeEntry(void* place, int id) { return new (place) Channel(id, STRING(kChannelNames[id])); }

// Table entries are made without a number, so a channel built from an id starts at -1, unset.
Channel::Channel(int id_) : ENUM_CLASS(id_), number(Entry(id_).number) {}
Channel::Channel(int id_, const STRING& name_) : ENUM_CLASS(id_, name_) {}
Channel::Channel(const Channel& other) : ENUM_CLASS(other), number(other.number) {}

// During construction the virtual call reaches Channel's own SetByConfig, not an override in a
// derived class.
Channel::Channel(const RecAntennaConfig& config) { SetByConfig(config); }

Channel& Channel::operator=(const Channel& other) {
  ENUM_CLASS::operator=(other);
  number = other.number;
  return *this;
}

// Takes number codes, not value names: "pri" matches no branch. The reset to value 1 and number -1
// comes first and is what remains for an empty, null or unknown text.
void Channel::SetByName(const STRING& text) {
  *this = Channel(1);
  const char* t = text.data != nullptr ? text.data : "";
  int length = static_cast<int>(std::strlen(t));
  int value = -1;
  int n = -1;
  if (length == 1 && (t[0] == '0' || t[0] == '1' || t[0] == '2')) {
    value = t[0] == '2' ? kSecondary : kPrimary;
    n = t[0] - '0';
  } else if (length == 2 && t[0] == '0' && (t[1] == '0' || t[1] == '1')) {
    value = kPrimary;
    n = t[1] - '0';
  } else if (length == 2 && t[0] == '1' && t[1] == '0') {
    value = kSecondary;
    // Two-digit texts read as binary digits, so "10" is number 2, not ten. "11" matches no branch.
    n = 2;
  }
  if (value > 0) {
    *this = Channel(value);
    // The number must be set after the assignment above, which copies -1 from the table value.
    number = n;
  }
}

void Channel::SetNumber(int n) {
  // The unsigned cast turns a negative n into a huge value, so one comparison rejects both ends
  // before anything is changed.
  if (static_cast<unsigned int>(n) > 3) throw ERROR_ARGUMENT();
  number = n;
  STRING text;
  text = static_cast<unsigned long>(n);
  // SetByName decides both the value and the final number. For n = 3 it knows no code, so the
  // channel ends as value 1 with number -1.
  SetByName(text);
}

void Channel::matchName(const STRING& text) {
  InitStatics();
  // The bound is LAST_ENTRY - 1 and not texts.last_id, which is 3, so that "undefined" can be
  // found as well. A tag such as "sec_ch" gives sec, with its number left unset.
  int found = BASIC::TYPES::FindEnumInText(texts, LAST_ENTRY - 1, text.data != nullptr ? text.data : "");
  *this = Channel(found > 0 ? found : 1);
}

void Channel::SetByConfig(const RecAntennaConfig& config) {
  // The -1 for other configurations is meant to fail the range check in SetNumber, which raises
  // ERROR_ARGUMENT and leaves the channel as it was.
  SetNumber(config == RecAntennaConfig(kSra) ? 1 : (config == RecAntennaConfig(kDra) ? 2 : -1));
}

STRING Channel::GetTag() const {
  // Value 1 has an empty name, so there is nothing to put before "ch".
  if (id == 1) return STRING("");
  STRING tag = JoinWordsWithUnderscore(name.data, "ch", "", "", "", "", "");
  tag.ToLower();
  return tag;
}

void Channel::ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) {
  char key[104];
  MakeParameterKey(key, prefix.data, texts.key);
  // The local array converts to char*, which selects the overload that hands the key straight to
  // the pool.
  ReadNumber(pool, key);
}

void Channel::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const {
  char key[104];
  MakeParameterKey(key, prefix.data, texts.key);
  // Changing rather than writing lets a channel be stored twice under one prefix; WriteNumber
  // would report the existing key.
  ChangeNumber(pool, key, EMPTY_COMMENT_LIST);
}

void Channel::ReadNumber(PARAMETER_POOL& pool, char* key) {
  int n = 0;
  pool.Read_INT_32(key, n);
  // The channel is touched only after the read has returned, and a stored number outside 0 to 3
  // leaves it unchanged.
  SetNumber(n);
}

void Channel::ReadNumber(PARAMETER_POOL& pool, const char* key) {
  // Room for 100 characters and the terminating null. The copy also provides the writable char*
  // key; passing the const pointer on would call this same overload again without end.
  char copy[101];
  ReadNumber(pool, CopyParameterKey(copy, key));
}

// The cast selects the copying overload, so the key length is checked and the string's own buffer
// is not handed on.
void Channel::ReadNumber(PARAMETER_POOL& pool, const STRING& key) { ReadNumber(pool, static_cast<const char*>(key.data)); }

void Channel::ReadNumber(PARAMETER_POOL& pool, const STRING& prefix, const STRING& name_) {
  char key[104];
  ReadNumber(pool, MakeParameterKey(key, prefix.data, name_.data));
}

void Channel::ReadFrom(BASIC::READ_WRITE_IFC& source) {
  STRING text;
  source.Read(text, "");
  // An unknown code in the source yields value 1 instead of an error.
  SetByName(text);
}

void Channel::WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, char* key, const COMMENT_LIST& comments) const {
  // GetNumber replaces an unset number by a default, so a channel that was never numbered is not
  // stored as -1.
  pool.Write_INT_32(key, GetNumber(), comments);
}

void Channel::WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& key,
                          const COMMENT_LIST& comments) const {
  WriteNumber(pool, static_cast<const char*>(key.data), comments);
}

void Channel::WriteNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* key,
                          const COMMENT_LIST& comments) const {
  char copy[101];
  WriteNumber(pool, CopyParameterKey(copy, key), COMMENT_LIST(comments));
}

void Channel::ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, char* key, const COMMENT_LIST& comments) const {
  pool.Change_INT_32(key, GetNumber(), comments);
}

void Channel::ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& key,
                           const COMMENT_LIST& comments) const {
  ChangeNumber(pool, static_cast<const char*>(key.data), comments);
}

void Channel::ChangeNumber(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* key,
                           const COMMENT_LIST& comments) const {
  char copy[101];
  ChangeNumber(pool, CopyParameterKey(copy, key), COMMENT_LIST(comments));
}

// Sets the number alone, with no range check and no change of value, so name and number can
// disagree afterwards. SetNumber derives both together.
void Channel::AssignNumber(int n) { number = n; }

// Works the other way round from SetByConfig: the value stays and the number follows from it. Pri
// gets 0 under SRA and 1 otherwise, which fits the test in IsValidFor.
void Channel::SetNumberByConfig(const RecAntennaConfig& config) {
  if (id == kPrimary) {
    number = config == RecAntennaConfig(kSra) ? 0 : 1;
  } else if (id == kSecondary) {
    number = 2;
  } else if (id == 1) {
    number = 3;
  } else {
    number = -1;
  }
}

int Channel::GetNumber() const {
  if (number != -1) return number;
  // Value 1 and "undefined" also fall back to 1.
  return id == kSecondary ? 2 : 1;
}

// Tests the raw number, not GetNumber, so an unset -1 fails for SRA and passes for DRA.
bool Channel::IsValidFor(const RecAntennaConfig& config) const {
  if (config == RecAntennaConfig(kSra)) return number == 0;
  if (config == RecAntennaConfig(kDra)) return number != 0;
  return false;
}

}  // namespace QMA
