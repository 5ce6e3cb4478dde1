/*
 * Feeds ActionType's generated definition from two tables; a name's position in action_names
 * matches its id in action_rows.
 */
#include "insar/mirrovan/action_type.h"

namespace {
const char* const action_names[] = {"-", "READ", "WRITE", "CHANGE", "-"};
const ENUM_DESCRIPTION action_rows[] = {{"Read Action", 1}, {"Write Action", 2}, {"Change Action", 3}};
}  // namespace

IQOV_GENERATED_ENUM_DEFINITION(ActionType, action_names, action_rows, "action", true)
