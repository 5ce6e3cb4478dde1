// The text-menu toolkit, help panels, data filters and connectors, run in
// the test process on scripted answers; their screens are compared exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "carto/ui/filter.h"
#include "carto/ui/help.h"
#include "carto/ui/kgt_ui.h"
#include "carto_test_util.h"
#include "support/test_support.h"

using namespace testsupport;
using namespace cartotest;

namespace {

// Counts the events it hears, with the selected text of a menu.
struct Recorder : EventListener {
  std::vector<std::string> heard;
  void handleEvent(Event e) override {
    Entry sel;
    // menuSelection() fills sel before either arm reads it. A menu with nothing chosen still
    // counts as a selection event and is recorded with an empty value, such as "Items=".
    heard.push_back(menuSelection(e, sel) ? str(sel.attribute) + "=" + str(sel.value) : str(e.getMessage()));
  }
};

TEST(Shui, PanelsWrapAtTheInnerWidth) {
  Session s;
  // The second argument indents the panel by two blanks and takes them from the width, so 20
  // leaves an inner width of 18. The 40 digits therefore break into rows of 18, 18 and 4, and the
  // border is 18 characters long too.
  TextPanel p(20, 1);
  p.setBorderStyle(1);
  p.addParagraph("0123456789012345678901234567890123456789");
  // An empty paragraph still takes a row, which holds just the indent.
  p.addParagraph("");
  p.show();
  TextPanel empty(20, 0);
  empty.show();
  EXPECT_EQ(s.screen(),
            "  +----------------+\n"
            "  012345678901234567\n"
            "  890123456789012345\n"
            "  6789\n"
            "  \n"
            "  +----------------+\n"
            "<Empty TextPanel>\n");
}

TEST(Shui, ListAnswersPagingAndEvents) {
  // After items 20 and 40 the list pauses; "abc" selects item 0, "7x" item
  // 7; 45 and -1 are refused; "-" clears the selection.
  struct Case {
    // The number of leading empty lines decides which prompt gets the answer: none is the pause
    // after item 20, one the pause after item 40, two the closing prompt.
    std::string answers;
    std::string selected;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"\n\n44\n", "item 44", {"Items=item 44"}},
      {"\n\nabc\n", "item 0", {"Items=item 0"}},
      {"7x\n", "item 7", {"Items=item 7"}},
      {"\n12\n", "item 12", {"Items=item 12"}},
      {"\n\n45\n", "", {"Items="}},
      {"\n\n-1\n", "", {"Items="}},
  };
  for (const Case& c : cases) {
    List l(40, 0);
    // 45 items give the indices 0 to 44, so 45 is the first number past the end, and the listing
    // has two pauses before its closing prompt.
    for (int i = 0; i < 45; ++i) l.addItem(VKDString("item ") + shui::number(i), nullptr);
    l.setMessage("Items");
    Recorder r;
    l.addListener(&r);
    // Each case gets a session of its own, opened before show() because the list reads its answers
    // from it.
    Session s(c.answers);
    l.show();
    EXPECT_EQ(str(l.getSelectedString()), c.selected) << c.answers;
    EXPECT_EQ(r.heard, c.events) << c.answers;
  }

  List l(40, 1);
  for (int i = 0; i < 45; ++i) l.addItem(VKDString("item ") + shui::number(i), nullptr);
  l.addItem("a text far longer than the inner width allows", nullptr);
  Recorder r;
  l.addListener(&r);
  // Three shows share these five answers. The first takes "3" at its first pause, the second takes
  // the three empty lines at both pauses and the closing prompt and so keeps 3, and the third
  // takes "-" at its first pause.
  Session s("3\n\n\n\n-\n");
  l.show();
  const std::string first = s.screen();
  // With indent 1 the rule is 38 long: 2 + 38 + 1 characters for its line and 13 for each of the
  // two items make 67.
  EXPECT_EQ(first.substr(0, 67), "  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n  #0: item 0\n  #1: item 1\n");
  EXPECT_NE(std::string::npos, first.find("  #20: item 20\n  ... Press RETURN for more or enter selection  [-] ? "
                                          "  ~~~~"))
      << "an answer at a pause ends the listing";
  l.show();
  // screen() keeps growing over the session, so the first listing is cut off to leave the second.
  const std::string second = s.screen().substr(first.size());
  EXPECT_NE(std::string::npos, second.find("  #20: item 20\n  ... Press RETURN for more or enter selection  [3]: "
                                           "  #21: item 21\n"));
  // The inner width of 38 less 5 leaves 33 characters, which ends the text just after the blank
  // that follows "inner".
  EXPECT_NE(std::string::npos, second.find("  #45: a text far longer than the inner \n"))
      << "items are cut to the inner width less 5";
  EXPECT_NE(std::string::npos, second.find("  Please enter selection [3]:   ~~~"));
  l.show();
  EXPECT_EQ(str(l.getSelectedString()), "");
  // Three shows: an event each, and one more when "-" cleared the selection.
  EXPECT_EQ(r.heard.size(), 4u);

  List none(40, 0);
  // The answer is there to be taken, but an empty list prints its notice and no prompt.
  Session e("5\n");
  none.show();
  EXPECT_EQ(e.screen(),
            "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
            "Sorry, No Selections Available, List Is Empty!\n");
}

TEST(Shui, FieldsCheckTheirAnswers) {
  DoubleValueChecker dc;
  TextField f(40, 1, &dc);
  f.setLabel("Height");
  // The first show() asks three times: "abc" is no number, the empty line finds no accepted text
  // to keep, and 12.5 is accepted. The last empty line is for the second show(). A refused answer
  // is not kept, so the parentheses stay empty until 12.5 is in.
  Session s("abc\n\n12.5\n\n");
  f.show();
  EXPECT_EQ(str(f.getText()), "12.5");
  f.show();
  EXPECT_EQ(str(f.getText()), "12.5") << "an empty answer keeps an accepted text";
  EXPECT_EQ(s.screen(), "  Height ()<-->?  Height ()<-->?  Height ()<-->?  Height (12.5)<-->?");
}

TEST(Shui, FocusMenusConfirmationsAndQuit) {
  // In turn: 2 picks the item without a component and is refused, 0 opens the quit question, 1
  // (NO) returns to the menu, 0 asks again and 0 (YES) leaves.
  Session s("2\n0\n1\n0\n0\n");
  FocusMenu m(20, 0);
  m.setTitle("AB");
  // A second title is appended to the first, which gives the heading "ABCD".
  m.setTitle("CD");
  // The exit item enters itself into the menu on construction. It is built before the other
  // components are added and so becomes item 0.
  ShUIExit quit(20, 0, &m, "Quit", 1);
  TextPanel panel(20, 1);
  m.addComponent("Panel", &panel);
  m.addComponent("Nothing", nullptr);
  m.show();
  const std::string menu =
      "\n"
      "========ABCD========\n"
      "#0: Quit\n"
      "#1: Panel\n"
      "#2: Nothing\n";
  const std::string confirm =
      "\n"
      "Do you really want t\n"
      "o quit?\n"
      "#0: YES\n"
      "#1: NO\n"
      "#2: CANCEL\n";
  // Answers are not echoed to the captured screen, so the refusal follows its prompt directly.
  // Both the menu and the question offer their previous choice in brackets when they are shown
  // again.
  EXPECT_EQ(s.screen(), menu + "Please enter selection [-]: !You must make a valid selection!\n" +  //
                            menu + "Please enter selection [2]: " + confirm + "Please enter selection [-]: " +  //
                            menu + "Please enter selection [0]: " + confirm + "Please enter selection [1]: ");

  Session t("\n");
  FocusMenu odd(20, 0);
  odd.setTitle("ABC");
  ConfirmDialog c(20, 0);
  c.show();
  EXPECT_EQ(ConfirmDialog::CANCEL, c.getStatus()) << "nothing chosen";
  // This item has no component either, but as item 0 it ends the menu after one prompt, without
  // the refusal that item 2 met above.
  odd.addComponent("Back", nullptr);
  Session u("0\n");
  odd.show();
  // The title leaves 17 of 20 columns to fill, and the odd one goes to the right: 8 before it, 9
  // after.
  EXPECT_EQ(u.screen(), "\n========ABC=========\n#0: Back\nPlease enter selection [-]: ");
}

// With no answers at all, every show() here has to return by itself; a dialog that kept asking
// would hang the test instead of failing it.
TEST(Shui, EndOfInputEndsEveryDialog) {
  Session s("");
  DoubleValueChecker dc;
  TextField f(40, 0, &dc);
  f.setText("x");
  f.show();
  EXPECT_EQ(str(f.getText()), "x") << "the field keeps its text, accepted or not";
  ConfirmDialog c(40, 0);
  c.show();
  EXPECT_EQ(ConfirmDialog::CANCEL, c.getStatus());
  FocusMenu m(40, 0);
  ShUIExit quit(40, 0, &m, "Quit", 1);
  m.show();  // returns although nothing quit it
  List l(40, 0);
  for (int i = 0; i < 50; ++i) l.addItem("x", nullptr);
  l.show();
  EXPECT_EQ(std::string::npos, s.screen().find("#21:")) << "the listing stops at its first pause";
  Help h(40, 0);
  Help page(40, 0);
  h.addHelp("Page", &page);
  h.show();
  EXPECT_EQ(1, keyboardInputEnded());
}

TEST(Shui, EventsInOrderDepthFirst) {
  // Fires a second producer from inside the handler, which nests one delivery in another. Both
  // pointers must be set before the first event.
  struct Forward : EventListener {
    EventProducer* next;
    std::vector<std::string>* log;
    void handleEvent(Event e) override {
      log->push_back("forward " + str(e.getMessage()));
      next->createEvent();
    }
  };
  struct Log : EventListener {
    std::string name;
    std::vector<std::string>* log;
    void handleEvent(Event e) override { log->push_back(name + " " + str(e.getMessage())); }
  };
  std::vector<std::string> log;
  EventProducer first, second;
  Log a, b;
  a.name = "A";
  a.log = &log;
  b.name = "B";
  b.log = &log;
  Forward f;
  f.next = &second;
  f.log = &log;
  first.addListener(&f);
  first.addListener(&a);
  // A listener added twice is told twice. The null one is taken without complaint here and
  // reported when the event is created.
  first.addListener(&a);
  first.addListener(nullptr);
  second.addListener(&b);
  first.setMessage("Zone Name");
  second.setMessage("inner");
  Session s;
  first.createEvent();
  // "B inner" comes before the "A" lines because the forwarded event is delivered completely
  // before the first producer goes on to its next listener.
  EXPECT_EQ(log, (std::vector<std::string>{"forward Zone Name", "B inner", "A Zone Name", "A Zone Name"}));
  EXPECT_EQ(s.errors(), "ERROR:EventProducer::createEvent():listener==0\n");

  FocusMenu fm(20, 0);
  TextList tl(20, 0);
  // The filters have no relation behind them, which suffices as they are asked for their type
  // names and never read.
  SelectionFilter sf(nullptr);
  SubRelationSummaryFilter srsf(nullptr, "x");
  TextPanel tp(20, 0);
  EXPECT_TRUE(fm.isInstanceOf("list"));
  EXPECT_TRUE(fm.isInstanceOf("ShUIElement"));
  EXPECT_TRUE(fm.isInstanceOf("EventProducer"));
  EXPECT_FALSE(fm.isInstanceOf("ShUIElementList"));
  EXPECT_TRUE(tl.isInstanceOf("ShUIElementList"));
  EXPECT_TRUE(sf.isInstanceOf("DataFilter"));
  EXPECT_FALSE(sf.isInstanceOf("RelationSummaryFilter"));
  EXPECT_TRUE(srsf.isInstanceOf("RelationSummaryFilter"));
  EXPECT_FALSE(tp.isInstanceOf("List"));
  EXPECT_TRUE(tp.isInstanceOf("ShUIElement"));
}

TEST(Help, FilesPagesAndBreaks) {
  TempDir d;
  // Text inside braces becomes a paragraph and text outside them, like "stray", is dropped.
  writeFile(d.file("main.help"), "{First paragraph}\nstray {Second}\n");
  writeFile(d.file("brk.help"), "{Before}|{After}\n");
  // 1 picks the page that is null, so the menu simply comes again without the help text; 2, the
  // number of pages, leaves.
  Session s("1\n2\n");
  Help h(30, 0), sub(30, 1), glued(30, 0), missing(30, 0), brk(30, 0);
  // Directory and file name are joined as they stand, so the directory needs its closing slash.
  // Without it the load further down fails with a warning.
  h.loadText(VKDString((d.path() + "/").c_str()), "main.help");
  sub.addText("Sub page");
  h.addHelp("Example", &sub);
  h.addHelp("None", nullptr);
  h.show();
  EXPECT_EQ(s.screen(),
            "First paragraph\nSecond\n\n"
            "#0: Example\n#1: None\nPlease enter Selection: "
            "#0: Example\n#1: None\nPlease enter Selection: ");
  brk.loadText(VKDString((d.path() + "/").c_str()), "brk.help");
  Session t("");
  brk.show();
  EXPECT_EQ(t.screen(), "Before\n") << "reading ends at a break";
  glued.loadText(VKDString(d.path().c_str()), "main.help");
  EXPECT_EQ(t.errors(), "WARNING: Could not load help-file 'main.help' in directory '" + d.path() + "'\n");
  Session u("");
  glued.show();
  EXPECT_EQ(u.screen(), "<Empty Help>\n");
  // The second argument is the number of pages. With 2 pages, empty input, "-" and "2" give 0,
  // while numbers outside 0 to 2 give -1.
  EXPECT_EQ(0, h.handleUserInput("", 2));
  EXPECT_EQ(0, h.handleUserInput("-", 2));
  EXPECT_EQ(-1, h.handleUserInput("3", 2));
  EXPECT_EQ(-1, h.handleUserInput("-1", 2));
  EXPECT_EQ(0, h.handleUserInput("2", 2)) << "the number of pages leaves";
}

// Three map sets for the filter tests: A and C share a region but for its case, and C has a
// projection code that no projection record carries.
Relation mapsets() {
  Relation r;
  r.setPrimaryKey("MapSet Name");
  for (const auto& m : {std::make_pair("A", "Europe"), std::make_pair("B", "Asia"), std::make_pair("C", "europe")}) {
    Record rec;
    rec.append(Entry("MapSet Name", m.first));
    rec.append(Entry("Region Name", m.second));
    rec.append(Entry("ProjectionConstants Code", m.first[0] == 'C' ? "none" : "P1"));
    r.addRecord(rec);
  }
  return r;
}

// Reads a filter from its start to its end. The reset lets the same filter be read again after
// each change of selection.
std::vector<std::string> texts(DataFilter& f) {
  std::vector<std::string> v;
  f.resetCurrent();
  while (f.hasMore()) v.push_back(str(f.getNext()));
  return v;
}

TEST(Filters, SummariesRestrictionsAndConnectors) {
  // Answers for the two shows of the region menu: item 1, then the clearing "-".
  Session s("1\n-\n");
  Relation m = mapsets();
  RelationSummaryFilter regions(&m, "Region Name");
  EXPECT_EQ(texts(regions), (std::vector<std::string>{"Europe", "Asia"})) << "first spelling, once";
  List regionMenu(40, 0), mapsetMenu(40, 0);
  // A menu's message is the attribute name its events carry, so it must match the relation's
  // attribute for the filters to find their records.
  regionMenu.setMessage("Region Name");
  mapsetMenu.setMessage("MapSet Name");
  DataConnector fillRegions(&regions, &regionMenu);
  fillRegions.update();
  SubRelationSummaryFilter names(&m, "MapSet Name");
  DataConnector fillNames(&names, &mapsetMenu);
  // A region choice runs down a chain: the menu tells names, which narrows its map sets and in
  // turn tells fillNames, which refills the map set menu.
  regionMenu.addListener(&names);
  names.addListener(&fillNames);
  Recorder heard;
  mapsetMenu.addListener(&heard);
  fillNames.update();
  // Selection by text ignores case: "c" picks the item "C", and the event carries the item's own
  // spelling.
  mapsetMenu.setSelection(VKDString("c"));
  EXPECT_EQ(heard.heard, (std::vector<std::string>{"MapSet Name=C"}));

  regionMenu.show();  // Asia
  EXPECT_EQ(texts(names), (std::vector<std::string>{"B"}));
  // The refill first told the map set menu's listeners of the cleared selection.
  EXPECT_EQ(heard.heard, (std::vector<std::string>{"MapSet Name=C", "MapSet Name="}));
  EXPECT_EQ(mapsetMenu.size(), 1);
  regionMenu.show();  // "-" lifts the restriction
  EXPECT_EQ(texts(names), (std::vector<std::string>{"A", "B", "C"}));

  SelectionFilter view(&m);
  EXPECT_EQ(texts(view), (std::vector<std::string>{"No matching entries found"}));
  Relation proj;
  proj.setPrimaryKey("ProjectionConstants Code");
  Record p1;
  p1.append(Entry("ProjectionConstants Code", "P1"));
  p1.append(Entry("False Easting", "500000"));
  proj.addRecord(p1);
  DoubleSelectionFilter both(&m, &proj, "ProjectionConstants Code");
  // The filters learn of a choice through events alone, so they are attached before the next
  // selection is made.
  mapsetMenu.addListener(&view);
  mapsetMenu.addListener(&both);
  fillNames.update();
  mapsetMenu.setSelection(VKDString("A"));
  EXPECT_EQ(texts(view),
            (std::vector<std::string>{"MapSet Name = A", "Region Name = Europe", "ProjectionConstants Code = P1"}));
  // The common code appears twice, once from each relation's record.
  EXPECT_EQ(texts(both), (std::vector<std::string>{"MapSet Name = A", "Region Name = Europe",
                                                   "ProjectionConstants Code = P1",
                                                   "ProjectionConstants Code = P1", "False Easting = 500000"}));
  mapsetMenu.setSelection(VKDString("C"));
  const std::vector<std::string> c = texts(both);
  // Three entries of map set C and four lines of warning, since no projection has the code "none".
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[3], "WARNING: No matches in dependent relation found");
  EXPECT_EQ(c[4], "The common attribute is 'ProjectionConstants Code' and is");
  EXPECT_EQ(c[5], "equal to 'none");
  EXPECT_EQ(c[6], "src2->primaryKey()=ProjectionConstants Code");
  mapsetMenu.unSelect();
  EXPECT_EQ(texts(view), (std::vector<std::string>{"No matching entries found"}));

  TextPanel overview(40, 0);
  SelectionConnector collect(&overview);
  regionMenu.addListener(&collect);
  mapsetMenu.addListener(&collect);
  mapsetMenu.setSelection(VKDString("B"));
  // Choosing Asia refills the map set menu and thereby clears its selection, which is why B is
  // chosen once more.
  regionMenu.setSelection(VKDString("Asia"));
  mapsetMenu.setSelection(VKDString("B"));
  Session o;
  overview.show();
  // The map set's line moved behind the region's when it was chosen again.
  EXPECT_EQ(o.screen(), "Region Name = Asia\nMapSet Name = B\n");

  EntryList* current = nullptr;
  // The switch writes through the address of current when a map set is chosen; until then the
  // pointer stays null.
  PointerSwitch sw(&m, &current);
  mapsetMenu.addListener(&sw);
  mapsetMenu.setSelection(VKDString("b"));
  ASSERT_NE(nullptr, current);
  ASSERT_TRUE(current->moveToAttribute("MapSet Name"));
  EXPECT_EQ(str(current->getCurrent().value), "B");

  // Equal associated values: no question at all.
  RelationSummaryFilter f1(&m, "MapSet Name"), f2(&m, "MapSet Name");
  List l1(40, 0), l2(40, 0);
  l1.addItem("A", nullptr);
  l2.addItem("B", nullptr);
  l1.setSelection(VKDString("A"));
  l2.setSelection(VKDString("B"));
  // A and B both have the code P1, so the two selections agree. They are made before the check,
  // which compares what the lists hold at that moment.
  ConsistencyChecker cc(&f1, &f2, &l1, &l2, "ProjectionConstants Code");
  Session q;
  cc.check(1);
  EXPECT_EQ(q.screen(), "");
}

}  // namespace
