// The SAR enumerations: the closed sets of radar terms that scene pools,
// annotation and processing settings share. Each class is an ENUM_CLASS
// (base/enumerations/enum_class.h): values 1..N between two "-" entries,
// looked up by name ignoring case (aliases first where the class has any),
// printed and written by name, read from and written to pools under the
// prefix joined with the class's key.
//
//     SAR::OrbitDirection pass;
//     pass.ReadFromParameterPool(pool, "scene");  // scene_orbit_direction: "Ascending"
//     pass.GetAliasName(1);                        // "ascending"; the name is "A"
//
// A text that names no value throws ERROR_ENUM_BASE_INVALID_VALUE with the
// text, the class ("N3SAR13OrbitDirectionE") and "Valid values are: 'A' 'D'
// 'U' ". The other failures are plain texts named below. Usable during the
// start-up of any unit that includes this header.
#pragma once

#include "base/enumerations/enum_class.h"
#include "base/types/value_types.h"

namespace SAR {

using BASIC::TYPES::ENUM_CLASS;
using BASIC::TYPES::ENUM_TEXTS;

// lowRes, mediumRes; aliases "lres", "mres".
class QuicklookResolutionClass : public ENUM_CLASS<QuicklookResolutionClass, 2> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  using ENUM_CLASS::matchName;
  static const ENUM_TEXTS texts;
};

// V, H.
class PolarizationType : public ENUM_CLASS<PolarizationType, 2> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// A, D, U; aliases "ascending", "descending", "undefined" in any case.
class OrbitDirection : public ENUM_CLASS<OrbitDirection, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  static const ENUM_TEXTS texts;

  // A for a positive, D for a negative number, U otherwise (NaN included).
  void SetBySign(double x);
};

// L, R, U; aliases "left", "right", "undefined", "elevationLeft", ...
class AntennaLookDirection : public ENUM_CLASS<AntennaLookDirection, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  static const ENUM_TEXTS texts;

  void SetByCode(short code);  // L for 1, R for every other code
  bool IsLeft() const;
  // Into a GEOCODING pool: prefix_sensor_look_direction with the first
  // alias ("left", "right", "undefined"); into any other pool
  // prefix_antenna_look_direction with the name. Reading always takes the
  // antenna key.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const override;
};

// PORTRAIT, LANDSCAPE.
class ImageType : public ENUM_CLASS<ImageType, 2> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// StripMap, ScanSAR, SpotLight, TopSAR; aliases "SM", "SC", "SL".
class ImagingConfiguration : public ENUM_CLASS<ImagingConfiguration, 4> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// UpChirp, DownChirp, NotApplicable; aliases "up", "down".
class ChirpSlope : public ENUM_CLASS<ChirpSlope, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  static const ENUM_TEXTS texts;
};

// ideal, model, replica; aliases "nominalChirp", "nominal", "idealChirp",
// "modelChirp".
class ChirpType : public ENUM_CLASS<ChirpType, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  static const ENUM_TEXTS texts;
};

// PLAIN, QMA_ISP.
class ProductFormatId : public ENUM_CLASS<ProductFormatId, 2> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// "slant range", "ground range", "map", "undefined"; aliases "SLANTRANGE",
// "GROUNDRANGE", "MAP", "UNDEFINED".
class Projection : public ENUM_CLASS<Projection, 4> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::GetAliasName;
  static const ENUM_TEXTS texts;
};

// UTM, UPS, AUTO.
class MapProjection : public ENUM_CLASS<MapProjection, 3> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  static const ENUM_TEXTS texts;
};

// A polarisation channel: "HH", "HV", "VH", "VV" (transmit, receive);
// "--" at both ends.
class TxRxType : public ENUM_CLASS<TxRxType, 4> {
public:
  PolarizationType transmit;
  PolarizationType receive;

  TxRxType() {}  // id 1, empty name, default polarisations
  TxRxType(int id);
  TxRxType(int id, const PolarizationType& transmit, const PolarizationType& receive);  // entries
  // The entry of the pair; throws "invalid combination of transmit and
  // receive polarization" when none holds it, ERROR_ENUM_BASE_TYPE_MISMATCH
  // for a polarisation object of another class.
  TxRxType(const PolarizationType& transmit, const PolarizationType& receive);
  TxRxType(const TxRxType& other);
  TxRxType& operator=(const TxRxType& other);

  void CopyValues(const TxRxType& other);
  const PolarizationType& GetTransmit() const { return transmit; }
  const PolarizationType& GetReceive() const { return receive; }
  bool IsCoPolarized() const;
  bool IsCrossPolarized() const;

  static const ENUM_TEXTS texts;
  static TxRxType* MakeEntry(void* place, int id);
};

// TOP, RIGHT, BOTTOM, LEFT, clockwise; each knows its opposite.
class Edge : public ENUM_CLASS<Edge, 4> {
public:
  int opposite = 0;  // id of the opposite edge; "-" for a default value

  Edge() {}
  Edge(int id);
  Edge(int id, const STRING& name, int opposite);  // entries
  Edge(const Edge& other);
  Edge& operator=(const Edge& other);

  void CopyValues(const Edge& other);
  const Edge& GetOpposite() const;  // the table entry

  static const ENUM_TEXTS texts;
  static Edge* MakeEntry(void* place, int id);
};

// An azimuth or a range position, passed and returned as one type.
class Dimension : public BASIC::TYPES::ENUM_BASE {
public:
  Dimension() {}
  Dimension(int id, const STRING& name) : ENUM_BASE(id, name) {}
  Dimension(const Dimension& other) : ENUM_BASE(other) {}
  Dimension& operator=(const Dimension& other) {
    ENUM_BASE::operator=(other);
    return *this;
  }
};

// early, mid, late; their position names "start", "center", "stop" and
// "first", "last" are aliases.
class Azimuth : public ENUM_CLASS<Azimuth, 3, Dimension> {
public:
  STRING position_name;

  static Azimuth early;
  static Azimuth mid;
  static Azimuth late;

  Azimuth() {}
  Azimuth(int id);
  Azimuth(int id, const STRING& name, const STRING& position_name);  // entries
  Azimuth(const Azimuth& other);
  Azimuth& operator=(const Azimuth& other);

  using ENUM_CLASS::GetAliasName;
  using ENUM_CLASS::matchName;

  static const ENUM_TEXTS texts;
  static Azimuth* MakeEntry(void* place, int id);
};

// near, mid, far.
class Range : public ENUM_CLASS<Range, 3, Dimension> {
public:
  using ENUM_CLASS::ENUM_CLASS;
  using ENUM_CLASS::matchName;
  static const ENUM_TEXTS texts;
};

// The edges at which range and azimuth start: near_range_edge (a) and
// early_azimuth_edge (b), always orthogonal.
class ImageDirection : public TUPLE<Edge> {
public:
  // Throws "range and azimuth should be at orthogonal edges" for equal or
  // opposite edges.
  ImageDirection(const Edge& early_azimuth_edge, const Edge& near_range_edge);
  ImageDirection(const ImageDirection& other);
  ~ImageDirection() override;

  const Edge& near_range_edge() const { return a; }
  const Edge& early_azimuth_edge() const { return b; }

  // An Azimuth early or late, else a range position near or far; "mid
  // azimuth is at no edge" and "mid range is at no edge" for the others.
  virtual Edge GetEdge(const Dimension& position) const;
  // The position at the edge: Range near or far, Azimuth early, else late.
  virtual const Dimension& GetDimension(const Edge& edge) const;
  // PORTRAIT when range starts at TOP or BOTTOM.
  virtual const ImageType& GetImageType() const;
};

// Pool keys of the three azimuth times and the duration.
class Azimuths {
public:
  virtual ~Azimuths();
  // keys[1..3]: prefix, name, "start"/"center"/"stop", "time" (+"s" when
  // plural), suffix; keys[4]: prefix, name, "duration" (+"s"), suffix;
  // empty words left out, keys[0] untouched.
  virtual void MakeKeys(STRING keys[], bool plural, const STRING& prefix, const STRING& name,
                        const STRING& suffix);
};

namespace {
// Every unit that includes this header builds the tables before its own
// static objects, in the order the classes build on each other.
struct SAR_ENUMERATIONS_STARTUP {
  SAR_ENUMERATIONS_STARTUP() {
    QuicklookResolutionClass::InitStatics();
    PolarizationType::InitStatics();
    TxRxType::InitStatics();
    OrbitDirection::InitStatics();
    AntennaLookDirection::InitStatics();
    Edge::InitStatics();
    Azimuth::InitStatics();
    Range::InitStatics();
    ImageType::InitStatics();
    ImagingConfiguration::InitStatics();
    ChirpSlope::InitStatics();
    ChirpType::InitStatics();
    ProductFormatId::InitStatics();
    Projection::InitStatics();
    MapProjection::InitStatics();
  }
};
SAR_ENUMERATIONS_STARTUP sar_enumerations_startup;
}  // namespace

}  // namespace SAR
