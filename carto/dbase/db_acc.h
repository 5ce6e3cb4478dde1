// Access to the parameter sets of map systems: a parameter set is one flat
// EntryList with the entries of the ellipsoid, projection constants and
// datum shift that belong together, ready for TransformFactory.
//
//     DBAccessInterface db(60, 0);
//     db.setMode(Entry("MDB DIRECT", ""));   // loads $MDBPATH now
//     EntryList sel;
//     sel.append(Entry(map_msg, "VIZ TM  UT32"));
//     EntryList set = db.getParameterSet(sel);  // empty for an unknown map set
//
// Sources: "MDB DIRECT" (the map data base, MDBAccess), "CUSTOM FILE" (one
// entry list per call from a file, CustomFileAccess) and "MDB INTERACTIVE"
// (the selection dialog, MDBInteractiveAccess in carto/ui/kgt_ui.h). Lookups
// that find nothing give empty sets and warnings on stderr, never a throw.
#pragma once

#include "carto/dbase/ascii_io.h"
#include "carto/dbase/entry.h"
#include "carto/proj/coordinates.h"

// The attributes that join the tables and name the selections.
inline const VKDString ell_msg("Ellipsoid Name");
inline const VKDString proj_msg("ProjectionConstants Code");
inline const VKDString dat_msg("DatumShift Code");
inline const VKDString map_msg("MapSet Name");
inline const VKDString reg_msg("Region Name");
inline const VKDString zone_msg("Zone Name");
inline const VKDString projtype_msg("ProjectionType Name");

class DBAccess {
 public:
  DBAccess() = default;
  virtual ~DBAccess() = default;
  DBAccess(const DBAccess&) = delete;
  DBAccess& operator=(const DBAccess&) = delete;

  // The base versions hand selection back unchanged.
  virtual EntryList getParameterSet(EntryList& selection);
  virtual EntryList getParameterSet(EntryList& selection, CartCoo& point);

  int tellStatus() const { return status; }
  // The leading number of the attribute's value: 1, or 0 with value
  // untouched when the attribute is missing.
  int set(EntryList& list, VKDString attribute, double& value);
  // The attribute's angle text in radians: 1 when the attribute exists (value
  // untouched when its text is no angle), else 0.
  int setRad(EntryList& list, VKDString attribute, double& value);

  // 0 marks a source that could not be opened.
  int status = 1;
  EntryList param_set;
};

class MDBAccess : public DBAccess {
 public:
  // Loads the map data base; without MDBPATH the tables stay empty.
  MDBAccess();

  // The join: the ellipsoid, projection constants and datum shift records
  // that the selected map set names (or those selected directly).
  EntryList getParameterSet(EntryList& selection) override;
  // Of the map sets whose name contains selection's "MapSet Name" (case counts),
  // the one whose false origin lies nearest the global cartesian point.
  EntryList getParameterSet(EntryList& selection, CartCoo& point) override;

  MDBData data;
  Relation* ell_data;
  Relation* mapset_data;
  Relation* proj_data;
  Relation* datum_data;
};

class CustomFileAccess : public DBAccess {
 public:
  explicit CustomFileAccess(VKDString file_name);

  // The next entry list of the file (lists separated by breaks); selection is
  // ignored.
  EntryList getParameterSet(EntryList& selection) override;
  using DBAccess::getParameterSet;

  AsciiIfStream custom_str;
};

class DBAccessInterface {
 public:
  DBAccessInterface(int width, int indent_level);
  ~DBAccessInterface();
  DBAccessInterface(const DBAccessInterface&) = delete;
  DBAccessInterface& operator=(const DBAccessInterface&) = delete;

  // By the entry's attribute (any letter case): "CUSTOM FILE" (value: the
  // file), "MDB DIRECT", "MDB INTERACTIVE"; another attribute leaves no
  // source, with a message.
  void setMode(const Entry& mode);
  // Empty without a source.
  EntryList getParameterSet(EntryList& selection);
  EntryList getParameterSet(EntryList& selection, CartCoo& point);

  DBAccess* acc;
  EntryList el;
  EntryList paramSet;
  int status;
  int width;
  int indent_level;
};
