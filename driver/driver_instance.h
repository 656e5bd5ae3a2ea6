// The one driver object: every piece of the driver's state, built by a static initialiser when
// the library is loaded and destroyed when it is unloaded, in the reverse order of its members.
// The reader and the two writers reach the controller only through plcInterface, whose packet
// they share. Not thread-safe: the host calls one entry point at a time.
#ifndef VELMO_DRIVER_DRIVER_INSTANCE_H_
#define VELMO_DRIVER_DRIVER_INSTANCE_H_

#include <cstdint>

#include "driver/host_records.h"
#include "services/plc_multi_writer.h"
#include "services/plc_reader.h"
#include "services/plc_writer.h"
#include "station/plc_interface.h"

namespace velmo {

// How the latest read start ended, so that its finish never presents data the start did not read.
enum class ReadStartOutcome {
  kSucceeded,  // Also the state before the first read start.
  kRefused,    // The support library refused the group, or the start met an internal fault.
  kFailed,     // The reader's StartRead returned false.
};

struct ReadStart {
  ReadStartOutcome outcome = ReadStartOutcome::kSucceeded;
  int32_t status = 0;  // The status word the start left.
};

// How the latest write start ended, so that its finish never reports success for a write that
// failed before any reply could set the packet status.
struct WriteStart {
  bool failed = false;
  int32_t status = 0;  // The status word the start left.
};

class DriverInstance {
 public:
  DriverInstance();
  DriverInstance(const DriverInstance&) = delete;
  DriverInstance& operator=(const DriverInstance&) = delete;

  bool headerHasColon = false;  // Whether the header of the current group contains ':'.
  PLCReader reader;
  PLCWriter itemWriter;
  PLCMultiWriter groupWriter;
  PLCInterface plcInterface;
  ReadStart lastReadStart;
  WriteStart lastWriteStart;
};

// The driver object of the exported entry points.
DriverInstance& Driver();

// The support library's group descriptor; null until an open obtains it from DrvRegister.
extern GroupDescriptor* groupDescriptor;

}  // namespace velmo

#endif  // VELMO_DRIVER_DRIVER_INSTANCE_H_
