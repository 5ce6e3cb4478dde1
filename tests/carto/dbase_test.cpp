// Texts, lists, the map data base model and the input checkers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "carto/dbase/checkers.h"
#include "carto/dbase/entry.h"
#include "carto/dbase/exceptions.h"
#include "carto/dbase/tlist.h"
#include "carto/dbase/vkdstring.h"

namespace {

// Checks the value classes under the map data base by direct calls, comparing exact texts, counts
// and cursor positions. Small helpers build entries and records, and flatten a list into one
// string so that content and sequence are compared together. The tests share no objects, but
// within a test the steps build on the content and cursor left by earlier ones. Reading a text
// through str() needs a non-null pointer even for an empty text, which the first test asserts.
std::string str(const VKDString& s) { return static_cast<const char*>(s); }

TEST(VKDString, EmptyTextHoldsNoArray) {
  for (const VKDString& s : {VKDString(""), VKDString(nullptr), VKDString()}) {
    EXPECT_EQ(0, s.length());
    EXPECT_EQ(nullptr, s.chars());
    ASSERT_NE(nullptr, static_cast<const char*>(s));
    EXPECT_STREQ("", static_cast<const char*>(s));
  }
  VKDString a("ab");
  // Replacing by "" deletes: "ab" becomes "b", then nothing. The result must be the same state as
  // a text built empty, with chars() null and not an array holding just the terminator.
  a.gsub('a', "");
  a.gsub('b', "");
  EXPECT_EQ(nullptr, a.chars()) << "removing every character leaves no text";
}

TEST(VKDString, EqualityIgnoresCaseContainsDoesNot) {
  EXPECT_TRUE(VKDString("abc") == VKDString("ABC"));
  EXPECT_TRUE(VKDString("wgs84") == "WGS84");
  EXPECT_FALSE(VKDString("abc") == VKDString(""));
  EXPECT_TRUE(VKDString() == VKDString(""));
  // The cast selects the comparison with const char*, where null counts as the empty text.
  EXPECT_TRUE(VKDString() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(VKDString("a") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(VKDString("abc") != VKDString("abd"));
  EXPECT_FALSE(VKDString("abc").contains(VKDString("B")));
  EXPECT_TRUE(VKDString("abc").contains(VKDString("bc")));
  // An empty text is found only inside another empty text, unlike strstr, which finds an empty
  // needle anywhere.
  EXPECT_FALSE(VKDString("abc").contains(VKDString()));
  EXPECT_TRUE(VKDString().contains(VKDString()));
  // This holds even without case folding, since 'A' sorts before 'a'; the equality on the next
  // line is what proves the folding.
  EXPECT_LT(stricmp("Abc", "abd"), 0);
  EXPECT_EQ(0, stricmp("MapSet Name", "mapset name"));
}

TEST(VKDString, PositionsAndSubstrings) {
  const VKDString s("Lambda 0");
  EXPECT_EQ("0", str(s.at(7, 1)));
  // The text has 8 characters, so index 7 is the last and two characters from there would need
  // index 8. The range is refused as a whole, not shortened to "0".
  EXPECT_EQ(nullptr, s.at(7, 2).chars()) << "a range past the end gives no text";
  EXPECT_EQ(nullptr, s.at(-1, 2).chars());
  EXPECT_EQ(nullptr, s(0, 0).chars());
  EXPECT_EQ("Lam", str(s(0, 3)));
  EXPECT_EQ('0', s.lastchar());
  EXPECT_EQ(0, VKDString().lastchar());
  EXPECT_EQ('L', s.elem(0));
  EXPECT_EQ(0, s.elem(8));
  EXPECT_EQ(0, s.elem(-1));
  EXPECT_EQ(2, VKDString("a:b:c").freq(':'));
  // The colons stand at 1 and 3, so a search from 2 finds 3. A negative start finds nothing and is
  // not taken as 0.
  EXPECT_EQ(3, VKDString("a:b:c").index(':', 2));
  EXPECT_EQ(-1, VKDString("a:b:c").index(':', -1));
  EXPECT_EQ(-1, VKDString().index(':', 0));
  EXPECT_TRUE(s.contains(' '));
}

TEST(VKDString, JoinAppendAndEscape) {
  VKDString s("ab");
  // Source and target are one object, so the old characters must stay readable until they have
  // been copied.
  s += s;
  EXPECT_EQ("abab", str(s));
  s = s;
  EXPECT_EQ("abab", str(s));
  s += static_cast<const char*>(nullptr);
  s += 'c';
  EXPECT_EQ("ababc", str(s));
  EXPECT_EQ("xy", str(VKDString("x") + VKDString("y")));
  EXPECT_EQ("x!", str(VKDString("x") + '!'));
  EXPECT_EQ("x", str(VKDString("x") + '\0'));
  VKDString e("a{b}");
  // The replacement contains the searched character itself. gsub must go on behind the inserted
  // text, or it would keep finding the brace it has just written.
  e.gsub('{', "\\{");
  EXPECT_EQ("a\\{b}", str(e));
  VKDString copy(e);
  e = "other";
  EXPECT_EQ("a\\{b}", str(copy));
}

TEST(TList, CursorSemantics) {
  T_List<int> l;
  EXPECT_EQ(0, l.hasMore());
  EXPECT_EQ(0, l.getNext()) << "a default value when no advance is possible";
  l.append(1);
  l.append(2);
  l.append(3);
  EXPECT_EQ(3, l.size());
  EXPECT_EQ(1, l.hasMore());
  // The cursor of a new list stands before the first element. getNext steps first and then
  // returns, and append leaves the cursor alone, so 1 comes out here although three elements were
  // added.
  EXPECT_EQ(1, l.getNext());
  EXPECT_EQ(2, l.getNext());
  EXPECT_EQ(3, l.getNext());
  EXPECT_EQ(0, l.getNext());
  EXPECT_EQ(3, l.getCurrent()) << "the cursor stays on the last element";
  // contains is a search that moves the cursor, not a pure query: a hit leaves it on the element
  // found. A loop that follows needs reset() first.
  EXPECT_EQ(0, l.contains(7));
  EXPECT_EQ(0, l.hasMore()) << "a failed search leaves the cursor on the last element";
  EXPECT_EQ(1, l.contains(2));
  EXPECT_EQ(2, l.getCurrent());

  T_List<int> f;
  f.append(9);
  f.reset();
  // insert puts the element behind the cursor and moves onto it. From before the first element,
  // inserting 1 and then 2 in front of 9 gives 1, 2, 9.
  f.insert(1);
  EXPECT_EQ(1, f.getCurrent());
  f.insert(2);
  f.reset();
  EXPECT_EQ(1, f.getNext());
  EXPECT_EQ(2, f.getNext());
  EXPECT_EQ(9, f.getNext());

  // A copy, and so an entry list taken by value, starts before its first
  // element: a loop over it without reset() sees every element.
  T_List<int> copy(l);
  // The cursor of l stands on 2, but the copy does not take it over; without a current element
  // getCurrent gives the default value 0.
  EXPECT_EQ(0, copy.getCurrent());
  EXPECT_EQ(1, copy.getNext());
  EntryList src;
  src.append(Entry("A", "1"));
  src.append(Entry("B", "2"));
  src.append(Entry("C", "3"));
  const EntryList el(src);
  EXPECT_EQ(nullptr, el.getCurrentPtr());
  Record rec;
  rec.append(Entry("A", "1"));
  rec.append(Entry("B", "2"));
  rec.append(Entry("C", "3"));
  const Record rc(rec);
  EXPECT_EQ(nullptr, rc.getCurrentPtr());

  T_List<int> self;
  self.append(4);
  self.append(5);
  self = self;
  EXPECT_EQ(2, self.size());
  // The loop over the source must end after the original two elements, although the list grows
  // while it is read.
  self += self;
  EXPECT_EQ(4, self.size());
  self.reset();
  EXPECT_EQ(4, self.getNext());
  EXPECT_EQ(5, self.getNext());
  EXPECT_EQ(4, self.getNext());
}

Entry E(const char* a, const char* v) { return Entry(a, v); }

// Gives "A=1;B=2;" for two entries. The list is taken by value, so resetting and walking it leaves
// the caller's cursor where it was.
std::string order(EntryList l) {
  std::string s;
  l.reset();
  while (l.hasMore()) {
    Entry e = l.getNext();
    s += str(e.attribute) + "=" + str(e.value) + ";";
  }
  return s;
}

TEST(EntryList, LookupIgnoresCaseAndReplaceKeepsPlace) {
  EntryList l;
  l.append(E("mapset name", "UTM32"));
  ASSERT_EQ(1, l.moveToAttribute("MapSet Name"));
  EXPECT_EQ("UTM32", str(l.getCurrent().value));
  EXPECT_EQ(0, l.moveToAttribute("Semimajor Axis"));

  EntryList r;
  r.append(E("A", "1"));
  r.append(E("B", "2"));
  r.append(E("C", "3"));
  EntryList r1 = r, r2 = r, r3 = r;
  r1.replaceEntry(E("B", "x"));
  EXPECT_EQ("A=1;B=x;C=3;", order(r1));
  // A replaced first entry comes back in second place, while a middle one keeps its place and an
  // unknown attribute is appended. Callers must find entries by attribute, not by position.
  r2.replaceEntry(E("A", "x"));
  EXPECT_EQ("B=2;A=x;C=3;", order(r2));
  r3.replaceEntry(E("D", "x"));
  EXPECT_EQ("A=1;B=2;C=3;D=x;", order(r3));
  EntryList one;
  one.append(E("A", "1"));
  one.removeEntry("a");
  EXPECT_EQ(1, one.isEmpty());

  std::ostringstream os;
  EntryList p;
  p.append(E("A", "1"));
  p.append(E("B", "2"));
  p.print(os);
  EXPECT_EQ("EntryList:\nA = 1\nB = 2\n", os.str());
}

TEST(Record, AddWarnsOnOccupiedAttributeUpdateReplacesValue) {
  Record r;
  r.addEntry(E("Ellipsoid Name", "WGS84"));
  testing::internal::CaptureStderr();
  // The occupied attribute is found despite its letter case. The warning shows the new spelling
  // first and then the stored entry.
  r.addEntry(E("ellipsoid name", "Bessel"));
  EXPECT_EQ(" WARNING: Cannot add entry,attribute ellipsoid name is occupied with\n(Ellipsoid Name=WGS84)\n",
            testing::internal::GetCapturedStderr());
  // An update keeps the stored spelling of the attribute and changes just the value; with no such
  // attribute, as in the next update, it appends the entry.
  r.updateEntry(E("ELLIPSOID NAME", "Bessel"));
  EXPECT_EQ("Ellipsoid Name=Bessel;", order(r));
  r.updateEntry(E("Semimajor Axis", "6377397.155"));
  EXPECT_EQ(2, r.size());
}

// A null value leaves the second attribute out altogether, which the queries treat differently
// from an empty value.
Record rec(const char* key, const char* value) {
  Record r;
  r.append(E("Ellipsoid Name", key));
  if (value) r.append(E("Semimajor Axis", value));
  return r;
}

TEST(Relation, RecordsCursorAndQueries) {
  Relation rel("ellipsoids");
  rel.setPrimaryKey("Ellipsoid Name");
  rel.addRecord(rec("WGS84", "6378137"));
  // The primary key is not enforced on adding: this record has the same key in other letter case
  // and still counts.
  rel.addRecord(rec("wgs84", nullptr));
  rel.resetCurrent();
  rel.moveToNext();
  rel.addRecord(rec("Bessel", "6377397.155"));
  EXPECT_EQ(3, rel.getSize());
  rel.resetCurrent();
  // Adding moves the cursor to the record before the new one, even after a reset, so a caller has
  // to position it again afterwards.
  rel.addRecord(rec("Clarke", "6378206.4"));
  ASSERT_NE(nullptr, rel.currentRecord());
  ASSERT_EQ(1, rel.currentRecord()->moveToAttribute("Ellipsoid Name"));
  EXPECT_EQ("Bessel", str(rel.currentRecord()->getCurrent().value)) << "cursor on the formerly last record";

  EXPECT_EQ(1, rel.moveTo("bessel"));
  // Letter case is ignored in keys, but a trailing blank counts.
  EXPECT_EQ(0, rel.moveTo("Bessel "));
  EXPECT_EQ(1, rel.getELWhereEquals(E("Ellipsoid Name", "BESSEL")).moveToAttribute("Semimajor Axis"));
  EXPECT_EQ(1, rel.getELWhereEquals(E("Ellipsoid Name", "bessel ")).isEmpty());

  VKDStringList values = rel.getAllValuesOfAttribute("Ellipsoid Name");
  // Four records give three values: "wgs84" is a duplicate of "WGS84", and the spelling met first
  // is kept.
  ASSERT_EQ(3, values.size());
  EXPECT_EQ("WGS84", str(values.getNext()));
  EXPECT_EQ("Bessel", str(values.getNext()));
  EXPECT_EQ("Clarke", str(values.getNext()));

  Relation subset;
  rel.whereEntryEquals(&subset, nullptr);
  EXPECT_EQ(4, subset.getSize());
  EXPECT_EQ("Ellipsoid Name", str(subset.getPrimaryKey()));
  EntryList restr;
  restr.append(E("semimajor axis", "6378137"));
  // The target is refilled, not added to: its count drops from 4 to 1.
  rel.whereEntryEquals(&subset, &restr);
  EXPECT_EQ(1, subset.getSize());

  VKDStringList none;
  // An empty value list sets no condition on the value. The attribute must still exist, so the
  // "wgs84" record drops out and 3 of 4 remain; the primary key is not carried over.
  rel._and("Semimajor Axis", &none, &subset);
  EXPECT_EQ(3, subset.getSize()) << "only the records that have the attribute";
  EXPECT_EQ(nullptr, subset.getPrimaryKey().chars());
  VKDStringList some;
  some.append("6377397.155");
  rel._and("Semimajor Axis", &some, &subset);
  EXPECT_EQ(1, subset.getSize());
  testing::internal::CaptureStderr();
  rel._and("Semimajor Axis", nullptr, &subset);
  EXPECT_EQ("ERROR:NULL-Pointer in Relation::and()\n", testing::internal::GetCapturedStderr());

  // A copy taken with getNext is the caller's own.
  rel.reset();
  Record copy = rel.getNext();
  copy.replaceEntry(E("Ellipsoid Name", "changed"));
  EXPECT_EQ(1, rel.moveTo("WGS84"));

  rel.resetCurrent();
  while (rel.moveToNext()) {
  }
  // The loop has run to the last record, Clarke. Removing it makes its predecessor current, so the
  // cursor stays usable.
  rel.removeCurrentRecord();
  EXPECT_EQ(3, rel.getSize());
  ASSERT_EQ(1, rel.currentRecord()->moveToAttribute("Ellipsoid Name"));
  EXPECT_EQ("Bessel", str(rel.currentRecord()->getCurrent().value));
  rel.removeRecord(&copy);
  EXPECT_EQ(3, rel.getSize()) << "an address outside the chain removes nothing";

  Relation single;
  single.addRecord(rec("x", nullptr));
  single.resetCurrent();
  single.removeCurrentRecord();
  EXPECT_EQ(0, single.getSize());
  std::ostringstream os;
  single.print(os);
  EXPECT_EQ("RELATION:\n Empty Relation\n", os.str());
}

TEST(Relation, CopyAndAssignment) {
  Relation rel("r");
  rel.setPrimaryKey("K");
  rel.addRecord(rec("a", nullptr));
  Relation copy(rel);
  EXPECT_EQ(1, copy.getSize());
  EXPECT_EQ("r", str(copy.name()));
  copy = copy;
  EXPECT_EQ(1, copy.getSize());
  // Clearing drops the records and the primary key but keeps the name.
  rel.clear();
  EXPECT_EQ(0, rel.getSize());
  EXPECT_EQ(nullptr, rel.getPrimaryKey().chars());
  EXPECT_EQ("r", str(rel.name()));
}

TEST(Exceptions, Texts) {
  FileNotFoundException e("/db/ellipsoid.rel");
  FileNotFoundException copy(e);
  std::ostringstream os;
  // Printed through the base class, the copy still shows its own class name and file name.
  os << static_cast<const KGTException&>(copy);
  EXPECT_EQ("class: FileNotFoundException\n       file_name = /db/ellipsoid.rel\n", os.str());
  std::ostringstream base;
  base << KGTException();
  EXPECT_EQ("class: KGTException\n", base.str());
}

// The parts are unsigned and the direction is in sign: 1 for E and N, -1 for W and S. In refused
// cases the numbers are fillers and are not compared.
struct AngleCase {
  const char* text;
  int ok;
  int deg, min;
  double sec;
  int sign;
};

TEST(GeoCooChecker, AcceptsAndRefuses) {
  const AngleCase cases[] = {
      {"12:30:15.5E", 1, 12, 30, 15.5, 1},
      {"12:30:00W", 1, 12, 30, 0, -1},
      {"180:00:00W", 1, 180, 0, 0, -1},
      {"180:00:01W", 0, 0, 0, 0, 0},
      {"180:01:00E", 0, 0, 0, 0, 0},
      {"90:00:00S", 1, 90, 0, 0, -1},
      {"91:00:00N", 0, 0, 0, 0, 0},
      {"90:30:00N", 1, 90, 30, 0, 1},
      {"1234:00:00E", 0, 0, 0, 0, 0},
      {"12:30:15", 0, 0, 0, 0, 0},
      {"12.5:30:00E", 0, 0, 0, 0, 0},
      {"12:30:1.2.3E", 0, 0, 0, 0, 0},
      {"12:60:00E", 0, 0, 0, 0, 0},
      {"12:30:60E", 0, 0, 0, 0, 0},
      {"12:59:59.999E", 1, 12, 59, 59.999, 1},
      {"12:30:", 0, 0, 0, 0, 0},
      {"045:00:00n", 1, 45, 0, 0, 1},
      {"  7:15:0.0000000E", 1, 7, 15, 0, 1},
      {"::E", 1, 0, 0, 0, 1},
      {"", 0, 0, 0, 0, 0},
      {"12:30:15.5X", 0, 0, 0, 0, 0},
  };
  for (const AngleCase& c : cases) {
    // A new checker for each text keeps parts of an earlier one from passing for a result.
    GeoCooChecker g;
    ASSERT_EQ(c.ok, g.isOk(c.text)) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(c.deg, g.deg) << c.text;
    EXPECT_EQ(c.min, g.min) << c.text;
    EXPECT_DOUBLE_EQ(c.sec, g.sec) << c.text;
    EXPECT_EQ(c.sign, g.sign) << c.text;
  }
}

TEST(String2Rad, ConvertsAcceptedTextsOnly) {
  double r = 99.0;
  ASSERT_EQ(1, string2rad("12:30:15.5E", r));
  // 12 + 30/60 + 15.5/3600 is 12.5043055... degrees; times pi/180 that is 0.2182413026.
  EXPECT_NEAR(0.2182413026, r, 1e-10);
  EXPECT_NEAR(12.504305555555556, r * 180 / 3.141592653589793, 1e-12);
  ASSERT_EQ(1, string2rad("12:30:00W", r));
  EXPECT_DOUBLE_EQ(-(12.5 * 3.141592653589793 / 180), r);
  // The odd start value shows that a refused text leaves the target untouched.
  r = 99.0;
  EXPECT_EQ(0, string2rad("12:30:15", r));
  EXPECT_EQ(99.0, r);
  // This form cannot report a failure: a refused text gives 0.0, the same as a true zero angle.
  EXPECT_EQ(0.0, string2rad(VKDString("nonsense")));
  EXPECT_DOUBLE_EQ(-3.141592653589793 / 4, string2rad(VKDString("45:00:00.0S")));
}

TEST(Checkers, NumbersPlainTextsAndFactory) {
  DoubleValueChecker d;
  // A number at the start is enough and the rest is not looked at, so passing this check does not
  // mean that the whole text is a number.
  EXPECT_EQ(1, d.isOk("12abc"));
  EXPECT_EQ(1, d.isOk(" -1.5e3"));
  EXPECT_EQ(1, d.isOk("inf"));
  EXPECT_EQ(0, d.isOk("abc"));
  EXPECT_EQ(0, d.isOk("   "));
  EXPECT_EQ(0, d.isOk(""));
  VKDStringChecker plain;
  EXPECT_EQ(0, plain.isOk(""));
  EXPECT_NE(0, plain.isOk(" "));

  // The checker comes back through the reference and belongs to the caller, who deletes it before
  // the pointer is used for the next one.
  VKDStringChecker* c = nullptr;
  EXPECT_EQ(1, makeChecker(c, "double"));
  EXPECT_NE(nullptr, dynamic_cast<DoubleValueChecker*>(c));
  delete c;
  EXPECT_EQ(1, makeChecker(c, "GEOCOO"));
  EXPECT_NE(nullptr, dynamic_cast<GeoCooChecker*>(c));
  delete c;
  EXPECT_EQ(1, makeChecker(c, "String"));
  delete c;
  // An unknown type name gives 0 but still hands over a checker that refuses the empty text, so it
  // has to be deleted here too.
  EXPECT_EQ(0, makeChecker(c, "Real"));
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(nullptr, dynamic_cast<DoubleValueChecker*>(c));
  EXPECT_EQ(0, c->isOk(""));
  delete c;
}

}  // namespace
