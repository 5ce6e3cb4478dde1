/*
 * Gathers the ellipsoid, projection and datum shift entries of a map system into one list, from
 * the map data base or a custom file. DBAccessInterface owns one source at a time and passes
 * requests on to it, so setMode has to come first. In the data base, a map set record supplies the
 * keys into the other three tables; when a point is given, that join runs for each map set with a
 * matching name and the nearest false origin wins. Lookups move the cursor of the list they
 * search, which is why selections are passed as non-const references.
 */
#include "carto/dbase/db_acc.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "carto/dbase/checkers.h"
#include "carto/dbase/exceptions.h"
#include "carto/proj/factory.h"
#include "carto/ui/kgt_ui.h"

// ---- DBAccess -------------------------------------------------------------------

EntryList DBAccess::getParameterSet(EntryList& selection) { return selection; }
// CustomFileAccess does not override this form, so with a custom file a call with a point returns
// the selection and reads nothing from the file.
EntryList DBAccess::getParameterSet(EntryList& selection, CartCoo&) { return selection; }

// Finding the attribute is what counts for the result: atof turns a text without a leading number
// into 0, and the answer is still 1. The list's cursor stays on the attribute.
int DBAccess::set(EntryList& list, VKDString attribute, double& value) {
  if (!list.moveToAttribute(attribute)) return 0;
  value = std::atof(list.getCurrentPtr()->value);
  return 1;
}

int DBAccess::setRad(EntryList& list, VKDString attribute, double& value) {
  if (!list.moveToAttribute(attribute)) return 0;
  string2rad(list.getCurrentPtr()->value, value);
  return 1;
}

// ---- MDBAccess --------------------------------------------------------------------

MDBAccess::MDBAccess() {
  // load() throws before it reads any table, so after the catch the object is complete and its
  // lookups run on empty relations.
  try {
    data.load();
  } catch (const FileNotFoundException& e) {
    std::cerr << e << "\n"
              << "This means your session is probably useless due to lack of data.\n";
  }
  // These pointers are shortcuts into data, which owns the relations and deletes them; they must
  // not be deleted here.
  ell_data = data.ell_data;
  mapset_data = data.mapset_data;
  proj_data = data.proj_data;
  datum_data = data.datumshift_data;
}

namespace {

// The lookups of the attributes that selection holds, without a map set.
EntryList directLookups(EntryList& selection, Relation* ell, Relation* proj, Relation* datum) {
  EntryList result;
  if (selection.moveToAttribute(ell_msg)) result = ell->getELWhereEquals(selection.getCurrent());
  if (selection.moveToAttribute(proj_msg)) result += proj->getELWhereEquals(selection.getCurrent());
  if (selection.moveToAttribute(dat_msg)) result += datum->getELWhereEquals(selection.getCurrent());
  return result;
}

}  // namespace

// A map set name takes precedence: ellipsoid, projection or datum entries in the same selection
// are then ignored. Each entry found in the map set record serves, attribute and value together,
// as the condition for the next table. A missing link only warns, so the result can be a partial
// set.
EntryList MDBAccess::getParameterSet(EntryList& selection) {
  if (!selection.moveToAttribute(map_msg)) return directLookups(selection, ell_data, proj_data, datum_data);
  EntryList mapset = mapset_data->getELWhereEquals(selection.getCurrent());
  EntryList result;
  if (mapset.moveToAttribute(ell_msg))
    result = ell_data->getELWhereEquals(mapset.getCurrent());
  else
    std::cerr << "WARNING: Ellipsoid Name not found\n";
  if (mapset.moveToAttribute(proj_msg))
    result += proj_data->getELWhereEquals(mapset.getCurrent());
  else
    std::cerr << "WARNING: ProjectionConstants Code not found\n";
  if (mapset.moveToAttribute(dat_msg))
    result += datum_data->getELWhereEquals(mapset.getCurrent());
  else
    std::cerr << "WARNING: Default DatumShift not found\n";
  return result;
}

EntryList MDBAccess::getParameterSet(EntryList& selection, CartCoo& point) {
  if (!selection.moveToAttribute(map_msg)) return directLookups(selection, ell_data, proj_data, datum_data);
  const VKDString wanted = selection.getCurrentPtr()->value;
  // The joins below move the relation's cursor, so walk a copy of the map sets.
  std::vector<Record> mapsets;
  mapset_data->reset();
  while (mapset_data->hasMore()) mapsets.push_back(mapset_data->getNext());

  EntryList result;
  bool chosen = false;
  double best = 0.0;
  // Not const, because the lookups move the record's own cursor.
  for (Record& rec : mapsets) {
    if (!rec.moveToAttribute(map_msg)) {
      std::cerr << "WARNING: MapSet Name not found\n"
                << "Couldn't determine appropriate Zone\n";
      continue;
    }
    if (!rec.getCurrentPtr()->value.contains(wanted)) continue;
    // The plain join, never a dialog: the record names its own map set.
    EntryList candidate = MDBAccess::getParameterSet(rec);
    candidate.print(std::cerr);
    TransformFactory factory;
    Transformation* proj = nullptr;
    if (!factory.makeProjection(proj, candidate)) {
      std::cerr << "Creation of Transformation failed\n"
                << "Couldn't determine appropriate Zone\n";
      continue;
    }
    // The centre of the earth stands in until every conversion has succeeded. A candidate that
    // fails on the way stays in the contest, but for a point on the ground its distance is then
    // about an earth radius, so a working false origin nearby beats it.
    CartCoo global(0, 0, 0);
    double fe = 0, fn = 0;
    if (set(candidate, "False Easting", fe) && set(candidate, "False Northing", fn)) {
      GeoCoo geo;
      CartCoo local;
      DatumTransform* shift = nullptr;
      // A false origin the projection refuses counts as the centre of the earth.
      if (proj->mapToGeo(MapCoo(fe, fn, 0), geo) && proj->geoToLoc(geo, local) &&
          factory.makeDatumShift(shift, candidate)) {
        // Reached only when the false origin has gone from map plane to geographic to local
        // cartesian coordinates and a datum shift exists; the shift then makes it comparable with
        // point.
        CartCoo shifted;
        if (shift->aToB(local, shifted)) global = shifted;
      }
      // Still null when an earlier step of the condition failed, which delete accepts.
      delete shift;
    } else {
      std::cerr << "Transformation of False Easting and False Northing to global coordinates failed\n";
    }
    delete proj;
    const double dx = point.x() - global.x(), dy = point.y() - global.y(), dz = point.z() - global.z();
    // The squared distance is enough for ranking: offsets of 3000, 4000 and 0 give 25000000, and
    // no root is needed.
    const double score = dx * dx + dy * dy + dz * dz;
    // The chosen flag admits the first candidate, since no score is below the initial best of 0.
    // The strict comparison keeps the earlier map set on a tie.
    if (!chosen || score < best) {
      chosen = true;
      best = score;
      result = candidate;
    }
  }
  if (!chosen)
    std::cerr << "ERROR: MapSet Name containing '" << static_cast<const char*>(wanted) << "' not found\n"
              << "Couldn't determine appropriate Zone\n";
  return result;
}

// ---- CustomFileAccess ---------------------------------------------------------------

CustomFileAccess::CustomFileAccess(VKDString file_name) {
  custom_str.open(static_cast<const char*>(file_name));
  if (!custom_str.is_open()) {
    std::cerr << "ERROR: CustomFileAccess:Could not open Custom-Stream '" << static_cast<const char*>(file_name)
              << "',invalid filename\n";
    status = 0;
  }
}

EntryList CustomFileAccess::getParameterSet(EntryList& selection) {
  // A list without a closing break is read up to end of file, which leaves the stream no longer
  // good; the next call then ends here with an empty list, as it does when the file could not be
  // opened.
  if (!custom_str.good()) {
    std::cerr << " WARNING: CustomFileAccess::getParameterSet(): Sorry, custom file is invalid\n";
    return EntryList();
  }
  EntryList list;
  list.read(custom_str);
  // The break that ends the list, so that the next call reads the next list.
  custom_str.skipNextBreak();
  if (!selection.isEmpty())
    std::cerr << "WARNING: CustomFileAccess::getParameterSet(): Sorry, your specifications are ignored\n";
  return list;
}

// ---- DBAccessInterface --------------------------------------------------------------

DBAccessInterface::DBAccessInterface(int width_, int indent_level_)
    : acc(nullptr), status(0), width(width_), indent_level(indent_level_) {}

DBAccessInterface::~DBAccessInterface() { delete acc; }

// Choosing a mode again starts afresh: the data base is reloaded, or the custom file is read from
// its first list. The pointer is cleared before the new source is built, so a throwing constructor
// cannot lead the destructor to delete the old one twice.
void DBAccessInterface::setMode(const Entry& mode) {
  delete acc;
  acc = nullptr;
  if (mode.attribute == "CUSTOM FILE") {
    acc = new CustomFileAccess(mode.value);
  } else if (mode.attribute == "MDB DIRECT") {
    acc = new MDBAccess();
  } else if (mode.attribute == "MDB INTERACTIVE") {
    acc = new MDBInteractiveAccess(width, indent_level);
  } else {
    std::cerr << "ERROR: DBAccess::setMode(), unknown mode\n"
              << "       must be one of the following: 'CUSTOM FILE','MDB DIRECT','MDB INTERACTIVE'\n";
  }
}

EntryList DBAccessInterface::getParameterSet(EntryList& selection) {
  return acc ? acc->getParameterSet(selection) : EntryList();
}

EntryList DBAccessInterface::getParameterSet(EntryList& selection, CartCoo& point) {
  return acc ? acc->getParameterSet(selection, point) : EntryList();
}
