#include "insar/sendoval/order_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/sendoval/order_info.h"

IQOV_DEFINE_ERROR(ERROR_ENVIRONMENT, ERROR_EXCEPTION, "environment variable not set or set incorrectly");

namespace {

// PoolType ids of the two pools.
const int PPOOL_KIND = 1;
const int ORDER_POOL_KIND = 5;

STRING Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    global_log << EXCEPTION << "Environment variable " << name << " not set!\n";
    throw ERROR_ENVIRONMENT();
  }
  global_log << DEBUG << "Using environment variable " << name << " value: " << value << "\n";
  return STRING(value);
}

// The command PIN and set of the customer order name, when the PIN is the
// valid one.
bool ValidCommandPin(const ORDER_INFO& order, const char* valid_pin, STRING& pin, STRING& set) {
  if (valid_pin[0] == '\0') return false;
  const CUSTOMER_ORDER_INFO customer = order.GetCustomerOrder();
  if (!TextBehindMarker(customer.customer_order_name, "-CMDPIN", pin)) return false;
  if (std::strcmp(pin.data, valid_pin) != 0) return false;
  return TextBehindMarker(customer.customer_order_name, "-CMDSET", set);
}

// A pool file that this run makes by opening it: removed again when the
// run ends before it is written (as a refusal before the open leaves no
// file), while it is still the empty file made.
class MADE_POOL {
public:
  explicit MADE_POOL(const char* path) : path_(path) {
    struct stat info;
    absent_ = lstat(path, &info) != 0 && errno == ENOENT;
  }
  ~MADE_POOL() {
    struct stat info;
    if (made_ && stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_ &&
        info.st_size == 0)
      unlink(path_.c_str());
  }
  MADE_POOL(const MADE_POOL&) = delete;
  MADE_POOL& operator=(const MADE_POOL&) = delete;

  void Opened(const PARAMETER_POOL& pool) {
    struct stat info;
    if (!absent_ || pool.file == nullptr || fstat(fileno(pool.file), &info) != 0) return;
    made_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  void Keep() { made_ = false; }

private:
  std::string path_;
  bool absent_ = false, made_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

void ReadProcessingOrder(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  char ppool_path[CONTROLLER_IFC::VALUE_SIZE];
  char order_pool_path[CONTROLLER_IFC::VALUE_SIZE];
  char valid_pin[CONTROLLER_IFC::VALUE_SIZE] = "";
  controller.GetParameter("PPool", ppool_path);
  controller.GetParameter("OrderPool", order_pool_path);
  if (!controller.GetOptionalSecretParameter("valid_CMDPIN", valid_pin)) valid_pin[0] = '\0';

  // The order is an input: a missing one is refused, not created empty.
  struct stat order_pool_info;
  if (stat(order_pool_path, &order_pool_info) != 0) {
    global_log << ALARM << "can not open parameter file " << order_pool_path << "\n";
    throw CAN_NOT_OPEN_POOL();
  }
  PARAMETER_POOL_READ_WRITE_CHANGE order_pool(order_pool_path, ORDER_POOL_KIND);
  global_log << DEBUG << "Read order info from " << order_pool_path << "\n";
  ORDER_INFO order;
  order.ReadFromParameterPool(order_pool, STRING(""));
  order.LogOrderType(INFO);
  order.LogSummary(INFO);

  STRING pin, set;
  const bool pin_valid = ValidCommandPin(order, valid_pin, pin, set);

  const STRING start_directory = Environment("IQOV_START_DIR");
  const STRING order_file = Environment("IQOV_ORDER_FILE");
  order.ResolvePaths(start_directory, order_file);
  // The PPool opened and both pools locked before the hold, where a signal
  // still ends the run: neither the wait for another commit nor the open
  // of a FIFO or device comes inside it.
  MADE_POOL made(ppool_path);
  PARAMETER_POOL_READ_WRITE_CHANGE ppool(ppool_path, PPOOL_KIND);
  made.Opened(ppool);
  PARAMETER_POOL_LOCKS locks({&ppool, &order_pool});
  // Taken back unless both pools are written, also on a fault's signal; a
  // signal from outside waits until the links and both pools are there, or
  // until the links are taken back.
  SetFatalSignalCleanup(ORDER_LINKS::UndoFromSignal);
  SIGNAL_HOLD hold;
  ORDER_LINKS links;
  order.CreateLinks(links);

  global_log << DEBUG << "Write order info to " << ppool_path << ", " << order_pool_path << "\n";
  order.WriteDirectoriesToParameterPool(order_pool, STRING(""));
  order.WriteToParameterPool(ppool, STRING("HVK"));
  if (pin_valid) {
    // Kept readable for the monitor, which checks it against its commands.
    ppool.Change_STR("HVK_CMDPIN", pin);
    ppool.Change_STR("HVK_CMDSET", set);
  }
  history.Update(ppool, info);
  ppool.Commit();
  made.Keep();
  order_pool.Commit();
  links.Keep();
}
