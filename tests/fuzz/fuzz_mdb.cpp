// Fuzz target: an MDB record file data base of two files, the record type
// definitions ("format.dat") and one data file, as an input of two parts
// (fuzz_support.h). The records are read one after another, then searched
// for with every stop mode and stepped through relatively.
#include <string>

#include "base/time/mdb.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

namespace {

// More records than a seed holds; each search rereads the file.
const int kMaxRecords = 256;

using fuzz::Try;

void Walk(MDB& mdb, const RECORD_ITEM& search) {
  for (int mode = mdb_stop_before; mode <= mdb_stop_after; ++mode) {
    Try([&] {
      mdb.GotoRecord(search, mode);
      const MDB_RECORD current = mdb.GetCurrentRecord();
      (void)(current.key - search);
      for (int n = -2; n <= 0; ++n) mdb.Read(n);
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  const MDB_PATH_INFO place = fuzz::WriteMdb(parts[0], parts[1]);

  FpTraps traps;
  Try([&] {
    MDB mdb(place.root_path, place.mission_id, place.tape_id_number, place.tape_source_id,
            place.major_data_take_id, place.minor_data_take_id, place.channel_id, STRING(fuzz::kMdbFile));
    mdb.Open(8);
    int count = 0;
    while (count < kMaxRecords && mdb.Read()) ++count;
    if (count == 0) return;
    // The last record read, then the first, as search values.
    RECORD_ITEM last(mdb.GetCurrentRecord().key);
    for (int k = mdb.record.items.GetFirst(); k <= mdb.record.items.GetLast(); ++k) {
      Try([&] { (void)mdb[mdb.record.items[k].name.data].ToDouble(); });
    }
    Walk(mdb, last);
    mdb.Rewind();
    if (mdb.Read()) {
      RECORD_ITEM first(mdb.GetCurrentRecord().key);
      Walk(mdb, first);
    }
  });
  return 0;
}
