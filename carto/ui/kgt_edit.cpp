/*
 * Runs a console editor over four relations: small panels prompt the operator, change one record
 * or relation, and raise an event where other elements must follow. Tarnwick::init() builds the
 * menus and panels once and wires them together. A choice in a key list goes to the group's
 * PointerSwitch, which has the address of the shared current-record pointer; the view, edit, add,
 * remove and delete panels read that pointer afresh when shown. A record added or deleted travels
 * the other way, from panel to filter to connector to key list. Loops that wait for input test
 * keyboardInputEnded() on each pass, since they could otherwise never finish.
 */
#include "carto/ui/kgt_edit.h"

#include <iostream>

#include "carto/dbase/checkers.h"
#include "carto/dbase/db_acc.h"

namespace {

// Shows one message in a panel of its own. The panel is local, so no text from an earlier message
// can be left in it.
void say(int width, int indent_level, const VKDString& text) {
  TextPanel p(width, indent_level);
  p.addParagraph(text);
  p.show();
}

}  // namespace

// ---- new records ------------------------------------------------------------------------------

NewRecordPanel::NewRecordPanel(int width, int indent_level, Relation* data_, const char* className_,
                               const char* key_, const char* prompt_, const char* duplicate_,
                               std::initializer_list<const char*> rest_)
    : ShUIElement(width, indent_level),
      data(data_),
      className(className_),
      key(key_),
      prompt(prompt_),
      duplicate(duplicate_) {
  // These attributes become entries with empty values in each new record, in this order and after
  // whatever addChoices() appended.
  for (const char* a : rest_) rest.append(a);
}

// Asks for a key until it is free, then builds the record in a fixed order: key, entries from
// addChoices(), remaining attributes. The record is a local until addRecord(), so leaving at an
// earlier point changes nothing in the relation.
void NewRecordPanel::show() {
  if (!data) {
    std::cerr << "WARNING:" << static_cast<const char*>(className) << "::show(void):not connected to valid data\n";
    return;
  }
  TextPanel request(width, indent_level);
  request.addParagraph(prompt);
  request.show();
  TextField field(width, indent_level);
  for (;;) {
    field.show();
    // Tested before the key is looked up: once input has ended no new text can come, and a key
    // already in use would keep the loop going forever.
    if (keyboardInputEnded()) return;
    // Only a lookup without a match leaves the loop. If a record "Bessel" exists, entering
    // "Bessel" again brings the duplicate text and a new prompt.
    if (!data->whereEntryEquals(Entry(key, field.getText()))) break;
    // The request panel is reused, so the old text has to go before the duplicate message is
    // added.
    request.clearText();
    request.addParagraph(duplicate);
    request.show();
  }
  Record r;
  r.append(Entry(key, field.getText()));
  if (!addChoices(r, request)) return;
  // The panel lives as long as the editor and can be shown many times. Without the reset, a second
  // record would start where the last walk through the list ended and miss these attributes.
  rest.reset();
  while (rest.hasMore()) r.append(Entry(rest.getNext(), ""));
  data->addRecord(r);
  // Raised after addRecord(), because the listeners refill the key list from the relation and must
  // find the new record there.
  createEvent();
}

MakeEllipsoidRecord::MakeEllipsoidRecord(int width, int indent_level, Relation* data_)
    : NewRecordPanel(width, indent_level, data_, "MakeEllipsoidRecord", "Ellipsoid Name",
                     "Please enter Ellipsoid Name", "Sorry, this name already exists",
                     {"Semimajor Axis", "Semiminor Axis"}) {}

MakeProjectionConstantsRecord::MakeProjectionConstantsRecord(int width, int indent_level, Relation* data_)
    : NewRecordPanel(width, indent_level, data_, "MakeProjectionConstantsRecord", "ProjectionConstants Code",
                     "Please enter ProjectionConstants Code", "Sorry, this code already exists",
                     {"ProjectionType Name", "False Easting", "False Northing"}) {}

MakeDatumShiftRecord::MakeDatumShiftRecord(int width, int indent_level, Relation* data_)
    : NewRecordPanel(width, indent_level, data_, "MakeDatumShiftRecord", "DatumShift Code",
                     "Please enter DatumShift Code", "Sorry, this code already exists",
                     {"SourceDatum Name", "TargetDatum Name", "Comment", "Log"}) {}

MakeMapSetRecord::MakeMapSetRecord(int width, int indent_level, Relation* data_, RelationSummaryFilter* ell,
                                   RelationSummaryFilter* proj, RelationSummaryFilter* datumshift)
    : NewRecordPanel(width, indent_level, data_, "MakeMapSetRecord", "MapSet Name", "Please enter MapSet Name",
                     "Sorry, this name already exists", {"Comment", "Log"}) {
  // Without all three filters no connector is made at all. show() relies on this all-or-nothing
  // rule and tests dc_ell alone.
  if (!ell || !proj || !datumshift) return;
  // Lists are made first, since each connector is given the bare pointer of its list. The class
  // declares them in the same order, so the connectors are destroyed before the lists they point
  // to.
  ell_list = std::make_unique<List>(width, indent_level + 1);
  proj_list = std::make_unique<List>(width, indent_level + 1);
  datumshift_list = std::make_unique<List>(width, indent_level + 1);
  dc_ell = std::make_unique<DataConnector>(ell, ell_list.get());
  dc_proj = std::make_unique<DataConnector>(proj, proj_list.get());
  dc_datumshift = std::make_unique<DataConnector>(datumshift, datumshift_list.get());
}

void MakeMapSetRecord::show() {
  // Checked before the base class prompts, so that the operator is not asked for a name of a map
  // set that could not be completed.
  if (!data || !dc_ell) {
    std::cerr << "WARNING:MakeMapSetRecord::show(void):not connected to valid data\n";
    return;
  }
  NewRecordPanel::show();
}

// Appends one entry whose value the operator picks from a list. Returns false without appending
// when the list is empty or input ends; NewRecordPanel::show() then drops the whole record.
bool MakeMapSetRecord::choose(Record& r, TextPanel& request, DataConnector* dc, List* list, const char* attribute,
                              const char* text) {
  // Refills the list on each call, so that records added or deleted through the other menus in the
  // meantime are taken into account.
  dc->update();
  request.clearText();
  if (list->size() == 0) {
    // No value can be chosen: waiting for one would never end.
    request.addParagraph(VKDString("Sorry, there is no ") + attribute + " to choose:");
    request.addParagraph("no map set record made");
    request.show();
    return false;
  }
  request.addParagraph(text);
  // Leaving the list without a selection repeats the question; only a non-empty string gets past
  // the loop.
  do {
    request.show();
    list->show();
    if (keyboardInputEnded()) return false;
  } while (list->getSelectedString().length() == 0);
  r.append(Entry(attribute, list->getSelectedString()));
  return true;
}

// Called by NewRecordPanel::show() between the key and the rest. A finished map set therefore
// reads: MapSet Name, Ellipsoid Name, ProjectionConstants Code, Region Name, Datum Name,
// DatumShift Code, Comment, Log.
bool MakeMapSetRecord::addChoices(Record& r, TextPanel& request) {
  if (!choose(r, request, dc_ell.get(), ell_list.get(), "Ellipsoid Name", "Please select a value for Ellipsoid Name"))
    return false;
  if (!choose(r, request, dc_proj.get(), proj_list.get(), "ProjectionConstants Code",
              "Please select a value for ProjectionConstants Code"))
    return false;
  // These two are not asked for. They are stored empty and can be filled later through "Edit
  // Entry".
  r.append(Entry("Region Name", ""));
  r.append(Entry("Datum Name", ""));
  // A false from this last choice still discards the entries appended above, because the record is
  // not yet in the relation.
  return choose(r, request, dc_datumshift.get(), datumshift_list.get(), "DatumShift Code",
                "Please select a value for (default) DatumShift Code");
}

// ---- delete, save, view ------------------------------------------------------------------------

DeleteRecord::DeleteRecord(int width, int indent_level, Relation* src_, EntryList** rec_)
    : ShUIElement(width, indent_level), rec(rec_), src(src_) {}

void DeleteRecord::show() {
  if (!src) {
    std::cerr << "ERROR:DeleteRecord::show(): not connected to valid data\n";
    return;
  }
  // A null pointer means that no record is selected, which is the state at the start and after
  // each deletion.
  if (!*rec) {
    say(width, indent_level, "Sorry, cannot remove record, you havent't selected a Record!");
    return;
  }
  // A new dialog for each deletion, so that no YES from an earlier one can still be its status.
  ConfirmDialog confirm(width, indent_level);
  confirm.addParagraph("Remove selected Record?");
  confirm.show();
  if (confirm.getStatus() != ConfirmDialog::YES) return;
  // The current record is always a record of this relation.
  src->removeRecord(static_cast<Record*>(*rec));
  // Raised after the removal, so that the filter, and through it the key list, is refreshed
  // without this record.
  createEvent();
  *rec = nullptr;
  // By now the shared pointer is null: the view shows an empty panel, and the other record panels
  // refuse to work until a record is selected again.
  say(width, indent_level, "Selected Record deleted");
}

SavePanel::SavePanel(int width, int indent_level) : ConfirmDialog(width, indent_level) {
  addParagraph("Save this session?");
}

void SavePanel::show() {
  ConfirmDialog::show();
  // The event carries whatever message the owner has set on this panel, so the panel itself knows
  // nothing of how saving is done.
  if (status == YES) createEvent();
}

void EntryListPanel::show() {
  // The panel is kept between calls, so the lines of the last record are removed first. With no
  // current record it then stays empty.
  clearText();
  if (*el) {
    // Walking a copy leaves the read position of the record itself alone.
    EntryList copy(**el);
    while (copy.hasMore()) {
      const Entry* e = copy.getNextPtr();
      addParagraph(e->attribute);
      addParagraph(VKDString("   ") + e->value);
    }
  }
  TextPanel::show();
}

// ---- entries -------------------------------------------------------------------------------------

namespace {

// The checker of an attribute's type in the type list; the caller deletes it.
VKDStringChecker* checkerFor(EntryList* types, const VKDString& attribute) {
  VKDStringChecker* c = nullptr;
  if (!types) return new VKDStringChecker;
  // A successful search also makes the found entry the current one, and getCurrentPtr() below
  // reads the type name from it.
  if (!types->moveToAttribute(attribute)) {
    std::cerr << "WARNING:Attempt to create Checker without information on the type, please report this message\n";
    return new VKDStringChecker;
  }
  // The list maps attribute names to type names: an entry with attribute "Semimajor Axis" and
  // value "Double" leads to the checker that makeChecker() builds for "Double".
  if (!makeChecker(c, types->getCurrentPtr()->value))
    std::cerr << "WARNING:Attempt to create unknown Checker, please report this message\n";
  return c;
}

}  // namespace

EditEntryPanel::EditEntryPanel(int width, int indent_level, EntryList** el_, VKDStringList locked,
                               EntryList* types)
    : ShUIElement(width, indent_level), el(el_), locked_attributes(locked), checker_types(types) {}

void EditEntryPanel::show() {
  if (!*el) {
    std::cerr << "EditEntryPanel::show(void):not connected to valid data\n";
    return;
  }
  List choice(width, indent_level);
  EntryList copy(**el);
  while (copy.hasMore()) {
    const VKDString attribute = copy.getNextPtr()->attribute;
    // Locked attributes are left out altogether, so they cannot be picked. The editor passes an
    // empty list, which offers every attribute.
    if (!locked_attributes.contains(attribute)) choice.addItem(attribute, nullptr);
  }
  choice.show();
  if (keyboardInputEnded()) return;
  const VKDString attribute = choice.getSelectedString();
  // Ends quietly when nothing was chosen. The search has a second purpose: it makes the chosen
  // entry current, so that its value can be put into the field.
  if (attribute.length() == 0 || !(*el)->moveToAttribute(attribute)) return;
  // Declared before the field and hence destroyed after it, because the field is given only the
  // plain pointer.
  std::unique_ptr<VKDStringChecker> checker(checkerFor(checker_types, attribute));
  TextField field(width, indent_level, checker.get());
  field.setText((*el)->getCurrentPtr()->value);
  field.setLabel(VKDString("Please enter ") + attribute);
  field.show();
  // The old value stays when input ended in the field, as the text may be incomplete.
  if (keyboardInputEnded()) return;
  (*el)->replaceEntry(Entry(attribute, field.getText()));
  createEvent();
}

AddEntryPanel::AddEntryPanel(int width, int indent_level, EntryList** el_, EntryList* types)
    : ShUIElement(width, indent_level), el(el_), checker_types(types) {}

// Collects name, type and value first and changes the record and the type list only at the very
// end, so ending input at any prompt leaves both as they were.
void AddEntryPanel::show() {
  if (!*el) {
    std::cerr << "WARNING:AddEntryPanel::show(void):not connected to valid data\n";
    return;
  }
  TextPanel message(width, indent_level);
  TextField name(width, indent_level);
  for (;;) {
    name.setLabel("Please enter name of new attribute");
    name.show();
    if (keyboardInputEnded()) return;
    // Keeps this panel from creating a second entry with the same attribute, which searches by
    // attribute could not tell apart.
    if ((*el)->moveToAttribute(name.getText())) {
      message.clearText();
      message.addParagraph("Sorry,this attribute exists already!");
      message.show();
      continue;
    }
    // An empty name repeats the prompt without a message.
    if (name.getText().length() > 0) break;
  }
  const VKDString attribute = name.getText();
  // This default holds when there is no type list; otherwise one of the branches below sets the
  // type.
  VKDString type("String");
  bool newType = false;
  // A type the list already knows is taken without asking, so that one attribute name stands for
  // one type across records.
  if (checker_types && checker_types->moveToAttribute(attribute)) {
    type = checker_types->getCurrentPtr()->value;
  } else if (checker_types) {
    message.clearText();
    message.addParagraph("Please choose the type of your new Entry");
    message.show();
    List types(width, indent_level);
    types.addItem("Plain String", nullptr);
    types.addItem("Double Value", nullptr);
    types.addItem("Geographic coordinates", nullptr);
    do {
      types.show();
      if (keyboardInputEnded()) return;
    } while (types.getSelectedString().length() == 0);
    const VKDString chosen = types.getSelectedString();
    // Turns the menu text into the name used by makeChecker() and the type list: "Double Value"
    // becomes "Double", "Geographic coordinates" becomes "GeoCoo", and "Plain String" falls
    // through to "String".
    type = chosen == "Double Value" ? "Double" : chosen == "Geographic coordinates" ? "GeoCoo" : "String";
    newType = true;
  }
  // makeChecker() sets a plain pointer through a reference. The unique_ptr then takes ownership,
  // and it stands before the field so that it outlives it.
  VKDStringChecker* raw = nullptr;
  makeChecker(raw, type);
  std::unique_ptr<VKDStringChecker> checker(raw);
  TextField value(width, indent_level, checker.get());
  value.setLabel(VKDString("Please enter value of ") + attribute);
  value.show();
  if (keyboardInputEnded()) return;
  // The type list learns the attribute only with its first value.
  if (newType) checker_types->append(Entry(attribute, type));
  (*el)->append(Entry(attribute, value.getText()));
}

RemoveEntryPanel::RemoveEntryPanel(int width, int indent_level, EntryList** el_, VKDStringList mandatory)
    : ShUIElement(width, indent_level), el(el_), mandatory_attributes(mandatory) {}

void RemoveEntryPanel::show() {
  if (!*el) {
    std::cerr << "WARNING:RemoveEntryPanel::show(void):not connected to valid data\n";
    return;
  }
  List choice(width, indent_level);
  EntryList copy(**el);
  while (copy.hasMore()) {
    const VKDString attribute = copy.getNextPtr()->attribute;
    // Mandatory attributes are listed but marked, so the operator sees that they exist. The marked
    // text differs from the attribute name, and the tests after the choice have to allow for that.
    if (mandatory_attributes.contains(attribute))
      choice.addItem(attribute + VKDString(" [Not removable]"), nullptr);
    else
      choice.addItem(attribute, nullptr);
  }
  // An empty selection shows the list again, so the list needs an item of its own for leaving
  // without a change.
  choice.addItem("* Cancel *", nullptr);
  do {
    choice.show();
    if (keyboardInputEnded()) return;
  } while (choice.getSelectedString().length() == 0);
  const VKDString chosen = choice.getSelectedString();
  if (chosen == "* Cancel *" || mandatory_attributes.contains(chosen)) return;
  const char* text = chosen;
  const VKDString mark(" [Not removable]");
  const int n = chosen.length(), m = mark.length();
  // Compares the end of the chosen text with the mark. For "Ellipsoid Name [Not removable]" n is
  // 30 and m is 16, so the comparison starts at position 14, just behind the name, and matches.
  // For "Log" n is 3, and the length test keeps the pointer from moving in front of the text.
  if (n >= m && VKDString(text + n - m) == mark) return;
  (*el)->removeEntry(chosen);
}

// ---- Tarnwick -----------------------------------------------------------------------------------

Tarnwick::Tarnwick(MDBData* data_)
    : data(data_),
      ell_data(data_->ell_data),
      proj_data(data_->proj_data),
      mapset_data(data_->mapset_data),
      datum_data(data_->datumshift_data),
      type_list(data_->type_config) {
  init();
}

Tarnwick::Tarnwick(Relation* ell, Relation* proj, Relation* datum, Relation* mapset, EntryList* types)
    : data(nullptr), ell_data(ell), proj_data(proj), mapset_data(mapset), datum_data(datum), type_list(types) {
  // data stays null here, and save() uses this to recognise an editor over bare relations.
  init();
}

Tarnwick::~Tarnwick() = default;

void Tarnwick::openDialog() { mainFocus->show(); }

void Tarnwick::handleEvent(Event e) {
  if (e.getMessage() == "Save") save();
}

void Tarnwick::save() {
  if (!data) {
    std::cerr << "WARNING:Tarnwick::save():Cannot save, invalid pointer\n";
    return;
  }
  data->save();
}

namespace {

VKDStringList textList(std::initializer_list<const char*> texts) {
  VKDStringList l;
  for (const char* t : texts) l.append(t);
  return l;
}

}  // namespace

// Builds in order of dependency: filters, menus, then the four groups that refer to both. Plain
// pointers to these members are passed around, so the editor has to stay where it was constructed.
void Tarnwick::init() {
  const int W = 60;
  rsf_ell = std::make_unique<RelationSummaryFilter>(ell_data, ell_msg);
  rsf_proj = std::make_unique<RelationSummaryFilter>(proj_data, proj_msg);
  rsf_datumshift = std::make_unique<RelationSummaryFilter>(datum_data, dat_msg);
  rsf_mapset = std::make_unique<RelationSummaryFilter>(mapset_data, map_msg);

  mainFocus = std::make_unique<FocusMenu>(W, 0);
  mainFocus->setTitle("MDB EDIT TOP");
  ellFocus = std::make_unique<FocusMenu>(W, 1);
  ellFocus->setTitle("EDIT ELLIPSOID");
  projFocus = std::make_unique<FocusMenu>(W, 1);
  projFocus->setTitle("EDIT PROJECTION CONSTANTS");
  datumFocus = std::make_unique<FocusMenu>(W, 1);
  datumFocus->setTitle("EDIT DATUMSHIFT");
  mapFocus = std::make_unique<FocusMenu>(W, 1);
  mapFocus->setTitle("EDIT MAPSET");

  savePanel = std::make_unique<SavePanel>(W, 1);
  // Must equal the text that handleEvent() compares with; if the two differ, a YES no longer leads
  // to save().
  savePanel->setMessage("Save");
  savePanel->addListener(this);
  shui_exit = std::make_unique<ShUIExit>(W, 0, mainFocus.get(), "Quit tarnwick", 1);
  mainFocus->addComponent("Modify Ellipsoid Data", ellFocus.get());
  mainFocus->addComponent("Modify ProjectionConstants Data", projFocus.get());
  mainFocus->addComponent("Modify DatumShift Data", datumFocus.get());
  mainFocus->addComponent("Modify MapSet Data", mapFocus.get());
  mainFocus->addComponent("Save Session", savePanel.get());

  // Holds what differs between the relations, while the loop below builds what they have in
  // common.
  struct Texts {
    Relation* relation;
    RelationSummaryFilter* filter;
    FocusMenu* menu;
    const VKDString& key;
    const char* recordTitle;
    const char* addItem;
    const char* deleteItem;
    int listIndent;
    VKDStringList mandatory;
  };
  // The row number matters: row i fills groups[i] and selects the case in the switch below. A new
  // row or another order must be matched there and in the size of the array.
  const Texts texts[4] = {
      {ell_data, rsf_ell.get(), ellFocus.get(), ell_msg, "EDIT ELLIPSOID RECORD", "Add New Record",
       "Delete selected Record", 2, textList({"Ellipsoid Name", "Semimajor Axis", "Semiminor Axis"})},
      {proj_data, rsf_proj.get(), projFocus.get(), proj_msg, "EDIT PROJECTION CONSTANTS RECORD", "Add new Record",
       "Remove selected Record", 3, textList({"ProjectionConstants Code", "ProjectionType Name"})},
      {datum_data, rsf_datumshift.get(), datumFocus.get(), dat_msg, "EDIT DATUMSHIFT RECORD", "Add new Record",
       "Remove Record", 2, textList({"DatumShift Code", "SourceDatum Name", "TargetDatum Name"})},
      {mapset_data, rsf_mapset.get(), mapFocus.get(), map_msg, "EDIT MAPSET RECORD", "Add new Record", "Delete Record",
       2, textList({"MapSet Name", "ProjectionConstants Code", "Ellipsoid Name"})},
  };
  for (int i = 0; i < 4; ++i) {
    const Texts& t = texts[i];
    Group& g = groups[static_cast<size_t>(i)];
    g.relation = t.relation;
    g.filter = t.filter;
    g.menu = t.menu;
    g.record = nullptr;
    // The address of g.record stays valid because groups is a member array whose elements do not
    // move.
    g.recordSwitch = std::make_unique<PointerSwitch>(t.relation, &g.record);
    g.recordMenu = std::make_unique<FocusMenu>(W, 2);
    g.recordMenu->setTitle(t.recordTitle);
    switch (i) {
      case 0: g.make = std::make_unique<MakeEllipsoidRecord>(W, 2, t.relation); break;
      case 1: g.make = std::make_unique<MakeProjectionConstantsRecord>(W, 2, t.relation); break;
      case 2: g.make = std::make_unique<MakeDatumShiftRecord>(W, 2, t.relation); break;
      default:
        // A map set refers to records of the other three relations, so its panel also gets their
        // filters to offer the existing values.
        g.make = std::make_unique<MakeMapSetRecord>(W, 2, t.relation, rsf_ell.get(), rsf_proj.get(),
                                                    rsf_datumshift.get());
    }
    g.del = std::make_unique<DeleteRecord>(W, 2, t.relation, &g.record);
    g.keyList = std::make_unique<List>(W, t.listIndent);
    g.keyList->setMessage(t.key);
    g.connector = std::make_unique<DataConnector>(t.filter, g.keyList.get());
    // Fills the list once at the start; later refills come through the listeners registered below.
    g.connector->update();
    // Adding or deleting a record refills the key list from its filter.
    g.keyList->addListener(g.recordSwitch.get());
    g.make->addListener(t.filter);
    g.del->addListener(t.filter);
    t.filter->addListener(g.connector.get());
    // One view serves two menus, the relation's and the record's, and both show the record that is
    // current at the time.
    g.view = std::make_unique<EntryListPanel>(W, 3, &g.record);
    t.menu->addComponent("Back", nullptr);
    t.menu->addComponent("Select Record", g.keyList.get());
    t.menu->addComponent("View selected Record", g.view.get());
    t.menu->addComponent("Edit selected Record", g.recordMenu.get());
    t.menu->addComponent(t.addItem, g.make.get());
    t.menu->addComponent(t.deleteItem, g.del.get());
    g.edit = std::make_unique<EditEntryPanel>(W, 3, &g.record, VKDStringList(), type_list);
    g.addEntry = std::make_unique<AddEntryPanel>(W, 3, &g.record, type_list);
    // What is mandatory depends on the relation: a map set keeps its name, projection constants
    // and ellipsoid, while its "DatumShift Code" may be removed.
    g.remove = std::make_unique<RemoveEntryPanel>(W, 3, &g.record, t.mandatory);
    g.recordMenu->addComponent("Back", nullptr);
    g.recordMenu->addComponent("Edit Entry", g.edit.get());
    g.recordMenu->addComponent("Add new Entry", g.addEntry.get());
    g.recordMenu->addComponent("Delete Entry", g.remove.get());
    g.recordMenu->addComponent("View Record", g.view.get());
  }
}
