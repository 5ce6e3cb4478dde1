// Writer of parameter files: the text form of a pool, byte for byte.
#pragma once

#include <cstdio>
#include <string>

#include "ppool/pooldef.h"

extern const char* const ptypevals[53];

// Longest physical line the reader takes (its buffer less newline and end).
constexpr int PP_MAX_LINE = 8190;

int write_file(const char* path, pool_descr_t* descr);
int write_pool_item(FILE* fd, pool_item_t* item);
int write_pool_value(FILE* fd, ptype_t type, pval_t* value, pcom_t* comment);
int write_block_comment_value(FILE* fd, pcom_t* comment);
void set_current_max_key_len(pool_descr_t* descr);
int get_current_max_key_len();
const char* ptype2str(ptype_t type);
int write_buffer(FILE* fd, const char* text);

// Writes the header (when there is one) and the given items in the order of
// the list; 0 or -1. The file's text must read back as written, so a pool
// without header whose first item has a block comment begins with an empty
// line (else those comment lines would read back as the header).
int write_header_and_items(FILE* fd, const char* header, dbl_list_t* items);

// Whether the texts can be written so that they read back unchanged.
bool pp_key_expressible(const char* key);
bool pp_header_expressible(const char* header);
bool pp_comment_expressible(const pcom_t* comment);
