/*
 * Carries a menu choice through a dialog. menuSelection turns the menu's event into an attribute
 * and a value, a filter re-reads its relation into the text list sl and raises an event of its
 * own, and a connector copies those texts into a menu or panel. A filter's handler refreshes sl
 * before it raises the event, because listeners read the filter's current texts, not the event.
 * Reading moves the position in sl, so it is set back before the texts are read.
 * ConsistencyChecker also listens to filters, but compares two selections.
 */
#include "carto/ui/filter.h"

#include <iostream>

bool menuSelection(const Event& e, Entry& selected) {
  EventProducer* src = e.getSource();
  // The isInstanceOf test is what permits the static_cast below; on false, selected is left as it
  // was. The value is read from the menu now, not from the event.
  if (!src || !src->isInstanceOf("List")) return false;
  selected = Entry(e.getMessage(), static_cast<List*>(src)->getSelectedString());
  return true;
}

namespace {

// "attribute = value" for each entry.
void recordLines(EntryList list, VKDStringList& lines) {
  // The list is a by-value copy, so this walk leaves the caller's position alone.
  list.reset();
  while (list.hasMore()) {
    const Entry* e = list.getNextPtr();
    lines.append(e->attribute + VKDString(" = ") + e->value);
  }
}

}  // namespace

// ---- DataFilter and the summaries ---------------------------------------------------------

void DataFilter::handleEvent(Event) {
  std::cerr << "WARNING: DataFilter::handleEvent(Event e): Dont't know what to do with it\n";
}

// A class answers to its own name and to those of its bases, so a SubRelationSummaryFilter passes
// the tests for "RelationSummaryFilter" and "DataFilter" that the listeners below make.
int DataFilter::isInstanceOf(VKDString const& name) {
  return name == "DataFilter" || EventProducer::isInstanceOf(name);
}

// An override in a derived class cannot run yet at this point; a subclass that needs its own
// source here must call it again once its members are set.
RelationSummaryFilter::RelationSummaryFilter(Relation* src_, VKDString attribute_) : src(src_), attribute(attribute_) {
  RelationSummaryFilter::source();
}

void RelationSummaryFilter::source() {
  if (!src) {
    std::cerr << "ERROR:RelationSummaryFilter::source():cannot source,src==0\n";
    return;
  }
  sl = src->getAllValuesOfAttribute(attribute);
  sl.reset();
}

void RelationSummaryFilter::handleEvent(Event) {
  source();
  createEvent();
}

int RelationSummaryFilter::isInstanceOf(VKDString const& name) {
  return name == "RelationSummaryFilter" || DataFilter::isInstanceOf(name);
}

// Moves the found record's position to the common attribute and reads the value there; a null
// relation, no match and a missing attribute all give an empty text.
VKDString RelationSummaryFilter::getValueOfFromSelectedRecord(VKDString common, VKDString selected) {
  if (!src) return VKDString();
  Record* r = src->whereEntryEquals(Entry(attribute, selected));
  if (!r || !r->moveToAttribute(common)) return VKDString();
  return r->getCurrentPtr()->value;
}

// The base constructor summarises the new, still empty relation; the second call, with pool and
// query_list in place, applies the restrictions. The relation belongs to the filter, so the
// destructor deletes it.
SubRelationSummaryFilter::SubRelationSummaryFilter(Relation* pool_, VKDString attribute_)
    : RelationSummaryFilter(new Relation, attribute_), pool(pool_) {
  SubRelationSummaryFilter::source();
}

SubRelationSummaryFilter::~SubRelationSummaryFilter() { delete src; }

void SubRelationSummaryFilter::setQueryEntry(Entry const& e) {
  // Removing first keeps one restriction per attribute: "North" followed by "South" leaves only
  // "South", and an empty value after that leaves none.
  query_list.removeEntry(e.attribute);
  if (e.value.length() > 0) query_list.insertEntry(e);
}

void SubRelationSummaryFilter::source() {
  if (src && pool) pool->whereEntryEquals(src, &query_list);
  RelationSummaryFilter::source();
}

void SubRelationSummaryFilter::handleEvent(Event e) {
  Entry selected;
  // An event from something other than a menu leaves the restrictions as they are but still
  // queries pool again.
  if (menuSelection(e, selected)) setQueryEntry(selected);
  source();
  createEvent();
}

int SubRelationSummaryFilter::isInstanceOf(VKDString const& name) {
  return name == "SubRelationSummaryFilter" || RelationSummaryFilter::isInstanceOf(name);
}

XSubRelationSummaryFilter::XSubRelationSummaryFilter(Relation* src_, VKDString attribute_, Relation* pool_,
                                                     Relation* restriction_, VKDString common)
    : RelationSummaryFilter(src_, attribute_), pool(pool_), restriction(restriction_), common_attribute(common) {}

// The base summarises src, so the step with pool and restriction has to come first. The
// constructor does not do it: until source or an event runs, the summary is that of src as it was
// passed in.
void XSubRelationSummaryFilter::source() {
  VKDStringList values;
  if (restriction) values = restriction->getAllValuesOfAttribute(common_attribute);
  if (src && pool) pool->_and(common_attribute, &values, src);
  RelationSummaryFilter::source();
}

void XSubRelationSummaryFilter::handleEvent(Event) {
  source();
  createEvent();
}

int XSubRelationSummaryFilter::isInstanceOf(VKDString const& name) {
  return name == "XSubRelationSummaryFilter" || RelationSummaryFilter::isInstanceOf(name);
}

// ---- selections of one record -----------------------------------------------------------------

SelectionFilter::SelectionFilter(Relation* src_) : src(src_) { SelectionFilter::source(); }

void SelectionFilter::source() {
  if (!src) {
    std::cerr << "ERROR:SelectionFilter::source():not connected to valid data\n";
    return;
  }
  sl.clear();
  const EntryList record = src->getELWhereEquals(restriction);
  if (record.isEmpty())
    sl.append("No matching entries found");
  else
    recordLines(record, sl);
  sl.reset();
}

void SelectionFilter::handleEvent(Event e) {
  Entry selected;
  if (!menuSelection(e, selected)) return;
  restriction = selected;
  // A virtual call, so DoubleSelectionFilter needs no handler of its own.
  source();
  sl.reset();
  createEvent();
}

int SelectionFilter::isInstanceOf(VKDString const& name) {
  return name == "SelectionFilter" || DataFilter::isInstanceOf(name);
}

DoubleSelectionFilter::DoubleSelectionFilter(Relation* src_, Relation* src2_, VKDString common)
    : SelectionFilter(src_), src2(src2_), commonAttribute(common) {}

void DoubleSelectionFilter::source() {
  if (!src) {
    std::cerr << "ERROR:SelectionFilter::source():not connected to valid data\n";
    return;
  }
  sl.clear();
  Record* record = src->whereEntryEquals(restriction);
  if (record) recordLines(*record, sl);
  // The value found here is the key into src2; a record without the common attribute shows only
  // its own lines.
  if (record && record->moveToAttribute(commonAttribute)) {
    const Entry key(commonAttribute, record->getCurrentPtr()->value);
    if (!src2) {
      std::cerr << "ERROR:DoubleSelectionFilter::source2():not connected to valid data\n";
    } else {
      const EntryList dependent = src2->getELWhereEquals(key);
      if (dependent.isEmpty()) {
        sl.append("WARNING: No matches in dependent relation found");
        sl.append(VKDString("The common attribute is '") + commonAttribute + "' and is");
        sl.append(VKDString("equal to '") + key.value);
        sl.append(VKDString("src2->primaryKey()=") + src2->getPrimaryKey());
      } else {
        recordLines(dependent, sl);
      }
    }
  }
  sl.reset();
}

int DoubleSelectionFilter::isInstanceOf(VKDString const& name) {
  return name == "DoubleSelectionFilter" || SelectionFilter::isInstanceOf(name);
}

// ---- connectors -------------------------------------------------------------------------------

void DataConnector::handleEvent(Event e) {
  // The event serves only as a signal: the texts come from df, whichever filter sent it.
  if (e.getSource() && e.getSource()->isInstanceOf("DataFilter"))
    update();
  else
    std::cerr << "DataConnector: received an event, don't know how to handle it\n";
}

void DataConnector::update() {
  if (l) l->removeAllItems();
  if (tp) tp->clearText();
  if (!df) return;
  df->resetCurrent();
  while (df->hasMore()) {
    const VKDString text = df->getNext();
    if (l)
      l->addItem(text, nullptr);
    else if (tp)
      tp->addParagraph(text);
  }
}

void SelectionConnector::handleEvent(Event e) {
  Entry selected;
  if (!menuSelection(e, selected)) return;
  el->removeEntry(selected.attribute);
  el->append(selected);
  update();
}

void SelectionConnector::update() {
  if (!p) return;
  p->clearText();
  VKDStringList lines;
  recordLines(*el, lines);
  lines.reset();
  while (lines.hasMore()) p->addParagraph(lines.getNext());
}

void PointerSwitch::handleEvent(Event e) {
  Entry selected;
  if (!menuSelection(e, selected)) return;
  if (!src) {
    std::cerr << "ERROR: PointerSwitch::handleEvent(): not connected to valid data\n";
    return;
  }
  *el = src->whereEntryEquals(selected);
}

void ConsistencyChecker::handleEvent(Event e) {
  EventProducer* source = e.getSource();
  if (!source || !source->isInstanceOf("RelationSummaryFilter")) {
    std::cerr << "WARNING:ConsistencyChecker::handleEvent(): received an event it cannot handle\n";
    return;
  }
  if (!src1 || !src2) {
    std::cerr << "WARNING: ConsistencyChecker::handleEvent():Cannot handle event since datapointers are invalid\n";
    return;
  }
  if (source == static_cast<EventProducer*>(src1))
    check(1);
  else if (source == static_cast<EventProducer*>(src2))
    check(2);
  else
    std::cerr << "WARNING:ConsistencyChecker::handleEvent(): received an event it cannot handle\n";
}

// n chooses only the wording; either way it is list2 that changes. If list1 leads to "M1" and
// list2 to "M2", YES selects "M1" in list2, so list2 has to offer values of the common attribute.
// Two empty values count as agreement and ask nothing.
void ConsistencyChecker::check(int n) {
  const VKDString sel1 = list1 ? list1->getSelectedString() : VKDString();
  const VKDString sel2 = list2 ? list2->getSelectedString() : VKDString();
  const VKDString val1 = src1->getValueOfFromSelectedRecord(common_attribute, sel1);
  const VKDString val2 = src2->getValueOfFromSelectedRecord(common_attribute, sel2);
  if (val1 == val2) return;
  ConfirmDialog dialog(30, 0);
  if (n == 1) {
    dialog.addParagraph(VKDString("Your previous selection '") + sel1 + "' causes an inconsistency.");
    dialog.addParagraph(VKDString("It is associated with the value '") + val1 + "' whereas you have selected '" +
                        val2 + "' in a menu that allows overriding your prev.selection");
    dialog.addParagraph(VKDString("Would you like to reset '") + val2 + "' to '" + val1 + "'?");
  } else {
    dialog.addParagraph(VKDString("Your previous selection '") + sel2 + "' causes an inconsistency.");
    dialog.addParagraph(VKDString("You have selected in another context '") + val1 + "'.");
    dialog.addParagraph(VKDString("Would you like to set your previous selection to '") + val1 + "'?");
  }
  // CANCEL asks again, so the operator must decide; the second condition ends the loop once input
  // has ended, when the dialog would answer CANCEL forever.
  do {
    dialog.show();
  } while (dialog.getStatus() == ConfirmDialog::CANCEL && !keyboardInputEnded());
  if (dialog.getStatus() == ConfirmDialog::YES && list2) list2->setSelection(val1);
}
