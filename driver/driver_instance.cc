/*
 * Holds the library's one driver object and wires its reader and writers to the shared
 * plcInterface.
 */
#include "driver/driver_instance.h"

namespace velmo {

GroupDescriptor* groupDescriptor = nullptr;

DriverInstance::DriverInstance()
    : reader(&plcInterface), itemWriter(&plcInterface), groupWriter(&plcInterface) {}

namespace {

DriverInstance driverInstance;

}  // namespace

DriverInstance& Driver() { return driverInstance; }

}  // namespace velmo
