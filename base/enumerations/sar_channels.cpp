// The SAR enumerations whose entries carry more than an id and a name:
// polarisation channels, image edges and the azimuth and range positions.
#include "base/enumerations/sar_enumerations.h"

#include "base/types/path_utils.h"

namespace SAR {

using BASIC::TYPES::ENUM_ALIAS;

namespace {

// MakeEntry joins each channel name from two polarisation names, so this order must agree with the
// pairs below: {2, 1} gives "H" + "V", the "HV" of entry 2.
const char* const kTxRxNames[] = {"--", "HH", "HV", "VH", "VV", "--"};
// Transmit and receive polarisation ids of each channel entry (V 1, H 2).
const int kTxRxPolarizations[][2] = {{0, 0}, {2, 2}, {2, 1}, {1, 2}, {1, 1}, {3, 3}};

const char* const kEdgeNames[] = {"-", "TOP", "RIGHT", "BOTTOM", "LEFT", "-"};
// Indexed by edge id: TOP 1 and BOTTOM 3 point at each other, as do RIGHT 2 and LEFT 4; the "-"
// entries point at themselves.
const int kOppositeEdge[] = {0, 3, 4, 1, 2, 5};

const char* const kAzimuthNames[] = {"-", "early", "mid", "late", "-"};
const char* const kAzimuthPositions[] = {"-", "start", "center", "stop", "-"};
// The position names of early, mid and late come first.
const ENUM_ALIAS kAzimuthAliases[] = {{"start", 1}, {"center", 2}, {"stop", 3}, {"first", 1}, {"last", 3}};

const char* const kRangeNames[] = {"-", "near", "mid", "far", "-"};

}  // namespace

const ENUM_TEXTS TxRxType::texts = {kTxRxNames, nullptr, 0, 1, 4, "tx_rx_type"};
const ENUM_TEXTS Edge::texts = {kEdgeNames, nullptr, 0, 1, 4, "edge"};
// The 5 is the length of kAzimuthAliases and must be kept in step with it.
const ENUM_TEXTS Azimuth::texts = {kAzimuthNames, kAzimuthAliases, 5, 1, 3, "azimuth"};
const ENUM_TEXTS Range::texts = {kRangeNames, nullptr, 0, 1, 3, "range"};

// --- TxRxType ---------------------------------------------------------------

TxRxType* TxRxType::MakeEntry(void* place, int id) {
  return new (place) TxRxType(id, PolarizationType(kTxRxPolarizations[id][0]),
                              PolarizationType(kTxRxPolarizations[id][1]));
}

// The base takes over no polarisations, so both are fetched from the same clamped entry; id 9
// gives entry 5.
TxRxType::TxRxType(int id_) : ENUM_CLASS(id_), transmit(Entry(id_).transmit), receive(Entry(id_).receive) {}

TxRxType::TxRxType(int id_, const PolarizationType& transmit_, const PolarizationType& receive_)
    : ENUM_CLASS(id_, transmit_.name + receive_.name), transmit(transmit_), receive(receive_) {}

TxRxType::TxRxType(const PolarizationType& transmit_, const PolarizationType& receive_)
    : transmit(transmit_), receive(receive_) {
  // The table pointers are null until InitStatics has run. H with V stops at entry 2 and takes its
  // id and name; a pair found in no entry, such as V with "-", ends in a thrown const char*.
  InitStatics();
  for (int i = 0; i <= LAST_ENTRY; ++i) {
    if (table[i]->transmit == transmit_ && table[i]->receive == receive_) {
      id = table[i]->id;
      name = table[i]->name;
      return;
    }
  }
  throw "invalid combination of transmit and receive polarization";
}

TxRxType::TxRxType(const TxRxType& other) : ENUM_CLASS(other), transmit(other.transmit), receive(other.receive) {}

TxRxType& TxRxType::operator=(const TxRxType& other) {
  CopyValues(other);
  return *this;
}

void TxRxType::CopyValues(const TxRxType& other) {
  ENUM_CLASS::operator=(other);
  transmit = other.transmit;
  receive = other.receive;
}

bool TxRxType::IsCoPolarized() const { return transmit == receive; }

bool TxRxType::IsCrossPolarized() const { return transmit != receive; }

// --- Edge -------------------------------------------------------------------

Edge* Edge::MakeEntry(void* place, int id) { return new (place) Edge(id, STRING(kEdgeNames[id]), kOppositeEdge[id]); }

Edge::Edge(int id_) : ENUM_CLASS(id_), opposite(Entry(id_).opposite) {}

// Keeping the opposite as an id lets entries be built in any order: TOP needs the number 3, not a
// finished BOTTOM.
Edge::Edge(int id_, const STRING& name_, int opposite_) : ENUM_CLASS(id_, name_), opposite(opposite_) {}

Edge::Edge(const Edge& other) : ENUM_CLASS(other), opposite(other.opposite) {}

Edge& Edge::operator=(const Edge& other) {
  CopyValues(other);
  return *this;
}

void Edge::CopyValues(const Edge& other) {
  ENUM_CLASS::operator=(other);
  opposite = other.opposite;
}

const Edge& Edge::GetOpposite() const { return Entry(opposite); }

// --- Azimuth and Range ------------------------------------------------------

Azimuth* Azimuth::MakeEntry(void* place, int id) {
  return new (place) Azimuth(id, STRING(kAzimuthNames[id]), STRING(kAzimuthPositions[id]));
}

Azimuth Azimuth::early(1);
Azimuth Azimuth::mid(2);
Azimuth Azimuth::late(3);

Azimuth::Azimuth(int id_) : ENUM_CLASS(id_), position_name(Entry(id_).position_name) {}

Azimuth::Azimuth(int id_, const STRING& name_, const STRING& position_name_)
    : ENUM_CLASS(id_, name_), position_name(position_name_) {}

Azimuth::Azimuth(const Azimuth& other) : ENUM_CLASS(other), position_name(other.position_name) {}

// SetByName("stop") finds alias id 3 and assigns table[3] through this operator, so position_name
// becomes "stop" together with the name "late".
Azimuth& Azimuth::operator=(const Azimuth& other) {
  ENUM_CLASS::operator=(other);
  position_name = other.position_name;
  return *this;
}

// --- ImageDirection and Azimuths --------------------------------------------

ImageDirection::ImageDirection(const Edge& early_azimuth_edge_, const Edge& near_range_edge_)
    : TUPLE<Edge>(near_range_edge_, early_azimuth_edge_) {
  // The base gets its edges in the reverse of the parameter order: a is the near-range edge, b the
  // early-azimuth edge. Near LEFT with early TOP passes; near BOTTOM with early TOP is refused,
  // BOTTOM being the opposite of TOP.
  if (near_range_edge_ == early_azimuth_edge_ || near_range_edge_ == early_azimuth_edge_.GetOpposite()) {
    throw "range and azimuth should be at orthogonal edges";
  }
}

ImageDirection::ImageDirection(const ImageDirection& other) : TUPLE<Edge>(other.a, other.b) {}

ImageDirection::~ImageDirection() {}

// The dynamic type chooses the axis: an Azimuth is placed by b, anything else counts as a range
// position and is placed by a. With early at TOP, late gives BOTTOM; ids other than 1 and 3 throw.
Edge ImageDirection::GetEdge(const Dimension& position) const {
  // Ids: early and near are 1, late and far are 3.
  if (dynamic_cast<const Azimuth*>(&position) != nullptr) {
    if (position.id == 1) return b;
    if (position.id == 3) return b.GetOpposite();
    throw "mid azimuth is at no edge";
  }
  if (position.id == 1) return a;
  if (position.id == 3) return a.GetOpposite();
  throw "mid range is at no edge";
}

const Dimension& ImageDirection::GetDimension(const Edge& edge) const {
  // Both tables are read directly below, so they must be built first.
  Range::InitStatics();
  Azimuth::InitStatics();
  if (a == edge) return *Range::table[1];
  if (a == edge.GetOpposite()) return *Range::table[3];
  if (b == edge) return *Azimuth::table[1];
  // Reached without a further test when the edge is neither range edge nor the early one; with
  // near LEFT and early TOP that is BOTTOM.
  return *Azimuth::table[3];
}

const ImageType& ImageDirection::GetImageType() const {
  // The near-range edge alone decides, since the constructor refuses an azimuth edge on the same
  // axis. LEFT (4) gives LANDSCAPE.
  ImageType::InitStatics();
  return *ImageType::table[a.id == 1 || a.id == 3 ? 1 : 2];  // TOP or BOTTOM: PORTRAIT
}

Azimuths::~Azimuths() {}

// Fills keys[1] to keys[4], so the array needs at least five elements; keys[0] is left alone.
void Azimuths::MakeKeys(STRING keys[], bool plural, const STRING& prefix, const STRING& name, const STRING& suffix) {
  const char* time_word = plural ? "times" : "time";
  // Ids 1 to 3 double as array indexes. The step must refresh position_name along with id, since
  // the key takes "start", "center" or "stop" from it.
  for (Azimuth position = Azimuth::firstValue; position.id <= Azimuth::lastValue.id; ++position) {
    keys[position.id] = JoinWordsWithUnderscore(prefix.data, name.data, position.position_name.data, time_word,
                                                suffix.data, "", "");
  }
  keys[4] = JoinWordsWithUnderscore(prefix.data, name.data, plural ? "durations" : "duration", suffix.data, "", "", "");
}

}  // namespace SAR
