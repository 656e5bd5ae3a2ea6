/*
 * Loads a driver library by path and fills a table of typed function pointers from its exported
 * names. Loading is all or nothing: the caller gets an object with the whole table set, or null
 * and a message.
 */
#include "host/cli/driver_library.h"

namespace velmohost {
namespace {

// The type to cast to is deduced from the slot. Nothing checks that the exported function really
// has that type, so each name must be paired with its own field.
template <typename Function>
bool Resolve(const SharedLibrary& library, const char* name, Function* slot, std::string* missing) {
  void* address = library.Symbol(name);
  if (address == nullptr) {
    *missing = name;
    return false;
  }
  *slot = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string* error) {
  std::string reason;
  std::unique_ptr<SharedLibrary> library = SharedLibrary::Load(path, &reason);
  if (!library) {
    *error = "cannot load the driver library " + path + ": " + reason;
    return nullptr;
  }
  // Uses new because the constructor is private and std::make_unique could not call it.
  std::unique_ptr<DriverLibrary> driver(new DriverLibrary(std::move(library)));
  const SharedLibrary& lib = *driver->library_;
  EntryPoints& api = driver->api_;
  std::string missing;
  // The chain stops at the first name not found, so `missing` holds exactly that one.
  bool complete = Resolve(lib, "UDrvOpenW", &api.open, &missing) &&
                  Resolve(lib, "UDrvClose", &api.close, &missing) &&
                  Resolve(lib, "UDrvReadGroupStartW", &api.readGroupStart, &missing) &&
                  Resolve(lib, "UDrvReadGroupFinishW", &api.readGroupFinish, &missing) &&
                  Resolve(lib, "UDrvWriteGroupStartW", &api.writeGroupStart, &missing) &&
                  Resolve(lib, "UDrvWriteGroupFinish", &api.writeGroupFinish, &missing) &&
                  Resolve(lib, "UDrvWriteItemStartW", &api.writeItemStart, &missing) &&
                  Resolve(lib, "UDrvWriteItemFinish", &api.writeItemFinish, &missing) &&
                  Resolve(lib, "UDrvValidHeaderW", &api.validHeader, &missing) &&
                  Resolve(lib, "UDrvValidAddressW", &api.validAddress, &missing) &&
                  Resolve(lib, "UDrvValidAddressExW", &api.validAddressEx, &missing) &&
                  Resolve(lib, "UDrvCompareAddressW", &api.compareAddress, &missing) &&
                  Resolve(lib, "UDrvGetHeaderAddressW", &api.getHeaderAddress, &missing) &&
                  Resolve(lib, "UDrvGetTypeW", &api.getType, &missing);
  // Returning null destroys `driver` together with the library object it owns, so no half-filled
  // table gets out.
  if (!complete) {
    *error = "the driver library " + path + " does not export the entry point " + missing;
    return nullptr;
  }
  return driver;
}

}  // namespace velmohost
