// Pool operations behind the public calls, and the library's once-per-process
// initialisation.
#pragma once

#include <string>

#include "ppool/pooldef.h"

// Runs the initialisation once: signal handlers, list handles, pool table.
void Initialize();

// The full path of path: as it is when absolute, else the working directory,
// a '/' and the path. -1 with pperrno 17 when the working directory cannot
// be read, -1 with pperrno 4 when the result would not fit the library's
// 8191 characters.
int form_full_path(const char* path, std::string& full);

int ParseFileIntoMemory(const char* path, omode_t mode, fmt_t format, parserr_t** error);
int DiscardMemoryInfo(int pool_id);
bool_t IsPoolOpened(int pool_id, omode_t* mode);
int ReadFieldFromMemory(int pool_id, pkey_t key, ptype_t** type, pval_t** value, pcom_t** comment);
int WriteFieldToMemory(int pool_id, pkey_t key, ptype_t type, pval_t value, pcom_t comment, wmode_t mode);
int DeleteKeyFromMemory(int pool_id, pkey_t key, dmode_t mode);
int MemoryGetKeys(int pool_id, const char* regex, keylist_t** keylist);
int ReadInfoFromMemory(int pool_id, pinfo_t** info);
char* get_revision();
