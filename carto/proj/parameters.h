// Defining constants of the projections: plain value records, copied into
// the projection objects. Angles radians, lengths metres; the Swiss
// polynomial coefficients work in arc seconds and metres.
#pragma once

#include <ostream>

// Common base of the records, holding just the status flag and the virtual members. The flag goes
// from 0 to 1 and nothing in these classes puts it back. The declared copy members also keep the
// compiler from adding move members, so std::move on a record still goes through the copies here
// and ends with status 1.
class ProjectionParameters {
 public:
  // Has to be spelled out: the copy constructor declared below stops the compiler from supplying a
  // default constructor, and the derived records' default constructors need one.
  ProjectionParameters() = default;
  // A copied record counts as set, whatever the source's state.
  ProjectionParameters(const ProjectionParameters&) : status(1) {}
  // The compiler-made assignment of a derived record runs this and then copies the fields.
  // Assigning a default ConicParametersA therefore leaves the target with zeros and Status() 1:
  // the flag says that something was stored, not that it is usable.
  ProjectionParameters& operator=(const ProjectionParameters&) {
    status = 1;
    return *this;
  }
  // Virtual so that a derived record can be deleted through a ProjectionParameters pointer.
  virtual ~ProjectionParameters() = default;
  // Changes neither values nor status. The SetValues members with arguments in the derived records
  // are overloads, not overrides, so they cannot be called through a base reference.
  virtual void SetValues() {}
  // Stays 0 for a default-constructed record whose public fields are written directly, since field
  // access does not touch the flag.
  int Status() const { return status; }

 protected:
  // A derived constructor cannot name this base member in its initializer list, which is why the
  // constructors that take values assign it in their bodies.
  int status = 0;
};

class MercatorParameters : public ProjectionParameters {
 public:
  MercatorParameters() : lambda_null(0.0), false_easting(0.0), false_northing(0.0) {}
  MercatorParameters(double lambda_null_, double false_easting_, double false_northing_);

  double lambda_null;
  double false_easting;
  double false_northing;
};
// Overloads like this one are chosen by the static type. A record held as a ProjectionParameters
// reference does not reach the operator of its real class.
std::ostream& operator<<(std::ostream& os, const MercatorParameters& p);

class TransverseMercatorParameters : public ProjectionParameters {
 public:
  // k_null starts at 0.0, not at a neutral 1.0, so a default record is a blank to be filled and
  // not a unit-scale projection.
  TransverseMercatorParameters()
      : phi_null(0.0), lambda_null(0.0), k_null(0.0), false_easting(0.0), false_northing(0.0) {}
  TransverseMercatorParameters(double lambda_null_, double phi_null_, double k_null_, double false_easting_,
                               double false_northing_);

  double phi_null;
  double lambda_null;
  double k_null;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const TransverseMercatorParameters& p);

// ObliqueMercator holds a record of this type by value in pp, so changing the caller's record
// after construction does not reach the projection.
class ObliqueMercatorParameters : public ProjectionParameters {
 public:
  ObliqueMercatorParameters() : false_easting(0.0), false_northing(0.0), lambda_null(0.0), phi_null(0.0), k_null(0.0) {}
  using ProjectionParameters::SetValues;
  // Declaring this overload would hide the inherited SetValues() without arguments, and
  // record.SetValues() would no longer compile; the using line above keeps it visible. The other
  // records with their own SetValues follow the same pattern.
  void SetValues(double phi_null_, double lambda_null_, double k_null_, double false_easting_, double false_northing_);

  double false_easting;
  double false_northing;
  double lambda_null;
  double phi_null;
  double k_null;
};

// Holds the four constants common to both ways of describing the Hotine central line. It has no
// SetValues with arguments of its own; the derived records write these fields in theirs.
class HotineParameters : public ProjectionParameters {
 public:
  HotineParameters() : phi_null(0.0), k_null(0.0), false_easting(0.0), false_northing(0.0) {}

  double phi_null;
  double k_null;
  double false_easting;
  double false_northing;
};

// HotineObliqueMercator has one constructor for this type and one for HotineParametersB, so the
// type of the record selects the way the line is defined. Its member par is of this type whichever
// constructor runs.
class HotineParametersA : public HotineParameters {
 public:
  HotineParametersA() : phi_1(0.0), phi_2(0.0), lambda_1(0.0), lambda_2(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double phi_null_, double lambda_1_, double phi_1_, double lambda_2_, double phi_2_, double k_null_,
                 double false_easting_, double false_northing_);

  double phi_1;
  double phi_2;
  double lambda_1;
  double lambda_2;
};
std::ostream& operator<<(std::ostream& os, const HotineParametersA& p);

// A sibling of HotineParametersA, with no conversion between the two. A HotineParameters reference
// can bind to either, but shows only the shared fields.
class HotineParametersB : public HotineParameters {
 public:
  HotineParametersB() : lambda_c(0.0), alpha_c(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double phi_null_, double lambda_c_, double alpha_c_, double k_null_, double false_easting_,
                 double false_northing_);

  double lambda_c;
  double alpha_c;
};
std::ostream& operator<<(std::ostream& os, const HotineParametersB& p);

// Shares just the offsets, because the derived records differ in the rest: one works with phi_s,
// the other two with h_null.
class CylEqualAreaParameters : public ProjectionParameters {
 public:
  CylEqualAreaParameters() : false_easting(0.0), false_northing(0.0) {}

  double false_easting;
  double false_northing;
};

class CylEqualAreaParametersN : public CylEqualAreaParameters {
 public:
  CylEqualAreaParametersN() : lambda_null(0.0), phi_s(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_s_, double false_easting_, double false_northing_);

  double lambda_null;
  double phi_s;
};
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersN& p);

class CylEqualAreaParametersT : public CylEqualAreaParameters {
 public:
  CylEqualAreaParametersT() : lambda_null(0.0), phi_null(0.0), h_null(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_null_, double h_null_, double false_easting_, double false_northing_);

  double lambda_null;
  double phi_null;
  double h_null;
};
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersT& p);

// The members are initialized in declaration order, h_null first, while SetValues takes h_null
// after the two points. Keep the initializer list and the declarations in step when adding a
// field.
class CylEqualAreaParametersO : public CylEqualAreaParameters {
 public:
  CylEqualAreaParametersO() : h_null(0.0), phi_1(0.0), phi_2(0.0), lambda_1(0.0), lambda_2(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_1_, double phi_1_, double lambda_2_, double phi_2_, double h_null_,
                 double false_easting_, double false_northing_);

  double h_null;
  double phi_1;
  double phi_2;
  double lambda_1;
  double lambda_2;
};
std::ostream& operator<<(std::ostream& os, const CylEqualAreaParametersO& p);

class ConicParametersA : public ProjectionParameters {
 public:
  ConicParametersA()
      : phi_null(0.0), lambda_null(0.0), phi_1(0.0), phi_2(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double phi_null_, double lambda_null_, double phi_1_, double phi_2_, double false_easting_,
                 double false_northing_);

  double phi_null;
  double lambda_null;
  double phi_1;
  double phi_2;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const ConicParametersA& p);

// Stores a single phi_1 together with k_0, where ConicParametersA has the pair phi_1 and phi_2.
class ConicParametersTangent : public ProjectionParameters {
 public:
  ConicParametersTangent()
      : phi_null(0.0), lambda_null(0.0), phi_1(0.0), k_0(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double phi_null_, double lambda_null_, double phi_1_, double k_0_, double false_easting_,
                 double false_northing_);

  double phi_null;
  double lambda_null;
  double phi_1;
  double k_0;
  double false_easting;
  double false_northing;
};

class PolyconicParameters : public ProjectionParameters {
 public:
  PolyconicParameters() : phi_null(0.0), lambda_null(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double phi_null_, double lambda_null_, double false_easting_, double false_northing_);

  double phi_null;
  double lambda_null;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const PolyconicParameters& p);

class BonneParameters : public ProjectionParameters {
 public:
  BonneParameters() : phi_1(0.0), lambda_null(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_1_, double false_easting_, double false_northing_);

  double phi_1;
  double lambda_null;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const BonneParameters& p);

class StereographicParametersA : public ProjectionParameters {
 public:
  StereographicParametersA() : phi_1(0.0), lambda_null(0.0), k_null(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_1_, double k_null_, double false_easting_, double false_northing_);

  double phi_1;
  double lambda_null;
  double k_null;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const StereographicParametersA& p);

// Has phi_c where StereographicParametersA has k_null. The types are unrelated, so a function
// taking one rejects the other, even though their SetValues calls look alike.
class StereographicParametersB : public ProjectionParameters {
 public:
  StereographicParametersB() : phi_1(0.0), phi_c(0.0), lambda_null(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_1_, double phi_c_, double false_easting_, double false_northing_);

  double phi_1;
  double phi_c;
  double lambda_null;
  double false_easting;
  double false_northing;
};

// Longitudes are not wrapped, here or in the other records: a lambda_null of 3.2 stays 3.2 and
// does not become about -3.083. Code that takes longitude differences has to reduce them itself.
class LambertAzimuthalEqualAreaParameters : public ProjectionParameters {
 public:
  LambertAzimuthalEqualAreaParameters() : phi_1(0.0), lambda_null(0.0), false_easting(0.0), false_northing(0.0) {}
  using ProjectionParameters::SetValues;
  void SetValues(double lambda_null_, double phi_1_, double false_easting_, double false_northing_);

  double phi_1;
  double lambda_null;
  double false_easting;
  double false_northing;
};
std::ostream& operator<<(std::ostream& os, const LambertAzimuthalEqualAreaParameters& p);

// c_9 is part of the record but never set or read; it stays 0.
class SwissParameters : public ProjectionParameters {
 public:
  // Sets the offsets first, following the declarations, while the constructor with values takes
  // them last.
  SwissParameters()
      : false_easting(0.0),
        false_northing(0.0),
        a_0(0.0),
        a_1(0.0),
        a_2(0.0),
        a_3(0.0),
        a_4(0.0),
        a_5(0.0),
        a_6(0.0),
        a_7(0.0),
        a_8(0.0),
        a_9(0.0),
        b_0(0.0),
        b_1(0.0),
        b_2(0.0),
        b_3(0.0),
        b_4(0.0),
        b_5(0.0),
        b_6(0.0),
        b_7(0.0),
        b_8(0.0),
        b_9(0.0),
        c_0(0.0),
        c_1(0.0),
        c_2(0.0),
        c_3(0.0),
        c_4(0.0),
        c_5(0.0),
        c_6(0.0),
        c_7(0.0),
        c_8(0.0),
        c_9(0.0),
        d_0(0.0),
        d_1(0.0),
        d_2(0.0),
        d_3(0.0),
        d_4(0.0),
        d_5(0.0),
        d_6(0.0),
        d_7(0.0),
        d_8(0.0),
        d_9(0.0) {}
  // c_9 is left out of copies: a copy starts with 0, an assignment keeps its own.
  SwissParameters(const SwissParameters& o) : ProjectionParameters(o), c_9(0.0) { copy(o); }
  SwissParameters& operator=(const SwissParameters& o) {
    copy(o);
    return *this;
  }
  // Public, so a direct call has the same effect as an assignment. It leaves c_9 alone, so a
  // constructor that relies on it has to initialize c_9 itself, as the copy constructor does.
  void copy(const SwissParameters& o);
  SwissParameters(double a_0_, double a_1_, double a_2_, double a_3_, double a_4_, double a_5_, double a_6_,
                  double a_7_, double a_8_, double a_9_, double b_0_, double b_1_, double b_2_, double b_3_,
                  double b_4_, double b_5_, double b_6_, double b_7_, double b_8_, double b_9_, double c_0_,
                  double c_1_, double c_2_, double c_3_, double c_4_, double c_5_, double c_6_, double c_7_,
                  double c_8_, double d_0_, double d_1_, double d_2_, double d_3_, double d_4_, double d_5_,
                  double d_6_, double d_7_, double d_8_, double d_9_, double false_easting_, double false_northing_);

  double false_easting;
  double false_northing;
  // The coefficients expect arc seconds, unlike the radians of the other records. An angle has to
  // be converted before it enters the polynomials: 1 radian is about 206264.806 arc seconds, so
  // 0.001 radian becomes about 206.265.
  double a_0;
  double a_1;
  double a_2;
  double a_3;
  double a_4;
  double a_5;
  double a_6;
  double a_7;
  double a_8;
  double a_9;
  double b_0;
  double b_1;
  double b_2;
  double b_3;
  double b_4;
  double b_5;
  double b_6;
  double b_7;
  double b_8;
  double b_9;
  double c_0;
  double c_1;
  double c_2;
  double c_3;
  double c_4;
  double c_5;
  double c_6;
  double c_7;
  double c_8;
  double c_9;
  double d_0;
  double d_1;
  double d_2;
  double d_3;
  double d_4;
  double d_5;
  double d_6;
  double d_7;
  double d_8;
  double d_9;
};
std::ostream& operator<<(std::ostream& os, const SwissParameters& p);
