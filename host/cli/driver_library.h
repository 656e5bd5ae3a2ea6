// The driver library as the supervisory runtime sees it: a dynamic library loaded by its path,
// with its fourteen entry points resolved by name. Owns the loaded library; the entry points are
// valid while the object lives. Not thread-safe: one entry point call at a time.
#ifndef VELMO_HOST_CLI_DRIVER_LIBRARY_H_
#define VELMO_HOST_CLI_DRIVER_LIBRARY_H_

#include <memory>
#include <string>

#include "driver/entry_points.h"
#include "host/cli/shared_library.h"

namespace velmohost {

struct EntryPoints {
  decltype(&UDrvOpenW) open;
  decltype(&UDrvClose) close;
  decltype(&UDrvReadGroupStartW) readGroupStart;
  decltype(&UDrvReadGroupFinishW) readGroupFinish;
  decltype(&UDrvWriteGroupStartW) writeGroupStart;
  decltype(&UDrvWriteGroupFinish) writeGroupFinish;
  decltype(&UDrvWriteItemStartW) writeItemStart;
  decltype(&UDrvWriteItemFinish) writeItemFinish;
  decltype(&UDrvValidHeaderW) validHeader;
  decltype(&UDrvValidAddressW) validAddress;
  decltype(&UDrvValidAddressExW) validAddressEx;
  decltype(&UDrvCompareAddressW) compareAddress;
  decltype(&UDrvGetHeaderAddressW) getHeaderAddress;
  decltype(&UDrvGetTypeW) getType;
};

class DriverLibrary {
 public:
  // Null with a message that names the path in *error when the library cannot be loaded or lacks
  // an entry point.
  static std::unique_ptr<DriverLibrary> Load(const std::string& path, std::string* error);

  const EntryPoints& api() const { return api_; }

 private:
  explicit DriverLibrary(std::unique_ptr<SharedLibrary> library) : library_(std::move(library)) {}

  std::unique_ptr<SharedLibrary> library_;
  EntryPoints api_{};
};

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_DRIVER_LIBRARY_H_
