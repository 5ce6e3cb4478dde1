#include "insar/calbrune/worker_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Threads 1 .. size - 1 of the pool; thread k runs part k of each run that
// has one. Never destroyed: its threads wait for work until the process
// ends.
struct POOL {
  std::mutex run;  // held for the whole of a run
  std::mutex mutex;
  std::condition_variable started, finished;
  unsigned long generation = 0;
  int parts = 0;
  int remaining = 0;
  int size = 1;
  const std::function<void(int)>* task = nullptr;
};

POOL* pool = nullptr;
std::once_flag made;

void Serve(POOL* p, int k) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(p->mutex);
  for (;;) {
    p->started.wait(lock, [&] { return p->generation != seen; });
    seen = p->generation;
    if (k >= p->parts) continue;
    const std::function<void(int)>* task = p->task;
    lock.unlock();
    (*task)(k);
    lock.lock();
    if (--p->remaining == 0) p->finished.notify_all();
  }
}

struct START {
  POOL* pool;
  int k;
};

void* Start(void* pointer) {
  const START start = *static_cast<START*>(pointer);
  delete static_cast<START*>(pointer);
  Serve(start.pool, start.k);
  return nullptr;
}

// A detached thread with the process's default attributes otherwise (the
// stack size the program set); a failure as THREADS reports it.
void StartThread(POOL* p, int k) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    pthread_getattr_default_np(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    START* start = new START{p, k};
    error = pthread_create(&handle, &attributes, Start, start);
    if (error != 0) delete start;
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) threads_detail::ThreadCreationFailed(error);
}

// The child of a fork has none of the parent's threads: a new pool (the
// old one is left, its locks possibly held by threads that are gone).
void AfterFork() { pool = new POOL; }

POOL& Pool() {
  std::call_once(made, [] {
    pool = new POOL;
    pthread_atfork(nullptr, nullptr, AfterFork);
  });
  return *pool;
}

// The same run on threads of its own.
void RunOnNewThreads(int count, const std::function<void(int)>& task) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(count));
  for (int i = 1; i < count; ++i) threads.emplace_back([&task, i] { task(i); });
  task(0);
  for (std::thread& t : threads) t.join();
}

}  // namespace

namespace worker_pool {

void RunParts(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  POOL& p = Pool();
  std::unique_lock<std::mutex> run(p.run, std::try_to_lock);
  if (!run.owns_lock()) {
    RunOnNewThreads(count, task);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    for (; p.size < count; ++p.size) StartThread(&p, p.size);
    p.task = &task;
    p.parts = count;
    p.remaining = count - 1;
    ++p.generation;
  }
  p.started.notify_all();
  task(0);
  std::unique_lock<std::mutex> lock(p.mutex);
  p.finished.wait(lock, [&] { return p.remaining == 0; });
  p.task = nullptr;
}

}  // namespace worker_pool
