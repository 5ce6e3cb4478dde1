// The record, entry, access and coordinate panels, run in the test process
// on scripted answers.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "carto/ui/kgt_edit.h"
#include "carto/ui/kgt_ui.h"
#include "carto_test_util.h"
#include "support/test_support.h"

using namespace testsupport;
using namespace cartotest;

namespace {

// Counts events and ignores their content, so the tests can check how many events a panel created,
// and that a refused or cancelled answer created none.
struct Counter : EventListener {
  int n = 0;
  void handleEvent(Event) override { ++n; }
};

// Flattens a list to text such as "A=1;B=2;", with "" for an empty list, so one comparison checks
// names, values and order. It walks a copy because the walk moves a position kept in the list, and
// the argument is const.
std::string pairs(const EntryList& set) {
  EntryList l(set);
  std::string s;
  while (l.hasMore()) {
    const Entry* e = l.getNextPtr();
    s += str(e->attribute) + "=" + str(e->value) + ";";
  }
  return s;
}

Record record(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Record r;
  for (const auto& e : entries) r.append(Entry(e.first, e.second));
  return r;
}

TEST(RecordPanels, NewRecordsHoldTheStandardAttributes) {
  // datum starts without records on purpose: the first panel below has to run out of choices at
  // the datum shift, the last of the three lists.
  Relation ell, proj, datum, mapsets;
  ell.addRecord(record({{"Ellipsoid Name", "WGS84"}}));
  proj.addRecord(record({{"ProjectionConstants Code", "UT32"}}));
  RelationSummaryFilter fe(&ell, "Ellipsoid Name"), fp(&proj, "ProjectionConstants Code"),
      fd(&datum, "DatumShift Code");
  {
    // Without a datum shift no map set can be made: the panel says so and
    // makes none instead of asking for ever.
    MakeMapSetRecord m(60, 0, &mapsets, &fe, &fp, &fd);
    Counter c;
    m.addListener(&c);
    // Each line of a script answers one request, in order: M1 is the name, the first 0 picks WGS84
    // and the second UT32. No answer is left for the datum shift, so a panel that asked for one
    // would find the script at its end.
    Session s("M1\n0\n0\n");
    m.show();
    EXPECT_EQ(0, mapsets.getSize());
    EXPECT_EQ(0, c.n);
    EXPECT_NE(std::string::npos,
              s.screen().find("Sorry, there is no DatumShift Code to choose:\nno map set record made\n"));
  }
  datum.addRecord(record({{"DatumShift Code", "D1"}}));
  fd.source();
  MakeMapSetRecord m(60, 0, &mapsets, &fe, &fp, &fd);
  Counter c;
  m.addListener(&c);
  // An empty answer at a list without a selection repeats the request.
  Session s("M1\n\n0\n0\n0\n");
  // The answers go to the name, the refused empty line, then 0 for each of ellipsoid, projection
  // and datum shift.
  m.show();
  ASSERT_EQ(1, mapsets.getSize());
  EXPECT_EQ(1, c.n);
  mapsets.resetCurrent();
  EXPECT_EQ(pairs(*mapsets.currentRecord()),
            "MapSet Name=M1;Ellipsoid Name=WGS84;ProjectionConstants Code=UT32;Region Name=;Datum Name=;"
            "DatumShift Code=D1;Comment=;Log=;");
  const std::string request = "Please select a value for Ellipsoid Name\n";
  const size_t first = s.screen().find(request);
  // The search starts one character after the first hit, so only a second request satisfies it. If
  // there was no hit at all, npos + 1 wraps to 0, the whole screen is searched again and the check
  // still fails.
  EXPECT_NE(std::string::npos, s.screen().find(request, first + 1)) << "asked again";

  // Case-insensitive duplicates are refused.
  MakeEllipsoidRecord e(60, 1, &ell);
  Session t("wgs84\nBessel\n");
  // wgs84 clashes with the stored WGS84, and the second prompt offers the refused text in its
  // parentheses. Bessel is then accepted, which makes the size 2 rather than 3.
  e.show();
  EXPECT_EQ(t.screen(),
            "  Please enter Ellipsoid Name\n   ()<-->?  Sorry, this name already exists\n   (wgs84)<-->?");
  ASSERT_EQ(2, ell.getSize());
  EXPECT_EQ(pairs(*ell.currentRecord()), "Ellipsoid Name=Bessel;Semimajor Axis=;Semiminor Axis=;");
  MakeProjectionConstantsRecord p(60, 0, &proj);
  MakeDatumShiftRecord dsr(60, 0, &datum);
  // One script serves both panels: p takes GK and dsr takes D2, so the order of the two show()
  // calls matters.
  Session u("GK\nD2\n");
  p.show();
  dsr.show();
  // The size itself is not used. The check that follows expects GK, the second record of proj, so
  // it relies on the current record being the newest one at this point.
  proj.getSize();
  EXPECT_EQ(pairs(*proj.currentRecord()),
            "ProjectionConstants Code=GK;ProjectionType Name=;False Easting=;False Northing=;");
  datum.getSize();
  EXPECT_EQ(pairs(*datum.currentRecord()),
            "DatumShift Code=D2;SourceDatum Name=;TargetDatum Name=;Comment=;Log=;");

  MakeEllipsoidRecord none(60, 0, nullptr);
  Session v("");
  // With a null relation show() has to return before it asks anything; the script is empty.
  none.show();
  EXPECT_EQ(v.errors(), "WARNING:MakeEllipsoidRecord::show(void):not connected to valid data\n");
}

TEST(RecordPanels, DeleteSaveAndView) {
  Relation rel;
  rel.addRecord(record({{"Ellipsoid Name", "A"}, {"Semimajor Axis", "1"}}));
  rel.addRecord(record({{"Ellipsoid Name", "B"}}));
  // Both panels get the address of this pointer, not a record. A later selection therefore reaches
  // them without new panels, and the delete panel can clear the selection for both.
  EntryList* current = nullptr;
  DeleteRecord del(60, 0, &rel, &current);
  EntryListPanel view(60, 0, &current);
  Counter c;
  del.addListener(&c);
  {
    Session s("");
    del.show();
    view.show();
    EXPECT_EQ(s.screen(), "Sorry, cannot remove record, you havent't selected a Record!\n<Empty TextPanel>\n");
  }
  rel.resetCurrent();
  current = rel.currentRecord();
  {
    // The view takes no answer, so both lines go to the delete panel: 1 is NO and 0 is YES. The
    // exact screen comparison has to come before the first del.show(), which adds its own text.
    Session s("1\n0\n");
    view.show();
    EXPECT_EQ(s.screen(), "Ellipsoid Name\n   A\nSemimajor Axis\n   1\n");
    del.show();  // NO
    EXPECT_EQ(2, rel.getSize());
    del.show();  // YES
    EXPECT_EQ(1, rel.getSize());
    // The shared pointer must be cleared with the deletion, or the view would go on pointing at a
    // record that is gone.
    EXPECT_EQ(nullptr, current);
    EXPECT_EQ(1, c.n);
    EXPECT_NE(std::string::npos, s.screen().find("Selected Record deleted\n"));
  }
  SavePanel save(60, 0);
  Counter saved;
  save.addListener(&saved);
  Session s("1\n2\n0\n");
  save.show();
  save.show();
  EXPECT_EQ(0, saved.n) << "NO and CANCEL create no event";
  save.show();
  EXPECT_EQ(1, saved.n);

  // An editor over bare relations cannot save.
  Relation a, b, d, m;
  EntryList types;
  Tarnwick bare(&a, &b, &d, &m, &types);
  Session t("5\n0\n0\n0\n");
  bare.openDialog();
  EXPECT_EQ(t.errors(), "WARNING:Tarnwick::save():Cannot save, invalid pointer\n");
}

TEST(EntryPanels, EditAddAndRemove) {
  Record rec = record({{"Ellipsoid Name", "A"}, {"Semimajor Axis", "1"}, {"Note", "x"}});
  EntryList types;
  // The types are chosen to reach three cases: Double is checked as a number, Money is a type
  // without a checker, and Note has no type at all. The last two only cause a warning, and their
  // values are still accepted.
  types.append(Entry("Semimajor Axis", "Double"));
  types.append(Entry("Ellipsoid Name", "Money"));
  EntryList* current = &rec;
  EditEntryPanel edit(60, 0, &current, VKDStringList(), &types);
  Counter c;
  edit.addListener(&c);
  {
    // The first show() takes entry 1, refuses abc and stores 6378137; the second sets entry 2,
    // Note, to y; the third sets entry 0, Ellipsoid Name, to B. Note is edited before Ellipsoid
    // Name, which gives the order of the two warnings checked below.
    Session s("1\nabc\n6378137\n2\ny\n0\nB\n");
    edit.show();
    edit.show();
    edit.show();
    // Replacing the first entry makes it the second (the model's replaceEntry).
    EXPECT_EQ(pairs(rec), "Semimajor Axis=6378137;Ellipsoid Name=B;Note=y;");
    // One event for each completed edit; the refused abc adds none.
    EXPECT_EQ(3, c.n);
    EXPECT_EQ(s.errors(),
              "WARNING:Attempt to create Checker without information on the type, please report this message\n"
              "WARNING:Attempt to create unknown Checker, please report this message\n");
    EXPECT_NE(std::string::npos, s.screen().find("Please enter Semimajor Axis (1)<-->?Please enter Semimajor Axis (1)<-->?"))
        << "a text that is no number is asked again";
  }
  AddEntryPanel add(60, 0, &current, &types);
  {
    // The lower-case name matches the existing Semimajor Axis and is refused. Flattening is new, 1
    // picks its type Double, abc fails that type's check and 0.0033 passes.
    Session s("semimajor axis\nFlattening\n1\nabc\n0.0033\n");
    add.show();
    EXPECT_NE(std::string::npos, s.screen().find("Sorry,this attribute exists already!\n"));
    EXPECT_EQ(pairs(rec), "Semimajor Axis=6378137;Ellipsoid Name=B;Note=y;Flattening=0.0033;");
    // Adding an attribute also records its type in the shared list, not just its value in the
    // record.
    EXPECT_EQ(pairs(types), "Semimajor Axis=Double;Ellipsoid Name=Money;Flattening=Double;");
  }
  VKDStringList mandatory;
  mandatory.append("Ellipsoid Name");
  mandatory.append("Semimajor Axis");
  RemoveEntryPanel remove(60, 0, &current, mandatory);
  {
    // One answer for each show(): 0 is a mandatory entry and 4 is Cancel, so both leave the record
    // alone; 2 removes Note. Cancel takes the number after the last entry, here 4 because the
    // record has four entries.
    Session s("0\n4\n2\n");
    remove.show();
    remove.show();
    EXPECT_EQ(pairs(rec), "Semimajor Axis=6378137;Ellipsoid Name=B;Note=y;Flattening=0.0033;");
    remove.show();
    EXPECT_EQ(pairs(rec), "Semimajor Axis=6378137;Ellipsoid Name=B;Flattening=0.0033;");
    const std::string list = std::string(60, '~') +
                             "\n#0: Semimajor Axis [Not removable]\n#1: Ellipsoid Name [Not removable]\n#2: Note\n"
                             "#3: Flattening\n#4: * Cancel *\n";
    // Only the start of the screen is compared, because the later show() calls print further lists
    // after it.
    EXPECT_EQ(s.screen().substr(0, list.size()), list);
  }
  // The panels hold the address of current, so setting it to null here disconnects all three at
  // once.
  current = nullptr;
  Session s("");
  edit.show();
  add.show();
  remove.show();
  EXPECT_EQ(s.errors(),
            "EditEntryPanel::show(void):not connected to valid data\n"
            "WARNING:AddEntryPanel::show(void):not connected to valid data\n"
            "WARNING:RemoveEntryPanel::show(void):not connected to valid data\n");
}

TEST(CoordinatePanels, ValuesIntoThePoint) {
  GeoCoo g;
  EditGeoCoo eg(60, 0, &g);
  {
    // 10E is refused for lacking minutes and seconds, and high for being no number. 10:30:00E is
    // 10.5 degrees, or 0.18326 radians; 45:15:36N is 45 + 15/60 + 36/3600 = 45.26 degrees, or
    // 0.78994 radians.
    Session s("10E\n10:30:00E\n45:15:36N\nhigh\n100\n");
    eg.show();
    EXPECT_NEAR(0.1832595714594046, g.lambda(), 1e-15);
    EXPECT_NEAR(0.7899360194526335, g.phi(), 1e-15);
    EXPECT_EQ(100.0, g.height());
    EXPECT_EQ(s.screen(),
              "<Empty TextPanel>\n"
              "Please enter Lambda 'XX:YY:ZZ.Z[E|W]' ()<-->?Please enter Lambda 'XX:YY:ZZ.Z[E|W]' ()<-->?"
              "Please enter Phi    'XX:YY:ZZ.Z[N|S]' ()<-->?"
              "Please enter Height             [m]   ()<-->?Please enter Height             [m]   ()<-->?");
  }
  {
    // West gives a negative longitude. The two empty answers accept the offered latitude and
    // height, so phi has to survive being printed and read again to within 1e-15.
    Session s("10:30:00W\n\n\n");
    eg.show();
    EXPECT_NEAR(-0.1832595714594046, g.lambda(), 1e-15) << "the other values are offered again";
    EXPECT_NEAR(0.7899360194526335, g.phi(), 1e-15);
  }
  MapCoo m;
  EditMapCoo em(60, 0, &m);
  // north is refused as an easting; the remaining answers are easting, northing and height.
  Session s("north\n500000\n5000000\n0\n");
  em.show();
  EXPECT_EQ(500000.0, m.easting());
  EXPECT_EQ(5000000.0, m.northing());
  // Even without a point to fill, the panel has to go through its requests up to z.
  EditCartCoo ec(60, 0, nullptr);
  Session t("1\n2\n3\n");
  ec.show();
  EXPECT_NE(std::string::npos, t.screen().find("Please enter z [m] ()<-->?"));
}

TEST(AccessPanels, DisplaySaveLoadAndSelections) {
  TempDir d;
  // Each help file contains its own name, so the screen shows which page was opened.
  for (const char* f : {"db_access.help", "db_access_sub1.help", "db_access_sub2.help", "db_access_sub3.help"})
    writeFile(d.file(f), std::string("{") + f + "}");
  setenv("KGTHELP", (d.path() + "/").c_str(), 1);
  DBAccessInterface ac(60, 0);
  DBAccessPanel panel(60, 0, &ac);
  panel.param.append(Entry("A", "1"));
  panel.param.append(Entry("B", "2"));
  const std::string file = d.file("set.txt");
  writeFile(file, "old");
  {
    // Display, Save (over the existing file with the default choice), Back.
    Session s("4\n3\n" + file + "\n\n0\n");
    panel.show();
    EXPECT_NE(std::string::npos, s.screen().find("A = 1\nB = 2\n"));
    EXPECT_NE(std::string::npos, s.screen().find("  #0: Overwrite existing File\n  #1: Select other Filename\n"));
  }
  EXPECT_EQ(readFile(file), "{A}{1}\n{B}{2}\n");
  DBAccessPanel other(60, 0, &ac);
  {
    // Loads the saved file, displays it, then tries a file that does not exist, and leaves.
    Session s("2\n" + file + "\n4\n2\n" + d.file("missing") + "\n0\n");
    other.show();
    EXPECT_NE(std::string::npos, s.screen().find("A = 1\nB = 2\n")) << "loaded back";
    EXPECT_NE(std::string::npos, s.screen().find("Sorry, reading file '" + d.file("missing") + "' failed\n"));
  }
  // The failed load leaves the parameter set empty: A and B from the earlier load are not kept.
  EXPECT_EQ(pairs(other.param), "");
  {
    // System A cannot be written; system B still is.
    WriteSelections ws(60, 0, &panel, &other);
    // The first file name belongs to panel and the second to other. The directory no/such does not
    // exist, so the first write fails, and the second must be tried all the same.
    Session s(d.file("no/such/a") + "\n" + d.file("b.txt") + "\n");
    ws.show();
    EXPECT_NE(std::string::npos, s.screen().find("Could not open file " + d.file("no/such/a") + "\n"
                                                 "Writing file '" + d.file("b.txt") + "' succesful\n"));
  }
  {
    // Help, the second sub-page, leave.
    Session s("5\n1\n\n0\n");
    panel.show();
    EXPECT_NE(std::string::npos, s.screen().find("  db_access.help\n  \n  #0: - more on interactive access\n"
                                                 "  #1: - more on load\n  #2: - more on save\n"
                                                 "  Please enter Selection:   db_access_sub2.help\n"));
    EXPECT_EQ(s.errors(), "");
  }
  DBAccessPanel lost(60, 0, nullptr);
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("KGTHELP");
  Session s("");
  lost.show();
  EXPECT_EQ(s.errors(), "Sorry,MDBAccessInterface not valid\n");
}

}  // namespace

namespace {

TEST(InteractiveAccess, SelectionsOfAnEllipsoidAreNotSupported) {
  TempDir d;
  setenv("MDBPATH", (sourceDir() + "/carto/mdb/").c_str(), 1);
  setenv("KGTHELP", (d.path() + "/").c_str(), 1);
  DBAccessInterface ac(60, 0);
  {
    Session quiet;  // the missing help files
    ac.setMode(Entry("mdb interactive", ""));
  }
  // setMode() has to have put the interactive access into ac.acc; the rest of the test has no
  // meaning without it, hence an assertion that stops here.
  ASSERT_NE(nullptr, dynamic_cast<MDBInteractiveAccess*>(ac.acc));
  EntryList selection;
  selection.append(Entry("Ellipsoid Name", "WGS84"));
  Session s("0\n0\n");
  // The selected ellipsoid is not carried over: the result has only a MapSet Name, without a
  // value.
  EXPECT_EQ(pairs(ac.getParameterSet(selection)), "MapSet Name=;");
  EXPECT_EQ(s.errors(),
            "Looks like you wanted to do something with a particular Ellipsoid\nSorry, this is NOT supported yet.\n");
  EXPECT_NE(std::string::npos, s.screen().find("GEODETIC SYSTEM SELECTION")) << "the dialog still runs";
  unsetenv("MDBPATH");
  unsetenv("KGTHELP");
}

}  // namespace
