// The map data base editor and the panels behind its menu items: one menu
// per relation to select, view, add and delete records, one record menu to
// change, add and remove entries, and "Save Session".
//
//     MDBData mdb;
//     mdb.load();
//     Tarnwick editor(&mdb);
//     editor.openDialog();     // returns after "Quit tarnwick" + YES
//
// Changes stay in memory until the operator saves (MDBData::save). The
// panels that act on "the current record" hold the address of the editor's
// current-record pointer and act on whatever it designates when shown. At
// the end of input every panel returns without changing anything.
#pragma once

#include <array>
#include <memory>

#include "carto/dbase/ascii_io.h"
#include "carto/shui/shui.h"
#include "carto/ui/filter.h"

// A new record with a key no record of the relation has yet (letter case
// ignored) and the relation's standard attributes, appended to it; then an
// event.
class NewRecordPanel : public ShUIElement {
 public:
  NewRecordPanel(int width, int indent_level, Relation* data, const char* className, const char* key,
                 const char* prompt, const char* duplicate, std::initializer_list<const char*> rest);
  void show() override;

 protected:
  // Between the key and the remaining attributes; false ends without a record.
  virtual bool addChoices(Record&, TextPanel&) { return true; }

  Relation* data;

 private:
  VKDString className, key, prompt, duplicate;
  VKDStringList rest;
};

class MakeEllipsoidRecord : public NewRecordPanel {
 public:
  MakeEllipsoidRecord(int width, int indent_level, Relation* data);
};

class MakeProjectionConstantsRecord : public NewRecordPanel {
 public:
  MakeProjectionConstantsRecord(int width, int indent_level, Relation* data);
};

class MakeDatumShiftRecord : public NewRecordPanel {
 public:
  MakeDatumShiftRecord(int width, int indent_level, Relation* data);
};

// A new map set takes its ellipsoid, projection constants and default datum
// shift from the values present at that moment; when one of them has no
// value at all, it ends without a record and says so.
class MakeMapSetRecord : public NewRecordPanel {
 public:
  MakeMapSetRecord(int width, int indent_level, Relation* data, RelationSummaryFilter* ell,
                   RelationSummaryFilter* proj, RelationSummaryFilter* datumshift);
  void show() override;

 protected:
  bool addChoices(Record& r, TextPanel& request) override;

 private:
  bool choose(Record& r, TextPanel& request, DataConnector* dc, List* list, const char* attribute,
              const char* text);

  std::unique_ptr<List> ell_list, proj_list, datumshift_list;
  std::unique_ptr<DataConnector> dc_ell, dc_proj, dc_datumshift;
};

// Removes the current record after a YES; then an event.
class DeleteRecord : public ShUIElement {
 public:
  DeleteRecord(int width, int indent_level, Relation* src, EntryList** rec);
  void show() override;

 private:
  EntryList** rec;
  Relation* src;
};

// "Save this session?"; an event on YES.
class SavePanel : public ConfirmDialog {
 public:
  SavePanel(int width, int indent_level);
  void show() override;
};

// The current record: each attribute, then its value after three blanks.
class EntryListPanel : public TextPanel {
 public:
  EntryListPanel(int width, int indent_level, EntryList** el) : TextPanel(width, indent_level), el(el) {}
  void show() override;

 private:
  EntryList** el;
};

// Changes one value of the current record, checked by its type from the
// type list; then an event.
class EditEntryPanel : public ShUIElement {
 public:
  EditEntryPanel(int width, int indent_level, EntryList** el, VKDStringList locked, EntryList* types);
  void show() override;

 private:
  EntryList** el;
  VKDStringList locked_attributes;
  EntryList* checker_types;
};

// Appends one new attribute to the current record, asking for its type when
// the type list does not know it (the type list then learns it).
class AddEntryPanel : public ShUIElement {
 public:
  AddEntryPanel(int width, int indent_level, EntryList** el, EntryList* types);
  void show() override;

 private:
  EntryList** el;
  EntryList* checker_types;
};

// Removes one attribute of the current record that is not mandatory.
class RemoveEntryPanel : public ShUIElement {
 public:
  RemoveEntryPanel(int width, int indent_level, EntryList** el, VKDStringList mandatory);
  void show() override;

 private:
  EntryList** el;
  VKDStringList mandatory_attributes;
};

class Tarnwick : public EventListener {
 public:
  // Saves through the data base object, which must outlive the editor.
  explicit Tarnwick(MDBData* data);
  // Over bare relations: such an editor cannot save.
  Tarnwick(Relation* ell, Relation* proj, Relation* datum, Relation* mapset, EntryList* types);
  ~Tarnwick() override;
  Tarnwick(const Tarnwick&) = delete;
  Tarnwick& operator=(const Tarnwick&) = delete;

  void openDialog();
  // Saves on the event "Save".
  void handleEvent(Event e) override;
  void save();

 private:
  void init();

  // What one relation's menu works with.
  struct Group {
    Relation* relation = nullptr;
    RelationSummaryFilter* filter = nullptr;
    FocusMenu* menu = nullptr;
    EntryList* record = nullptr;  // the current record; the relation owns it
    std::unique_ptr<PointerSwitch> recordSwitch;
    std::unique_ptr<FocusMenu> recordMenu;
    std::unique_ptr<NewRecordPanel> make;
    std::unique_ptr<DeleteRecord> del;
    std::unique_ptr<List> keyList;
    std::unique_ptr<DataConnector> connector;
    std::unique_ptr<EntryListPanel> view;
    std::unique_ptr<EditEntryPanel> edit;
    std::unique_ptr<AddEntryPanel> addEntry;
    std::unique_ptr<RemoveEntryPanel> remove;
  };

  MDBData* data;
  Relation* ell_data;
  Relation* proj_data;
  Relation* mapset_data;
  Relation* datum_data;
  EntryList* type_list;
  std::unique_ptr<RelationSummaryFilter> rsf_ell, rsf_proj, rsf_datumshift, rsf_mapset;
  std::unique_ptr<FocusMenu> mainFocus, ellFocus, projFocus, datumFocus, mapFocus;
  std::unique_ptr<SavePanel> savePanel;
  std::array<Group, 4> groups;  // ellipsoids, projection constants, datum shifts, map sets
  std::unique_ptr<ShUIExit> shui_exit;
};
