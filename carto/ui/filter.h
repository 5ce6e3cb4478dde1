// Data filters and connectors that keep the menus of a dialog consistent
// with each other. A filter derives texts from a relation (the distinct
// values of an attribute, those left under restrictions, or the lines of
// one record, "attribute = value"), recomputes them when a menu it listens
// to changes its selection, and raises its own event; connectors copy a
// filter's texts into a menu or panel, collect selections, or point a
// record pointer at the selected record.
//
//     RelationSummaryFilter names(&mapsets, "MapSet Name");
//     List menu(60, 2);
//     DataConnector fill(&names, &menu);
//     names.addListener(&fill);
//     fill.update();                  // the menu lists the map set names
//
// Events from a menu carry the menu's attribute as message and its selected
// text as value. Nothing here owns the relations, menus or panels.
#pragma once

#include "carto/dbase/entry.h"
#include "carto/shui/shui.h"

class DataFilter : public EventListener, public EventProducer {
 public:
  // The base only warns.
  void handleEvent(Event e) override;
  ~DataFilter() override = default;
  virtual void source() {}
  // The texts, read by resetCurrent, then getNext while hasMore; the base
  // has none.
  virtual int hasMore() { return sl.hasMore(); }
  virtual VKDString getNext() { return sl.getNext(); }
  virtual void resetCurrent() { sl.reset(); }
  int isInstanceOf(VKDString const& name) override;

 protected:
  VKDStringList sl;
};

class RelationSummaryFilter : public DataFilter {
 public:
  // Fills its summary at once.
  RelationSummaryFilter(Relation* src, VKDString attribute);
  void handleEvent(Event e) override;
  void source() override;
  int isInstanceOf(VKDString const& name) override;
  // The common attribute's value in the first record whose attribute has
  // the selected value; empty when there is none.
  VKDString getValueOfFromSelectedRecord(VKDString common_attribute, VKDString selected);

 protected:
  Relation* src;
  VKDString attribute;
};

class SubRelationSummaryFilter : public RelationSummaryFilter {
 public:
  // Summarises the records of pool that hold every restriction.
  SubRelationSummaryFilter(Relation* pool, VKDString attribute);
  ~SubRelationSummaryFilter() override;
  void source() override;
  void handleEvent(Event e) override;
  int isInstanceOf(VKDString const& name) override;
  // Replaces the restriction on the entry's attribute; an empty value lifts it.
  void setQueryEntry(Entry const& e);

 private:
  Relation* pool;
  EntryList query_list;
};

class XSubRelationSummaryFilter : public RelationSummaryFilter {
 public:
  XSubRelationSummaryFilter(Relation* src, VKDString attribute, Relation* pool, Relation* restriction,
                            VKDString common_attribute);
  void source() override;
  void handleEvent(Event e) override;
  int isInstanceOf(VKDString const& name) override;

 private:
  Relation* pool;
  Relation* restriction;
  VKDString common_attribute;
};

class SelectionFilter : public DataFilter {
 public:
  explicit SelectionFilter(Relation* src);
  void handleEvent(Event e) override;
  void source() override;
  int isInstanceOf(VKDString const& name) override;

 protected:
  Relation* src;
  Entry restriction;
};

class DoubleSelectionFilter : public SelectionFilter {
 public:
  // The selected record's lines, then those of the record of src2 that
  // shares its common attribute's value.
  DoubleSelectionFilter(Relation* src, Relation* src2, VKDString commonAttribute);
  void source() override;
  int isInstanceOf(VKDString const& name) override;

 private:
  Relation* src2;
  VKDString commonAttribute;
};

class DataConnector : public EventListener {
 public:
  DataConnector() : df(nullptr), l(nullptr), tp(nullptr) {}
  DataConnector(DataFilter* df, List* l) : df(df), l(l), tp(nullptr) {}
  DataConnector(DataFilter* df, TextPanel* tp) : df(df), l(nullptr), tp(tp) {}
  void handleEvent(Event e) override;
  // Refills the menu (its selection cleared first) or the panel.
  virtual void update();

 private:
  DataFilter* df;
  List* l;
  TextPanel* tp;
};

class SelectionConnector : public EventListener {
 public:
  explicit SelectionConnector(TextPanel* p) : el(new EntryList), p(p) {}
  ~SelectionConnector() override { delete el; }
  SelectionConnector(const SelectionConnector&) = delete;
  SelectionConnector& operator=(const SelectionConnector&) = delete;
  // One line per menu heard, the latest last.
  void handleEvent(Event e) override;
  virtual void update();

 private:
  EntryList* el;
  TextPanel* p;
};

class PointerSwitch : public EventListener {
 public:
  PointerSwitch(Relation* src, EntryList** el) : src(src), el(el) {}
  // Points *el at the first record whose event attribute has the selected
  // value, or null.
  void handleEvent(Event e) override;

 private:
  Relation* src;
  EntryList** el;
};

class ConsistencyChecker : public EventListener {
 public:
  ConsistencyChecker(RelationSummaryFilter* src1, RelationSummaryFilter* src2, List* list1, List* list2,
                     VKDString common_attribute)
      : src1(src1), src2(src2), list1(list1), list2(list2), common_attribute(common_attribute) {}
  void handleEvent(Event e) override;
  // Asks whether list2 follows list1 when the two selections disagree in
  // the common attribute.
  void check(int n);

 private:
  RelationSummaryFilter* src1;
  RelationSummaryFilter* src2;
  List* list1;
  List* list2;
  VKDString common_attribute;
};

// The attribute and selected value of an event from a menu; false for
// other sources.
bool menuSelection(const Event& e, Entry& selected);
