// The owned texts and arrays of a value record by type code, so that copy,
// release and checks walk them the same way for every type.
#pragma once

#include <cstddef>

#include "ppool/pool.h"

struct pp_array_ref {
  enum kind_t { TEXT, TEXTS, PLAIN } kind;
  void** ptr;        // address of the pointer field in the record
  size_t elem;       // element size (PLAIN)
  long long count;   // elements (TEXTS, PLAIN); 0 means no array
};

// Fills up to two references for the value's type; returns their number
// (0 for the types that own nothing).
int pp_value_arrays(pval_t* v, ptype_t type, pp_array_ref out[2]);

// Element count of a vector or matrix value, -1 for other types.
long long pp_value_count(const pval_t* v, ptype_t type);

bool pp_is_vector(ptype_t type);
bool pp_is_matrix(ptype_t type);
