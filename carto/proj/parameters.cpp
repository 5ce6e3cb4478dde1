/*
 * Fills and prints the constant records of the projections. A constructor or a SetValues call with
 * arguments stores the numbers as given, with no range check or unit conversion, and sets status
 * to 1, so that Status() differs from that of a default-constructed record. The printing operators
 * share one helper that names the class and sets the number format; they then write labelled
 * values and return the stream for chaining. The constants are passed as plain doubles, so the
 * compiler cannot catch a swapped pair. The argument order varies between the records and has to
 * be checked at each call.
 */
#include "carto/proj/parameters.h"

namespace {
// The format change outlives the call: precision and float notation stay altered on the caller's
// stream after the record is printed. Code that writes its own numbers to the same stream
// afterwards has to set its format again.
void header(std::ostream& os, const char* name) {
  // Fifteen significant digits keep large metre values in plain notation: 2600000 prints as
  // 2600000, where the stream's default precision of 6 would give 2.6e+06. Reading a value back
  // may still miss the exact double, which can take 17 digits.
  os.precision(15);
  // Drops a fixed or scientific flag left by the caller. Under fixed, the precision would count
  // decimals instead of significant digits, and 0.5 would print as 0.500000000000000.
  os.unsetf(std::ios::floatfield);
  os << "\n class:  " << name << "\n";
}
}  // namespace

// This record takes its values at construction, as the class has no SetValues with arguments. A
// later change goes through assigning another record or through the public fields.
MercatorParameters::MercatorParameters(double lambda_null_, double false_easting_, double false_northing_)
    : lambda_null(0.0), false_easting(0.0), false_northing(0.0) {
  lambda_null = lambda_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const MercatorParameters& p) {
  header(os, "MercatorParameters");
  os << " member: lambda_null      = " << p.lambda_null << "\n";
  os << "\n";
  return os;
}

// Longitude comes first here, then latitude, while ObliqueMercatorParameters::SetValues starts
// with phi_null. Both take five doubles, so arguments moved from one call to the other still
// compile: (0.1, 0.8, ...) gives lambda_null 0.1 and phi_null 0.8 here, and the reverse there.
TransverseMercatorParameters::TransverseMercatorParameters(double lambda_null_, double phi_null_, double k_null_,
                                                           double false_easting_, double false_northing_)
    : phi_null(0.0), lambda_null(0.0), k_null(0.0), false_easting(0.0), false_northing(0.0) {
  lambda_null = lambda_null_;
  phi_null = phi_null_;
  k_null = k_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
// Prints phi_null ahead of lambda_null, the reverse of the constructor's order, so the lines
// cannot be copied back as an argument list. Angles appear in radians, as stored.
std::ostream& operator<<(std::ostream& os, const TransverseMercatorParameters& p) {
  header(os, "TransverseMercatorParameters");
  os << " member: phi_null         = " << p.phi_null << "\n";
  os << "         lambda_null      = " << p.lambda_null << "\n";
  os << "         k_null           = " << p.k_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// Overwrites all five constants, so a second call leaves nothing behind from the first.
void ObliqueMercatorParameters::SetValues(double phi_null_, double lambda_null_, double k_null_, double false_easting_,
                                          double false_northing_) {
  phi_null = phi_null_;
  lambda_null = lambda_null_;
  k_null = k_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}


// After phi_null the two points arrive as longitude, latitude pairs: (0.7, 0.1, 0.6, 0.2, 0.8,
// ...) gives phi_null 0.7, lambda_1 0.1 with phi_1 0.6, and lambda_2 0.2 with phi_2 0.8. Whether
// the points differ is not tested here; a coinciding pair is stored like any other and status
// still becomes 1.
void HotineParametersA::SetValues(double phi_null_, double lambda_1_, double phi_1_, double lambda_2_, double phi_2_,
                                  double k_null_, double false_easting_, double false_northing_) {
  phi_null = phi_null_;
  lambda_1 = lambda_1_;
  phi_1 = phi_1_;
  lambda_2 = lambda_2_;
  phi_2 = phi_2_;
  k_null = k_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
// Groups the values by kind, both latitudes and then both longitudes, so a point has to be put
// together from lines that are not adjacent: phi_2 stands between phi_1 and lambda_1.
std::ostream& operator<<(std::ostream& os, const HotineParametersA& p) {
  header(os, "HotineParametersA");
  os << " member: phi_null        = " << p.phi_null << "\n";
  os << "         phi_1           = " << p.phi_1 << "\n";
  os << "         phi_2           = " << p.phi_2 << "\n";
  os << "         lambda_1        = " << p.lambda_1 << "\n";
  os << "         lambda_2        = " << p.lambda_2 << "\n";
  os << "         k_null          = " << p.k_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// The central line is given by lambda_c and the angle alpha_c in place of two points. alpha_c is
// in radians like the other angles, so 30 degrees has to be passed as about 0.5236.
void HotineParametersB::SetValues(double phi_null_, double lambda_c_, double alpha_c_, double k_null_,
                                  double false_easting_, double false_northing_) {
  phi_null = phi_null_;
  lambda_c = lambda_c_;
  alpha_c = alpha_c_;
  k_null = k_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const HotineParametersB& p) {
  header(os, "HotineParametersB");
  os << " member: phi_null        = " << p.phi_null << "\n";
  os << "         lambda_c        = " << p.lambda_c << "\n";
  os << "         alpha_c         = " << p.alpha_c << "\n";
  os << "         k_null          = " << p.k_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}


void CylEqualAreaParametersN::SetValues(double lambda_null_, double phi_s_, double false_easting_,
                                        double false_northing_) {
  lambda_null = lambda_null_;
  phi_s = phi_s_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersN& p) {
  header(os, "CylEqualAreaParametersN");
  os << " member: lambda_null     = " << p.lambda_null << "\n";
  os << "         phi_s           = " << p.phi_s << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// h_null is the third argument here but the fifth in CylEqualAreaParametersO, where two points
// stand ahead of it.
void CylEqualAreaParametersT::SetValues(double lambda_null_, double phi_null_, double h_null_, double false_easting_,
                                        double false_northing_) {
  lambda_null = lambda_null_;
  phi_null = phi_null_;
  h_null = h_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersT& p) {
  header(os, "CylEqualAreaParametersT");
  os << " member: phi_null        = " << p.phi_null << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         h_null          = " << p.h_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// The points are lambda, phi pairs as in HotineParametersA, but no phi_null leads the list. The
// seven doubles therefore do not line up with the eight there: lambda_1 is the first argument here
// and the second there.
void CylEqualAreaParametersO::SetValues(double lambda_1_, double phi_1_, double lambda_2_, double phi_2_,
                                        double h_null_, double false_easting_, double false_northing_) {
  lambda_1 = lambda_1_;
  phi_1 = phi_1_;
  lambda_2 = lambda_2_;
  phi_2 = phi_2_;
  h_null = h_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
// Keeps the two lines of a point together, latitude first, unlike the Hotine printout. In
// SetValues the longitude of each pair comes first.
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersO& p) {
  header(os, "CylEqualAreaParametersO");
  os << " member: phi_1           = " << p.phi_1 << "\n";
  os << "         lambda_1        = " << p.lambda_1 << "\n";
  os << "         phi_2           = " << p.phi_2 << "\n";
  os << "         lambda_2        = " << p.lambda_2 << "\n";
  os << "         h_null          = " << p.h_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// phi_1 and phi_2 are kept in the order given, neither sorted nor compared. Code that needs a
// lower and an upper parallel, or divides by a difference between them, has to handle swapped or
// equal values itself.
void ConicParametersA::SetValues(double phi_null_, double lambda_null_, double phi_1_, double phi_2_,
                                 double false_easting_, double false_northing_) {
  phi_null = phi_null_;
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  phi_2 = phi_2_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const ConicParametersA& p) {
  header(os, "ConicParametersA");
  os << " member: phi_null        = " << p.phi_null << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         phi_1           = " << p.phi_1 << "\n";
  os << "         phi_2           = " << p.phi_2 << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// Same number and types of arguments as ConicParametersA::SetValues, but the fourth value goes to
// k_0 instead of phi_2. A 0.9 in that place is a latitude of 0.9 radians there and the k_0
// constant here.
void ConicParametersTangent::SetValues(double phi_null_, double lambda_null_, double phi_1_, double k_0_,
                                       double false_easting_, double false_northing_) {
  phi_null = phi_null_;
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  k_0 = k_0_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}

// Latitude leads here, whereas the equally long lists of CylEqualAreaParametersN, BonneParameters
// and LambertAzimuthalEqualAreaParameters start with lambda_null.
void PolyconicParameters::SetValues(double phi_null_, double lambda_null_, double false_easting_,
                                    double false_northing_) {
  phi_null = phi_null_;
  lambda_null = lambda_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const PolyconicParameters& p) {
  header(os, "PolyconicParameters");
  os << " member: phi_null        = " << p.phi_null << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// A phi_1 of 0 is stored like any other value, although the Bonne formulas use its cotangent,
// which is undefined there. That case is left to the code that uses the record.
void BonneParameters::SetValues(double lambda_null_, double phi_1_, double false_easting_, double false_northing_) {
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const BonneParameters& p) {
  header(os, "BonneParameters");
  os << " member: phi_1           = " << p.phi_1 << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

void StereographicParametersA::SetValues(double lambda_null_, double phi_1_, double k_null_, double false_easting_,
                                         double false_northing_) {
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  k_null = k_null_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const StereographicParametersA& p) {
  header(os, "StereographicParametersA");
  os << " member: phi_1           = " << p.phi_1 << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         k_null          = " << p.k_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// The third argument tells the two stereographic records apart. A value of 1.0 is k_null in
// StereographicParametersA, but here it is phi_c, an angle of 1 radian or about 57 degrees.
void StereographicParametersB::SetValues(double lambda_null_, double phi_1_, double phi_c_, double false_easting_,
                                         double false_northing_) {
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  phi_c = phi_c_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}

// A pole is accepted as phi_1, but pi/2 has no exact double; the nearest is about
// 1.5707963267948966. Code that looks for the polar case does better to compare with a tolerance.
void LambertAzimuthalEqualAreaParameters::SetValues(double lambda_null_, double phi_1_, double false_easting_,
                                                    double false_northing_) {
  lambda_null = lambda_null_;
  phi_1 = phi_1_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
std::ostream& operator<<(std::ostream& os, const LambertAzimuthalEqualAreaParameters& p) {
  header(os, "LambertAzimuthalEqualAreaParameters");
  os << " member: phi_1           = " << p.phi_1 << "\n";
  os << "         lambda_null     = " << p.lambda_null << "\n";
  os << "         false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}

// Serves both the copy constructor and operator=, so the two carry over the same fields. It works
// member by member: a coefficient added to the class is lost in copies until it gets a line here.
// Copying a record onto itself changes no coefficient, as each line then reads and writes the same
// member.
void SwissParameters::copy(const SwissParameters& o) {
  a_0 = o.a_0;
  a_1 = o.a_1;
  a_2 = o.a_2;
  a_3 = o.a_3;
  a_4 = o.a_4;
  a_5 = o.a_5;
  a_6 = o.a_6;
  a_7 = o.a_7;
  a_8 = o.a_8;
  a_9 = o.a_9;
  b_0 = o.b_0;
  b_1 = o.b_1;
  b_2 = o.b_2;
  b_3 = o.b_3;
  b_4 = o.b_4;
  b_5 = o.b_5;
  b_6 = o.b_6;
  b_7 = o.b_7;
  b_8 = o.b_8;
  b_9 = o.b_9;
  c_0 = o.c_0;
  c_1 = o.c_1;
  c_2 = o.c_2;
  c_3 = o.c_3;
  c_4 = o.c_4;
  c_5 = o.c_5;
  c_6 = o.c_6;
  c_7 = o.c_7;
  c_8 = o.c_8;
  d_0 = o.d_0;
  d_1 = o.d_1;
  d_2 = o.d_2;
  d_3 = o.d_3;
  d_4 = o.d_4;
  d_5 = o.d_5;
  d_6 = o.d_6;
  d_7 = o.d_7;
  d_8 = o.d_8;
  d_9 = o.d_9;
  false_easting = o.false_easting;
  false_northing = o.false_northing;
  // operator= does not call the base class assignment, so this line is what marks an assigned
  // record as set. The status of the source is not consulted.
  status = 1;
}
// Takes 41 doubles: ten a, ten b, nine c and ten d values, then the two offsets. The c group ends
// at c_8, which makes d_0 the 30th argument. A table with ten entries in each group cannot be
// passed as it stands.
SwissParameters::SwissParameters(double a_0_, double a_1_, double a_2_, double a_3_, double a_4_, double a_5_,
                                 double a_6_, double a_7_, double a_8_, double a_9_, double b_0_, double b_1_,
                                 double b_2_, double b_3_, double b_4_, double b_5_, double b_6_, double b_7_,
                                 double b_8_, double b_9_, double c_0_, double c_1_, double c_2_, double c_3_,
                                 double c_4_, double c_5_, double c_6_, double c_7_, double c_8_, double d_0_,
                                 double d_1_, double d_2_, double d_3_, double d_4_, double d_5_, double d_6_,
                                 double d_7_, double d_8_, double d_9_, double false_easting_, double false_northing_)
    : c_9(0.0) {
  // The initializer list covers c_9 alone. The other coefficients and the offsets have no defined
  // value until their assignment below, so nothing may read them earlier in this body.
  a_0 = a_0_;
  a_1 = a_1_;
  a_2 = a_2_;
  a_3 = a_3_;
  a_4 = a_4_;
  a_5 = a_5_;
  a_6 = a_6_;
  a_7 = a_7_;
  a_8 = a_8_;
  a_9 = a_9_;
  b_0 = b_0_;
  b_1 = b_1_;
  b_2 = b_2_;
  b_3 = b_3_;
  b_4 = b_4_;
  b_5 = b_5_;
  b_6 = b_6_;
  b_7 = b_7_;
  b_8 = b_8_;
  b_9 = b_9_;
  c_0 = c_0_;
  c_1 = c_1_;
  c_2 = c_2_;
  c_3 = c_3_;
  c_4 = c_4_;
  c_5 = c_5_;
  c_6 = c_6_;
  c_7 = c_7_;
  c_8 = c_8_;
  d_0 = d_0_;
  d_1 = d_1_;
  d_2 = d_2_;
  d_3 = d_3_;
  d_4 = d_4_;
  d_5 = d_5_;
  d_6 = d_6_;
  d_7 = d_7_;
  d_8 = d_8_;
  d_9 = d_9_;
  false_easting = false_easting_;
  false_northing = false_northing_;
  status = 1;
}
// Writes the two offsets only; the coefficients have to be looked up in the public fields.
std::ostream& operator<<(std::ostream& os, const SwissParameters& p) {
  header(os, "SwissParameters");
  os << " member: false_easting   = " << p.false_easting << "\n";
  os << "         false_northing  = " << p.false_northing << "\n";
  os << "\n";
  return os;
}
