// The soak's oracle of what the controller holds. The soak is the only writer of the simulator's
// memory and knows what it wrote: each unit of its tags has the set of contents it can hold (one,
// until a write fails without saying whether it landed; then the contents with and without it,
// until a read or a successful write settles it), and every other device must keep the contents
// of the snapshot taken at the start. Owned by the soak's thread; the simulator's memory is read
// directly, which is thread-safe.
#ifndef VELMO_TESTS_SOAK_SOAK_ORACLE_H_
#define VELMO_TESTS_SOAK_SOAK_ORACLE_H_

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "sim/device_memory.h"
#include "tests/soak/soak_tags.h"

namespace soak {

class Oracle {
 public:
  // Fills the memory of the devices the soak uses with a pattern, gives every unit a value that
  // its tags can show, and takes the snapshot.
  Oracle(velmosim::DeviceMemory& memory, std::mt19937_64& random);
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // A read presented `value` for `tag`. True when some content the tag's unit can hold gives that
  // value; the unit then keeps only those contents. On false the unit is set from the memory, so
  // that one fault is reported once.
  bool CheckRead(const Tag& tag, const HostValue& value);

  // A write of values[i] to tags[i], in that order. When the driver reported success every one
  // landed; otherwise each may or may not have.
  void Written(const std::vector<const Tag*>& tags, const std::vector<HostValue>& values,
               bool succeeded);

  // Compares the memory with the oracle (every unit holds one of its contents, every other device
  // its snapshot) and reports each difference. Returns their number.
  // REQUIRES: no request is on its way to the simulator.
  size_t Verify(std::ostream& report) const;

 private:
  struct Snapshot {
    velmosim::Device device;
    std::vector<uint32_t> values;  // Words, 32-bit values, or a timer's three fields in turn.
  };

  Snapshot Take(velmosim::Device device) const;

  velmosim::DeviceMemory& memory_;
  std::vector<std::vector<UnitValue>> candidates_;  // Per unit of Units().
  std::vector<Snapshot> snapshot_;
  std::set<std::pair<velmosim::Device, uint32_t>> owned_;  // Devices that belong to a unit.
};

// The contents of `unit` in `memory`.
UnitValue ReadUnit(const velmosim::DeviceMemory& memory, const Unit& unit);

}  // namespace soak

#endif  // VELMO_TESTS_SOAK_SOAK_ORACLE_H_
