/*
 * Prepares the windows for patch correlation and picks the CorrelatePatches instance that fits the
 * images' pixel type. coregThread checks the types and chooses T, and Run hands over the row
 * pointers cast to T.
 */
#include "insar/meltravo/coreg_args.h"

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/text.h"
#include "insar/calbrune/common/spectral_window.h"

void coregArgsT::BuildWindows() {
  // The lengths are odd, so each window has a middle sample: a patchRg of 16 gives 31 here and 63
  // for windowRg4.
  CreateSpectralWindow(STRING("triang"), windowRg2, 2 * patchRg - 1, 1.0);
  CreateSpectralWindow(STRING("triang"), windowAz2, 2 * patchAz - 1, 1.0);
  // Points into the window's own storage, so it must be fetched again whenever the window is
  // rebuilt.
  windowRg2Data = windowRg2.GetBase();
  windowAz2Data = windowAz2.GetBase();
  CreateSpectralWindow(STRING("triang"), windowRg4, 4 * patchRg - 1, 1.0);
  CreateSpectralWindow(STRING("triang"), windowAz4, 4 * patchAz - 1, 1.0);
  windowRg4Data = windowRg4.GetBase();
  windowAz4Data = windowAz4.GetBase();
}

namespace {

// The casts are unchecked: T must be the type that the pixel type stands for.
template <class T>
void Run(coregArgsT* arg, const char* trace) {
  global_log << TRACE << trace;
  MEM_MGR& master = *arg->master;
  MEM_MGR& slave = *arg->slave;
  CorrelatePatches(*arg, reinterpret_cast<T**>(master.GetRows()), reinterpret_cast<T**>(slave.GetRows()),
                   static_cast<int>(master.GetPixelType()), static_cast<int>(master.GetWidth()),
                   static_cast<int>(master.GetHeight()), static_cast<int>(slave.GetWidth()),
                   static_cast<int>(slave.GetHeight()));
}

}  // namespace

void coregThread(coregArgsT* arg) {
  // After this check the master's type speaks for both images.
  if (arg->master->GetPixelType() != arg->slave->GetPixelType()) {
    global_log << WARNING << "ERROR : Both input images must have the same type.\n";
    throw ERROR_DATA();
  }
  switch (arg->master->GetPixelType()) {
    case MEM_MGR::FLOAT_4:
      Run<float>(arg, "Supported pixel type : FLOAT_4 \n");
      break;
    case MEM_MGR::COMPLEX_INT_16:
      Run<COMPLEX<short> >(arg, "Supported pixel type : COMPLEX<short int> \n");
      break;
    case MEM_MGR::COMPLEX_FLOAT_2:
      Run<COMPLEX<FLOAT_2> >(arg, "Supported pixel type : COMPLEX<FLOAT_2> \n");
      break;
    default:
      global_log << WARNING << "ERROR : Non supported pixel type has been provided.\n";
      // Throws a const char*, which a handler for ERROR_DATA does not catch.
      throw "not supported pixel type";
  }
}
