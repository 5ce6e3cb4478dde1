// The annotation enumerations that carry a name, or a name and a code.
#include "annotation/qma_enumerations.h"

#include "base/frame/logging.h"

namespace QMA {

using BASIC::TYPES::ENUM_ALIAS;

namespace {

// Takes the array by reference so that its length is deduced at compile time. An alias added to a
// table is then counted without further edits, and a plain pointer does not compile.
template <int COUNT>
constexpr int Count(const ENUM_ALIAS (&)[COUNT]) {
  return COUNT;
}

// The position is the id, and the predicates, switch and code table below use these ids as
// literals. A new mode in the middle would shift them all.
const char* const kImageModeNames[] = {"-", "SM", "SC", "SL", "HS", "ATI", "ATIS", "ST", "WS", "TS", "UNDEFINED", "-"};
// The order matters to AliasOf: for HS, alias 1 is "HighRes" and alias 2 "HiResSpotLight". ATI and
// ATIS have none, so their name is returned.
const ENUM_ALIAS kImageModeAliases[] = {{"StripMap", 1},         {"ScanSAR", 2}, {"SpotLight", 3},
                                        {"HighRes", 4},          {"HiResSpotLight", 4},
                                        {"StaringSpotlight", 7}, {"Staring", 7}, {"WideScanSAR", 8},
                                        {"TopSAR", 9}};

const char* const kOrbitAccuracyNames[] = {"-", "REFE", "PRED", "QUKL", "RAPD", "SCIE", "PREC", "CALB", "COAR", "-"};

const char* const kPolarizationModeNames[] = {"-", "S", "D", "T", "Q", "UNDEFINED", "-"};
// The lower-case forms come first, so GetAlias(1) of D is "dual" and GetAlias(2) is "DUAL".
const ENUM_ALIAS kPolarizationModeAliases[] = {{"single", 1}, {"dual", 2}, {"twin", 3}, {"quad", 4},
                                               {"SINGLE", 1}, {"DUAL", 2}, {"TWIN", 3}, {"QUAD", 4}};

const char* const kOperationsNames[] = {"-", "PREOPERATIONAL", "OPERATIONAL", "TEST", "INSTRUMENT", "-"};
const ENUM_ALIAS kOperationsAliases[] = {{"PREOPERATIONS", 1}, {"OPERATIONS", 2}};

const char* const kDataTakeNames[] = {"-", "IMAGING", "NON_IMAGING", "UNDEFINED", "-"};
const char* const kAntennaConfigNames[] = {"-", "SRA", "DRA", "UNDEFINED", "-"};
const ENUM_ALIAS kAntennaConfigAliases[] = {{"SRA", 1}, {"DRA", 2}};
const char* const kAntennaModeNames[] = {"-", "SRA", "SRAFore", "SRAAft", "DRAFore", "DRAAft", "-"};
const char* const kEncryptionNames[] = {"-", "PLAIN", "ENCRYPTED", "-"};
const char* const kRfeNames[] = {"-", "sumSignal_ICU1", "diffSignal_ICU1", "sumSignal_ICU2", "diffSignal_ICU2", "-"};
const char* const kAccessorNames[] = {"-", "LUM", "VRT", "NAUQ", "User", "GS", "Multiple", "-"};
const char* const kProductStatusNames[] = {"-", "PRELIMINARY", "FINAL", "UNDEFINED", "-"};
const char* const kAntennaStatusNames[] = {"-", "whole", "fore", "after", "center", "outer", "-"};

}  // namespace

// The last id 9 leaves out UNDEFINED, id 10, so SetByCode takes its upper bound from LAST_ENTRY
// instead.
const ENUM_TEXTS ImageMode::texts = {kImageModeNames, kImageModeAliases, Count(kImageModeAliases), 1, 9,
                                     "imaging_mode"};
// WS and TS carry the code of SC.
const short ImageMode::codes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 2, 2, 0, 0};
const ENUM_TEXTS OrbitAccuracy::texts = {kOrbitAccuracyNames, nullptr, 0, 1, 8, "orbit_accuracy"};
const ENUM_TEXTS PolarizationMode::texts = {kPolarizationModeNames, kPolarizationModeAliases,
                                            Count(kPolarizationModeAliases), 1, 4, "polarization_mode"};
// Each value's code is its id less one. The sentinels share code 4 with UNDEFINED, but the search
// starts at id 1 and so does not return the leading one.
const short PolarizationMode::codes[7] = {4, 0, 1, 2, 3, 4, 4};
const ENUM_TEXTS OperationsType::texts = {kOperationsNames, kOperationsAliases, Count(kOperationsAliases), 1, 4,
                                          "operations_type"};
// Codes do not follow the ids: 2 is INSTRUMENT (id 4) and 3 is TEST (id 3). The sentinels share 0
// with OPERATIONAL, so a search must stay within ids 1 to 4.
const short OperationsType::codes[6] = {0, 1, 0, 3, 2, 0};
const ENUM_TEXTS DataTakeClass::texts = {kDataTakeNames, nullptr, 0, 1, 2, "datatake_class"};
const ENUM_TEXTS RecAntennaConfig::texts = {kAntennaConfigNames, kAntennaConfigAliases,
                                            Count(kAntennaConfigAliases), 1, 2, "antenna_receive_configuration"};
const ENUM_TEXTS RecAntennaMode::texts = {kAntennaModeNames, nullptr, 0, 1, 5, "antenna_receive_mode"};
const ENUM_TEXTS EncryptionType::texts = {kEncryptionNames, nullptr, 0, 1, 2, "encryption_type"};
const ENUM_TEXTS RfeSignal::texts = {kRfeNames, nullptr, 0, 1, 4, "rfe_signal"};
const ENUM_TEXTS XML_GLOB::DataAccessor::texts = {kAccessorNames, nullptr, 0, 1, 6, "data_accessor"};
const ENUM_TEXTS ProductStatus::texts = {kProductStatusNames, nullptr, 0, 1, 2, "product_status"};
const ENUM_TEXTS AntennaStatus::texts = {kAntennaStatusNames, nullptr, 0, 1, 5, "antenna_status"};

// Walks the table in order and counts the aliases of this id, returning when the count reaches
// index. For HS and index 2 that is "HiResSpotLight"; index 3 is never reached, so the loop ends
// and the name "HS" is returned.
STRING AliasOf(const ENUM_TEXTS& texts, int id, const STRING& name, int index) {
  const char* result = "";
  int count = 0;
  for (int k = 0; k < texts.alias_count; ++k) {
    if (texts.aliases[k].id == id) {
      result = texts.aliases[k].text;
      ++count;
    }
    if (count == index) {
      return STRING(result);
    }
  }
  return name;
}

// --- ImageMode ----------------------------------------------------------------

const ImageMode ImageMode::SM(1);
// Copied from the table, which the start-up object in the header has built earlier in this unit.
// Static objects of other units may be constructed before this one and must not depend on it.
const ImageMode ImageMode::TS(9);

bool ImageMode::isDefined() const { return id != 10; }
bool ImageMode::isStripMap() const { return id == 1 || id == 5 || id == 6; }
bool ImageMode::isSpotLight() const { return id == 3 || id == 4 || id == 7; }
bool ImageMode::isScanSAR() const { return id == 2 || id == 8; }

void ImageMode::SetByCode(short wanted) {
  // The lowest id wins, so code 2 gives SC and neither WS nor TS can be reached by code. An
  // unknown code such as 8 ends as UNDEFINED, without an exception.
  if (!SelectCode(wanted, texts.first_id, LAST_ENTRY - 1)) {
    *this = ImageMode(10);
  }
}

SAR::ImagingConfiguration ImageMode::GetImagingConfiguration(const PolarizationMode& mode) const {
  // SAR::ImagingConfiguration ids: StripMap 1, ScanSAR 2, SpotLight 3, TopSAR 4; "-" 0 and 5.
  switch (id) {
    case 0:
      return SAR::ImagingConfiguration(0);
    case 1:
      // The polarisation mode matters for SM alone: with T, id 3, it counts as ScanSAR. ATI and
      // ATIS remain StripMap under any mode.
      return SAR::ImagingConfiguration(mode == PolarizationMode(3) ? 2 : 1);
    case 2:
    case 8:
      return SAR::ImagingConfiguration(2);
    case 3:
    case 4:
    case 7:
      return SAR::ImagingConfiguration(3);
    case 5:
    case 6:
      return SAR::ImagingConfiguration(1);
    case 9:
      return SAR::ImagingConfiguration(4);
    // Catches UNDEFINED and the closing sentinel, which both map to the closing "-" entry.
    default:
      return SAR::ImagingConfiguration(5);
  }
}

int ImageMode::getNumberOfElevationBeams() const {
  global_log << ALARM << "ImageMode::getNumberOfElevationBeams should no longer be called (" << name.data << ")\n";
  // TS is grouped with SC here, although isScanSAR does not include it.
  return id == 8 ? 6 : (id == 2 || id == 9 ? 4 : 1);
}

// --- PolarizationMode, OperationsType ---------------------------------------

void PolarizationMode::SetByCode(short wanted) {
  // Unlike ImageMode, an unknown code is an error here. The value is assigned only on a match, so
  // it is unchanged when this throws.
  if (!SelectCode(wanted, texts.first_id, LAST_ENTRY - 1)) throw ERROR_ARGUMENT();
}

void OperationsType::SetByName(const STRING& text) {
  // The text is const, so the dashes are removed from a copy. "PRE-OPERATIONS" becomes
  // "PREOPERATIONS", which the alias table maps to id 1.
  STRING shortened(text);
  shortened.RemoveChars("-");
  CODED_ENUM::SetByName(shortened);
}

void OperationsType::SetByCode(short wanted) {
  if (!SelectCode(wanted, texts.first_id, texts.last_id)) throw ERROR_ARGUMENT();
}

// --- DataTakeClass, RecAntennaConfig ------------------------------------------

DataTakeClass::DataTakeClass(const ImageMode& mode) : DataTakeClass(mode != ImageMode(10) ? 1 : 2) {}

// UNDEFINED and the sentinels give -1, so check the result before using it as a count or size.
int RecAntennaConfig::getNumberOfReceiveAntennas() const { return id == 1 ? 1 : (id == 2 ? 2 : -1); }

}  // namespace QMA
