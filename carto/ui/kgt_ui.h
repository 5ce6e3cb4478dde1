// The interactive front ends over the map data base: the geodetic system
// selection dialog, the interactive access mode ("MDB INTERACTIVE") built
// on it, the access panels that fetch, load, save and show parameter sets,
// and the panels that read one point in each coordinate kind.
//
//     MDBInteractiveAccess acc(60, 0);        // loads $MDBPATH, builds the dialog
//     EntryList set = acc.getParameterSet();  // runs the dialog
//
// The dialogs read the relations and never change them. Help texts come from
// the directory $KGTHELP (ending in "/"; without it the file names alone).
#pragma once

#include "carto/dbase/db_acc.h"
#include "carto/proj/coordinates.h"
#include "carto/shui/shui.h"
#include "carto/ui/filter.h"
#include "carto/ui/help.h"

// The directory of the help files: $KGTHELP, or empty.
VKDString helpDirectory();

class GeodeticSystemSelection : public ShUIElement {
 public:
  // The relations in the order ellipsoids, projection constants, datum
  // shifts, map sets; they must outlive the dialog.
  GeodeticSystemSelection(int width, int indent_level, Relation* ell, Relation* proj, Relation* datum,
                          Relation* mapset);
  void show() override { openDialog(); }
  // Runs until the operator quits (item 0, then YES), then takes the three
  // selections; a list without a selection gives an empty value.
  void openDialog();
  Entry getEllipsoidSelection() const { return ell_entry; }
  Entry getMapSetSelection() const { return mapset_entry; }
  Entry getDatumShiftSelection() const { return datumshift_entry; }

 private:
  Relation* ell_data;
  Relation* proj_data;
  Relation* mapset_data;
  Relation* datum_data;
  Entry ell_entry, mapset_entry, datumshift_entry;

  RelationSummaryFilter rsf_ell_sel;
  List ell_selection;
  DataConnector dc_ell_sel;
  RelationSummaryFilter rsf_datum_sel;
  List datumshift_selection;
  DataConnector dc_datum_sel;
  RelationSummaryFilter rsf_ell_res;
  List ell_restriction;
  DataConnector dc_ell_res;
  RelationSummaryFilter rsf_region_res;
  List region_restriction;
  DataConnector dc_region_res;
  RelationSummaryFilter rsf_zone_res;
  List zone_restriction;
  DataConnector dc_zone_res;
  // Built and wired like the others, but no menu item offers it.
  RelationSummaryFilter rsf_proj_res;
  List proj_restriction;
  DataConnector dc_proj_res;
  SubRelationSummaryFilter srsf_mapset_sel;
  List mapset_selection;
  DataConnector dc_mapset_sel;

  DoubleSelectionFilter dsf_mapset_view;
  TextPanel mapset_view;
  DataConnector dc_mapset_view;
  SelectionFilter sf_ell_view;
  TextPanel ell_view;
  DataConnector dc_ell_view;
  SelectionFilter sf_datumshift_view;
  TextPanel datumshift_view;
  DataConnector dc_datumshift_view;

  TextPanel selection_overview;
  SelectionConnector sel_conn;
  TextPanel restriction_overview;
  SelectionConnector res_conn;

  FocusMenu main_focus;
  Help main_help, main_help_1, main_help_2;
  FocusMenu mapset_focus;
  Help mapset_help, mapset_help_1, mapset_help_2;
  FocusMenu ell_focus;
  Help ell_help;
  FocusMenu datum_focus;
  Help datum_help;
  ShUIExit shui_exit;
};

class MDBInteractiveAccess : public MDBAccess {
 public:
  MDBInteractiveAccess(int width, int indent_level);
  // Selections of an ellipsoid or projection constants are not supported
  // (said on stderr); the dialog runs.
  EntryList getParameterSet(EntryList& selection) override;
  // The nearest-zone choice, without the dialog.
  EntryList getParameterSet(EntryList& selection, CartCoo& point) override;
  // The map set chosen in the dialog: the dialog's selection entry, the
  // ellipsoid (the chosen one, else the map set's), its projection
  // constants and the datum shift (the chosen one, else the map set's).
  virtual EntryList getParameterSet();
  void runUI() { gss.openDialog(); }

  GeodeticSystemSelection gss;
};

// ---- access panels ----------------------------------------------------------------------

class ReadParameters : public TextField {
 public:
  ReadParameters(int width, int indent_level);
  // One entry list from the named file; empty (with a panel saying so) when
  // it cannot be opened.
  EntryList getParameters();
};

class WriteParameters : public TextField {
 public:
  WriteParameters(int width, int indent_level);
  void setParameters(EntryList* list) { el = list; }
  // Asks for a file name, and before overwriting an existing file.
  void show() override;

 private:
  EntryList* el;
  List file_exists_selection;
};

class DBAccessPanel : public List {
 public:
  // The interface is not owned; without one the panel only says so.
  DBAccessPanel(int width, int indent_level, DBAccessInterface* ac);
  void show() override;

  EntryList param;

 private:
  DBAccessInterface* ac;
  ReadParameters rp;
  WriteParameters wp;
  Help help, sub_help1, sub_help2, sub_help3;
};

class WriteSelections : public ShUIElement {
 public:
  WriteSelections(int width, int indent_level, DBAccessPanel* panel1, DBAccessPanel* panel2);
  // Writes the sets of system A and system B to two files it asks for.
  void show() override;

 private:
  DBAccessPanel* panel1;
  DBAccessPanel* panel2;
  TextField file_name_field;
  TextPanel messages;
};

// ---- coordinate panels ------------------------------------------------------------------

// Each asks for three values, each checked as it is entered, and writes them
// into the attached point (none: only the fields change). At the end of
// input the point is left as it was.
class CoordinatePanel : public TextPanel {
 public:
  void show() override;

 protected:
  // With angles, the first two fields take angle texts, else numbers.
  CoordinatePanel(int width, int indent_level, bool angles, const char* label1, const char* label2,
                  const char* label3);
  // The three field values into the point.
  virtual void store() = 0;

  GeoCooChecker gc;
  DoubleValueChecker dc;
  TextField tf1, tf2, tf3;
};

class EditGeoCoo : public CoordinatePanel {
 public:
  EditGeoCoo(int width, int indent_level, GeoCoo* co);

 private:
  void store() override;
  GeoCoo* co;
};

class EditMapCoo : public CoordinatePanel {
 public:
  EditMapCoo(int width, int indent_level, MapCoo* co);

 private:
  void store() override;
  MapCoo* co;
};

class EditCartCoo : public CoordinatePanel {
 public:
  EditCartCoo(int width, int indent_level, CartCoo* co);

 private:
  void store() override;
  CartCoo* co;
};
