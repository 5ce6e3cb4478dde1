/*
 * Owns the life of the one global registry and sizes its arrays. CreateDataRegistry must come
 * first; AllocateArrays runs once the counts and the mode are stored, and DestroyDataRegistry ends
 * it.
 */
#include "insar/drovaki/data_registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/types/errors.h"

DATA_REGISTRY* dataRegistry = nullptr;

namespace {

// A list of count elements from index 0, numbers zeroed.
template <class T>
void MakeList(ARRAY<T>& list, int count) {
  // Old contents are dropped, and a negative count yields an empty list.
  list.Free();
  if (list.Create(RANGE<int>(0, count < 0 ? 0 : count)) != 0) throw ERROR_NO_MEMORY();
  for (int i = 0; i < list.GetSize(); ++i) list[i] = T();
}

template <class T>
void ResizeList(ARRAY<T>& list, int count) {
  // Unlike MakeList, resets nothing that was there: growing from 2 to 5 sets entries 2, 3 and 4.
  const int old_size = list.GetSize();
  if (list.Resize(RANGE<int>(0, count < 0 ? 0 : count)) != 0) throw ERROR_NO_MEMORY();
  for (int i = old_size; i < list.GetSize(); ++i) list[i] = T();
}

// width columns x height rows from (0, 0), zeroed when made anew.
template <class T>
void MakeMatrix(MATRIX<T>& matrix, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // A matrix that already has this size keeps its old values, even when AllocateArrays runs again.
  if (matrix.data != nullptr && matrix.Width() == width && matrix.Height() == height) return;
  matrix.Free();
  // The upper corner is inclusive: 3 columns and 10 rows end at (2, 9).
  if (matrix.Create(POINT<int>(0, 0), POINT<int>(width - 1, height - 1)) != 0) throw ERROR_NO_MEMORY();
  const std::size_t count = static_cast<std::size_t>(matrix.Width()) * static_cast<std::size_t>(matrix.Height());
  for (std::size_t k = 0; k < count; ++k) matrix.data[k] = T();
}

}  // namespace

DATA_REGISTRY::DATA_REGISTRY(CONTROLLER_IFC* controller_) : controller(controller_), pcfBuffer(nullptr) {
  // One byte more than the buffer size, for the terminating zero.
  pcfBuffer = static_cast<char*>(std::malloc(INPUTREADERBUFSIZ + 1));
  if (pcfBuffer == nullptr) throw "failed allocating INPUTREADERBUFSIZ+1 bytes";
  pcfBuffer[0] = '\0';
}

DATA_REGISTRY::~DATA_REGISTRY() { std::free(pcfBuffer); }

bool DATA_REGISTRY::IsTops() const {
  return std::strcmp(mode.data, "IW") == 0 || std::strcmp(mode.data, "EW") == 0;
}

void DATA_REGISTRY::AllocateArrays() {
  // Outside TOPS burstCount is 1, yet the burst timing lists stay empty.
  const int tops_bursts = IsTops() ? burstCount : 0;
  MakeList(dcEstimateTime, dcEstimateCount);
  MakeList(dcEstimateTime_s, dcEstimateCount);
  MakeList(dcEstimateTau0, dcEstimateCount);
  MakeList(firstRangeTimeBurst, burstCount);
  MakeList(azimuthFmRate_tau0, azimuthFmRateCount);
  MakeList(burstAzimuthTime, tops_bursts);
  MakeList(burstAzimuthAnxTimeRead, tops_bursts);
  MakeList(azimuthFmRateTime, azimuthFmRateCount);
  MakeList(azimuthFmRateTime_s, azimuthFmRateCount);
  MakeList(burstSensingTime, tops_bursts);
  MakeList(burstSensingTime_s, tops_bursts);
  ResizeList(azimuth_burst_offset, burstCount);
  MakeList(orbitTime, orbitCount);
  for (ARRAY<double>* list : {&orbitPositionX, &orbitPositionY, &orbitPositionZ, &orbitVelocityX, &orbitVelocityY,
                              &orbitVelocityZ}) {
    MakeList(*list, orbitCount);
  }
  MakeList(burstAzimuthAnxTime, tops_bursts);
  ResizeList(imageFileNames, outputBurstCount);
  ResizeList(maskFileNames, outputBurstCount);
  MakeMatrix(geometryDcPolynomial_coeffs, geometryDcPolynomialCount, dcEstimateCount);
  MakeMatrix(dataDcPolynomial_coeffs, dataDcPolynomialCount, dcEstimateCount);
  MakeMatrix(azimuthFmRate_coeffs, 3, azimuthFmRateCount);
  // One row per burst and one column per line.
  MakeMatrix(firstValidSample, linesPerBurst, burstCount);
  MakeMatrix(lastValidSample, linesPerBurst, burstCount);
}

DATA_REGISTRY* CreateDataRegistry(CONTROLLER_IFC* controller) {
  // The nothrow form lets a failed allocation be reported as a text instead of std::bad_alloc. An
  // existing registry is not deleted here, so destroy it first.
  void* storage = ::operator new(sizeof(DATA_REGISTRY), std::nothrow);
  if (storage == nullptr) {
    dataRegistry = nullptr;
    throw "Could not create internal data registry";
  }
  try {
    // Placement new does not release the storage when the constructor throws, so the handler does.
    dataRegistry = new (storage) DATA_REGISTRY(controller);
  } catch (...) {
    ::operator delete(storage);
    dataRegistry = nullptr;
    throw;
  }
  return dataRegistry;
}

void DestroyDataRegistry() {
  DATA_REGISTRY* registry = dataRegistry;
  // Cleared before the delete, so the global never points to a half-destroyed registry; a second
  // call deletes null, which does nothing.
  dataRegistry = nullptr;
  delete registry;
}
