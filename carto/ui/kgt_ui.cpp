/*
 * Lets the operator pick geodetic parameters at the console, load, save and display them, and
 * enter coordinates. GeodeticSystemSelection links lists, filters and views by events, so that one
 * choice updates the elements behind it, and openDialog() keeps the final choices as three
 * entries. MDBInteractiveAccess turns these entries into one parameter list, where a direct choice
 * goes before the map set's default. DBAccessPanel keeps such a list in param, filled through its
 * access interface or from a file, and WriteSelections saves the lists of two such panels. The
 * coordinate panels share the sequence in CoordinatePanel::show() and differ in store().
 */
#include "carto/ui/kgt_ui.h"

#include <cstdlib>
#include <iostream>

// getenv() returns null when the variable is not set, and that pointer goes straight into the
// VKDString.
VKDString helpDirectory() { return VKDString(std::getenv("KGTHELP")); }

// ---- GeodeticSystemSelection ------------------------------------------------------------

GeodeticSystemSelection::GeodeticSystemSelection(int width, int L, Relation* ell, Relation* proj, Relation* datum,
                                                 Relation* mapset)
    : ShUIElement(width, L),
      ell_data(ell),
      proj_data(proj),
      mapset_data(mapset),
      datum_data(datum),
      rsf_ell_sel(ell, ell_msg),
      ell_selection(width, L + 2),
      dc_ell_sel(&rsf_ell_sel, &ell_selection),
      rsf_datum_sel(datum, dat_msg),
      datumshift_selection(width, L + 2),
      dc_datum_sel(&rsf_datum_sel, &datumshift_selection),
      rsf_ell_res(ell, ell_msg),
      ell_restriction(width, L + 2),
      dc_ell_res(&rsf_ell_res, &ell_restriction),
      rsf_region_res(mapset, reg_msg),
      region_restriction(width, L + 2),
      dc_region_res(&rsf_region_res, &region_restriction),
      rsf_zone_res(mapset, zone_msg),
      zone_restriction(width, L + 2),
      dc_zone_res(&rsf_zone_res, &zone_restriction),
      rsf_proj_res(proj, projtype_msg),
      proj_restriction(width, L + 2),
      dc_proj_res(&rsf_proj_res, &proj_restriction),
      srsf_mapset_sel(mapset, map_msg),
      mapset_selection(width, L + 2),
      dc_mapset_sel(&srsf_mapset_sel, &mapset_selection),
      dsf_mapset_view(mapset, proj, proj_msg),
      mapset_view(width, L + 2),
      dc_mapset_view(&dsf_mapset_view, &mapset_view),
      sf_ell_view(ell),
      ell_view(width, L + 2),
      dc_ell_view(&sf_ell_view, &ell_view),
      sf_datumshift_view(datum),
      datumshift_view(width, L + 2),
      dc_datumshift_view(&sf_datumshift_view, &datumshift_view),
      selection_overview(width, L + 1),
      sel_conn(&selection_overview),
      restriction_overview(width, L + 2),
      res_conn(&restriction_overview),
      main_focus(width, L),
      main_help(width, L + 1),
      main_help_1(width, L + 2),
      main_help_2(width, L + 2),
      mapset_focus(width, L + 1),
      mapset_help(width, L + 2),
      mapset_help_1(width, L + 3),
      mapset_help_2(width, L + 3),
      ell_focus(width, L + 1),
      ell_help(width, L + 2),
      datum_focus(width, L + 1),
      datum_help(width, L + 2),
      shui_exit(width, L, &main_focus, "Quit selection", 1) {
  // A selection list tells its info view first and the overview second; a
  // restriction list tells the map set filter first.
  ell_restriction.addListener(&srsf_mapset_sel);
  // The restriction lists report to the same map set filter, so that restrictions by region, zone
  // and ellipsoid can act together on one list of map sets.
  region_restriction.addListener(&srsf_mapset_sel);
  zone_restriction.addListener(&srsf_mapset_sel);
  proj_restriction.addListener(&srsf_mapset_sel);
  // Second half of the chain: the filter passes the event on and the connector refills the list.
  // Without this line a restriction would reach the filter but not the list on the screen.
  srsf_mapset_sel.addListener(&dc_mapset_sel);
  // Choosing a map set starts the next chain, which ends in its info view. The filter in between
  // is built over both the map set and the projection constants relation.
  mapset_selection.addListener(&dsf_mapset_view);
  dsf_mapset_view.addListener(&dc_mapset_view);
  ell_selection.addListener(&sf_ell_view);
  sf_ell_view.addListener(&dc_ell_view);
  datumshift_selection.addListener(&sf_datumshift_view);
  sf_datumshift_view.addListener(&dc_datumshift_view);
  // Selections and restrictions have separate connectors and overviews. ell_selection and
  // ell_restriction carry the same message, ell_msg, so a shared overview could not tell them
  // apart by it.
  ell_selection.addListener(&sel_conn);
  mapset_selection.addListener(&sel_conn);
  datumshift_selection.addListener(&sel_conn);
  ell_restriction.addListener(&res_conn);
  region_restriction.addListener(&res_conn);
  zone_restriction.addListener(&res_conn);
  proj_restriction.addListener(&res_conn);

  // Holds references, so the table below works on the member lists and connectors themselves and
  // not on copies.
  struct Chain {
    List& list;
    const VKDString& attribute;
    DataConnector& connector;
  };
  const Chain chains[] = {
      {ell_selection, ell_msg, dc_ell_sel},       {datumshift_selection, dat_msg, dc_datum_sel},
      {ell_restriction, ell_msg, dc_ell_res},     {region_restriction, reg_msg, dc_region_res},
      {zone_restriction, zone_msg, dc_zone_res},  {proj_restriction, projtype_msg, dc_proj_res},
      {mapset_selection, map_msg, dc_mapset_sel},
  };
  // No event has occurred yet during construction, so each connector is run by hand to give its
  // list a first content.
  for (const Chain& c : chains) {
    c.list.setMessage(c.attribute);
    c.connector.update();
  }
  // The info views get their first content in the same way, after the selection lists.
  dc_mapset_view.update();
  dc_ell_view.update();
  dc_datumshift_view.update();

  main_focus.setTitle("GEODETIC SYSTEM SELECTION");
  mapset_focus.setTitle("MAPSET SELECTION");
  ell_focus.setTitle("ELLIPSOID SELECTION");
  datum_focus.setTitle("DATUMSHIFT SELECTION");

  // The indent grows with the depth of the menu: L for the main menu, L + 1 for its items, L + 2
  // for theirs. With L = 0 the list of map sets is indented by 2.
  main_focus.addComponent("MapSet Menu", &mapset_focus);
  main_focus.addComponent("DatumShift Menu", &datum_focus);
  main_focus.addComponent("Ellipsoid Menu", &ell_focus);
  main_focus.addComponent("Current Selections", &selection_overview);
  main_focus.addComponent("Help", &main_help);
  ell_focus.addComponent("Back", nullptr);
  ell_focus.addComponent("Ellipsoid Selection", &ell_selection);
  ell_focus.addComponent("Info view on selected", &ell_view);
  ell_focus.addComponent("Help", &ell_help);
  datum_focus.addComponent("Back", nullptr);
  datum_focus.addComponent("DatumShift Selection", &datumshift_selection);
  datum_focus.addComponent("Info view on selected", &datumshift_view);
  datum_focus.addComponent("Help", &datum_help);
  mapset_focus.addComponent("Back", nullptr);
  mapset_focus.addComponent("MapSets Selection", &mapset_selection);
  mapset_focus.addComponent("Info view on selected", &mapset_view);
  mapset_focus.addComponent("Restriction by Region", &region_restriction);
  mapset_focus.addComponent("Restriction by Zone", &zone_restriction);
  mapset_focus.addComponent("Restriction by Ellipsoid", &ell_restriction);
  mapset_focus.addComponent("Current Restrictions", &restriction_overview);
  mapset_focus.addComponent("Help", &mapset_help);

  main_help.addHelp("Description Menu Items", &main_help_1);
  main_help.addHelp("Example", &main_help_2);
  mapset_help.addHelp("Description Menu Items", &mapset_help_1);
  mapset_help.addHelp("Example", &mapset_help_2);
  // Looked up once and used for all eight help texts.
  const VKDString dir = helpDirectory();
  main_help.loadText(dir, "gss_main.help");
  main_help_1.loadText(dir, "gss_main1.help");
  main_help_2.loadText(dir, "gss_main2.help");
  mapset_help.loadText(dir, "mapset.help");
  mapset_help_1.loadText(dir, "gss_mapset1.help");
  mapset_help_2.loadText(dir, "gss_mapset2.help");
  ell_help.loadText(dir, "gss_ell.help");
  datum_help.loadText(dir, "gss_datum.help");
}

// Stays in the main menu until the operator leaves it. The entries are assigned only then, so they
// hold the final choices and not intermediate ones.
void GeodeticSystemSelection::openDialog() {
  main_focus.show();
  mapset_entry = Entry(map_msg, mapset_selection.getSelectedString());
  // A list without a choice yields an empty string, so the entry has its attribute but an empty
  // value. MDBInteractiveAccess::getParameterSet() tests for this to fall back on the map set's
  // ellipsoid.
  ell_entry = Entry(ell_msg, ell_selection.getSelectedString());
  datumshift_entry = Entry(dat_msg, datumshift_selection.getSelectedString());
}

// ---- MDBInteractiveAccess -------------------------------------------------------------------

MDBInteractiveAccess::MDBInteractiveAccess(int width, int indent_level)
    : gss(width, indent_level, data.ell_data, data.proj_data, data.datumshift_data, data.mapset_data) {}

// An ellipsoid or projection constants in the selection only bring a message on std::cerr; the
// dialog then runs just as it does without a selection.
EntryList MDBInteractiveAccess::getParameterSet(EntryList& selection) {
  if (selection.moveToAttribute(ell_msg))
    std::cerr << "Looks like you wanted to do something with a particular Ellipsoid\n"
              << "Sorry, this is NOT supported yet.\n";
  if (selection.moveToAttribute(proj_msg))
    std::cerr << "Looks like you wanted to do something with a particular ProjectionConstants\n"
              << "Sorry, this is NOT supported yet.\n";
  return getParameterSet();
}

// The overloads declared in this class would hide the inherited one of the same name, so it is
// repeated here and forwards to the base class. No dialog is started at this point.
EntryList MDBInteractiveAccess::getParameterSet(EntryList& selection, CartCoo& point) {
  return MDBAccess::getParameterSet(selection, point);
}

// Joins the records behind the choices in this order: map set entry, ellipsoid, projection
// constants, datum shift. Of the map set itself only the selected entry goes in; its other
// attributes serve to find the rest.
EntryList MDBInteractiveAccess::getParameterSet() {
  // Has to come before the selections are read, because openDialog() assigns them when its menu
  // returns.
  runUI();
  const Entry mapsetSel = gss.getMapSetSelection();
  EntryList mapset = mapset_data->getELWhereEquals(mapsetSel);
  EntryList constants;
  // After a successful search the current entry holds attribute and value of the reference, so it
  // can serve directly as the search key in the projection relation. Without one, constants stays
  // empty and adds nothing to the result.
  if (mapset.moveToAttribute(proj_msg)) constants = proj_data->getELWhereEquals(mapset.getCurrent());
  Entry ellSel = gss.getEllipsoidSelection();
  // A direct choice wins, and only an empty one is replaced by the map set's value. With "Bessel"
  // in the map set and "Hayford" chosen, the record of Hayford is used; with nothing chosen, that
  // of Bessel.
  if (ellSel.value.length() == 0 && mapset.moveToAttribute(ell_msg)) ellSel = Entry(ell_msg, mapset.getCurrent().value);
  EntryList result;
  result.append(mapsetSel);
  result += ell_data->getELWhereEquals(ellSel);
  Entry datumSel = gss.getDatumShiftSelection();
  // The same rule applies to the datum shift, for which the map set holds just a default.
  if (datumSel.value.length() == 0 && mapset.moveToAttribute(dat_msg))
    datumSel = Entry(dat_msg, mapset.getCurrent().value);
  const EntryList shift = datum_data->getELWhereEquals(datumSel);
  result += constants;
  result += shift;
  return result;
}

// ---- access panels ------------------------------------------------------------------------

ReadParameters::ReadParameters(int width, int indent_level) : TextField(width, indent_level) {
  setLabel("Please enter name of file");
}

EntryList ReadParameters::getParameters() {
  AsciiIfStream is(getText());
  EntryList list;
  // A file that cannot be opened gives a message and an empty list, so the caller cannot tell it
  // from an empty file by the result.
  if (is.is_open()) {
    list.read(is);
    return list;
  }
  TextPanel sorry(width, indent_level);
  sorry.addParagraph(VKDString("Sorry, reading file '") + getText() + "' failed");
  sorry.show();
  return list;
}

WriteParameters::WriteParameters(int width, int indent_level)
    : TextField(width, indent_level), el(nullptr), file_exists_selection(width, indent_level + 1) {
  setLabel("Please enter name of file");
  file_exists_selection.addItem("Overwrite existing File", nullptr);
  file_exists_selection.addItem("Select other Filename", nullptr);
  // Sets the starting choice. In show() any selection other than "Select other Filename" counts as
  // consent to overwrite.
  file_exists_selection.setSelection(VKDString("Overwrite existing File"));
}

void WriteParameters::show() {
  TextField::show();
  if (keyboardInputEnded()) return;
  // Repeated for each new name, because the replacement may exist as well.
  while (AsciiIfStream().exists(getText())) {
    file_exists_selection.show();
    if (keyboardInputEnded()) return;
    if (!(file_exists_selection.getSelectedString() == "Select other Filename")) break;
    TextField::show();
    if (keyboardInputEnded()) return;
  }
  AsciiOfStream os(getText());
  // Tested from left to right, so el->write() is reached only with a list present and the file
  // open.
  if (el && os.is_open() && el->write(os)) {
    // Buffered output may reach the file only on close(), where a full disk would first show.
    // Success is therefore decided by fail() after closing and not by write() alone.
    os.close();
    if (!os.fail()) return;
  }
  TextPanel sorry(width, indent_level);
  sorry.addParagraph(VKDString("Sorry, writing file '") + getText() + "' failed");
  sorry.show();
}

DBAccessPanel::DBAccessPanel(int width, int indent_level, DBAccessInterface* ac_)
    : List(width, indent_level),
      ac(ac_),
      rp(width, indent_level),
      wp(width, indent_level),
      help(width, indent_level + 1),
      sub_help1(width, indent_level + 1),
      sub_help2(width, indent_level + 1),
      sub_help3(width, indent_level + 1) {
  // show() recognises the items by these exact texts, so a change of wording here has to be made
  // there too.
  addItem("Back", nullptr);
  addItem("Interactive Access to MDB", nullptr);
  addItem("Load Parameters from File", nullptr);
  addItem("Save Parameters to File", nullptr);
  addItem("Display Parameters", nullptr);
  addItem("Help", &help);
  const VKDString dir = helpDirectory();
  help.loadText(dir, "db_access.help");
  help.addHelp("- more on interactive access", &sub_help1);
  help.addHelp("- more on load", &sub_help2);
  help.addHelp("- more on save", &sub_help3);
  sub_help1.loadText(dir, "db_access_sub1.help");
  sub_help2.loadText(dir, "db_access_sub2.help");
  sub_help3.loadText(dir, "db_access_sub3.help");
}

void DBAccessPanel::show() {
  if (!ac) {
    std::cerr << "Sorry,MDBAccessInterface not valid\n";
    return;
  }
  // Returns to the menu after each action until "Back" or the end of input. param survives from
  // one action to the next, so a loaded list can then be displayed or saved.
  for (;;) {
    List::show();
    if (keyboardInputEnded()) return;
    const VKDString item = getSelectedString();
    if (item == "Back") return;
    if (item == "Interactive Access to MDB") {
      // Set before the query on the same interface object, so that it is in place for the call
      // that follows.
      ac->setMode(Entry("MDB INTERACTIVE", ""));
      // getParameterSet() takes the selection by non-const reference, which needs a named list
      // even when there is nothing to preselect.
      EntryList none;
      param = ac->getParameterSet(none);
    } else if (item == "Load Parameters from File") {
      rp.show();
      // Leaves before the file is read, so param keeps its former content when input ends at the
      // name prompt.
      if (keyboardInputEnded()) return;
      // Replaces the list as a whole; if the file could not be opened, param is empty afterwards.
      param = rp.getParameters();
    } else if (item == "Save Parameters to File") {
      wp.setParameters(&param);
      wp.show();
    } else if (item == "Display Parameters") {
      TextPanel view(width, indent_level);
      // param is a member and keeps its read position. Without the reset a second display would
      // start where the first one ended.
      param.reset();
      while (param.hasMore()) {
        const Entry* e = param.getNextPtr();
        view.addParagraph(e->attribute + VKDString(" = ") + e->value);
      }
      view.show();
    } else if (item == "Help") {
      help.show();
    }
    // Catches the end of input inside one of the panels above, before the menu is shown again.
    if (keyboardInputEnded()) return;
  }
}

WriteSelections::WriteSelections(int width, int indent_level, DBAccessPanel* p1, DBAccessPanel* p2)
    : ShUIElement(width, indent_level),
      panel1(p1),
      panel2(p2),
      file_name_field(width, indent_level),
      messages(width, indent_level) {}

namespace {

// Writes the list to the named file: 1 when it could be opened.
int writeList(const VKDString& name, EntryList& list) {
  AsciiOfStream os(name);
  if (!os.is_open()) return 0;
  list.write(os);
  os.close();
  // Checked after close(), so an error in writing out the last data also gives 0 and not just a
  // file that could not be opened.
  return os.fail() ? 0 : 1;
}

}  // namespace

void WriteSelections::show() {
  // The results for both systems are collected in this panel and shown together at the end, so
  // lines from an earlier run have to go first.
  messages.clearText();
  file_name_field.setLabel("Please enter Name of File for System A");
  file_name_field.setText("");
  file_name_field.show();
  if (keyboardInputEnded()) return;
  VKDString name = file_name_field.getText();
  // Without a panel the test stops before param is touched, and the message for failure is used.
  if (panel1 && writeList(name, panel1->param))
    messages.addParagraph(VKDString("Writing file ") + name + " succesful");
  else
    messages.addParagraph(VKDString("Could not open file ") + name);
  file_name_field.setLabel("Please enter Name of File for System B");
  // Removes the name given for System A, so that it is not offered for System B, whose list would
  // then go to the same file.
  file_name_field.setText("");
  file_name_field.show();
  // The file for System A has been dealt with by now; ending input here skips the second file and
  // the messages.
  if (keyboardInputEnded()) return;
  name = file_name_field.getText();
  if (panel2 && writeList(name, panel2->param))
    messages.addParagraph(VKDString("Writing file '") + name + "' succesful");
  else
    messages.addParagraph(VKDString("Could not open file '") + name + "'");
  messages.show();
}

// ---- coordinate panels ----------------------------------------------------------------------

CoordinatePanel::CoordinatePanel(int width, int indent_level, bool angles, const char* label1, const char* label2,
                                 const char* label3)
    : TextPanel(width, indent_level),
      tf1(width, indent_level, angles ? static_cast<VKDStringChecker*>(&gc) : &dc),
      tf2(width, indent_level, angles ? static_cast<VKDStringChecker*>(&gc) : &dc),
      tf3(width, indent_level, &dc) {
  // With angles set, the first two fields get gc as checker, but the third gets dc in either case,
  // because its value is a length in metres and not an angle.
  tf1.setLabel(label1);
  tf2.setLabel(label2);
  tf3.setLabel(label3);
}

void CoordinatePanel::show() {
  TextPanel::show();
  tf1.show();
  tf2.show();
  tf3.show();
  // One test after the last field is enough: if input ended at any of the three, neither store()
  // nor the event follows, and the point is not left half changed.
  if (keyboardInputEnded()) return;
  store();
  // Raised after store(), so that listeners find the new values in the point.
  createEvent();
}

namespace {

// Three number fields into a point's components.
void storeNumbers(Coordinates* co, const TextField& a, const TextField& b, const TextField& c) {
  // Without a point the entered values are dropped.
  if (!co) return;
  // atof() reads the leading number and ignores what follows: "12.5 m" gives 12.5, and a text that
  // does not begin with a number gives 0.
  co->a = std::atof(a.getText());
  co->b = std::atof(b.getText());
  co->c = std::atof(c.getText());
}

}  // namespace

EditGeoCoo::EditGeoCoo(int width, int indent_level, GeoCoo* co_)
    : CoordinatePanel(width, indent_level, true, "Please enter Lambda 'XX:YY:ZZ.Z[E|W]'",
                      "Please enter Phi    'XX:YY:ZZ.Z[N|S]'", "Please enter Height             [m]  "),
      co(co_) {}

void EditGeoCoo::store() {
  if (!co) return;
  // Both are initialised, so that no undefined value can reach the point.
  double lambda = 0, phi = 0;
  string2rad(tf1.getText(), lambda);
  string2rad(tf2.getText(), phi);
  // The components follow the order of the fields: a takes Lambda, b takes Phi and c the height.
  co->a = lambda;
  co->b = phi;
  // The height is a plain number in metres, so it does not go through string2rad() as the angles
  // do.
  co->c = std::atof(tf3.getText());
}

EditMapCoo::EditMapCoo(int width, int indent_level, MapCoo* co_)
    : CoordinatePanel(width, indent_level, false, "Please enter Easting  [m]", "Please enter Northing [m]",
                      "Please enter Height   [m]"),
      co(co_) {}

// Easting goes to a, Northing to b and Height to c.
void EditMapCoo::store() { storeNumbers(co, tf1, tf2, tf3); }

EditCartCoo::EditCartCoo(int width, int indent_level, CartCoo* co_)
    : CoordinatePanel(width, indent_level, false, "Please enter x [m]", "Please enter y [m]", "Please enter z [m]"),
      co(co_) {}

// x, y and z go to a, b and c. The helper takes a pointer to the common type Coordinates, so it
// serves this panel and EditMapCoo alike.
void EditCartCoo::store() { storeNumbers(co, tf1, tf2, tf3); }
