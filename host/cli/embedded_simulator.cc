/*
 * Seeds a controller simulator's memory with fixed and animated sample values, then serves it on a
 * loopback port. The constructor builds the simulator inside State, and Start fills the memory
 * before serving begins, so the first request already finds the values. The port and the request
 * count are read back from the simulator on each call, not cached here.
 */
#include "host/cli/embedded_simulator.h"

#include <cstring>
#include <string_view>

#include "sim/simulator.h"

namespace velmohost {
namespace {

using velmosim::AnimationKind;
using velmosim::Device;
using velmosim::DeviceMemory;

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Two bytes of UTF-8 to a word, the first in the high byte, as the controller keeps texts.
void PutText(DeviceMemory& memory, Device device, uint32_t first, std::string_view utf8) {
  for (size_t i = 0; i < utf8.size(); i += 2) {
    // The unsigned char cast keeps bytes from 0x80 up from being sign-extended into the other half
    // of the word.
    uint16_t high = static_cast<unsigned char>(utf8[i]);
    // A text of odd length ends in a word whose low byte is 0: a last 'd' is stored as 0x6400.
    uint16_t low = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    memory.SetWord(device, first + static_cast<uint32_t>(i / 2),
                   static_cast<uint16_t>(high << 8 | low));
  }
}

// The values that examples/plant.tags shows; README.md lists them.
void FillDemonstration(DeviceMemory& memory) {
  // Negative samples are stored in two's complement: -250 becomes 0xFF06.
  memory.SetWord(Device::DM, 2, static_cast<uint16_t>(-250));
  memory.SetDoubleWord(Device::DM, 4, static_cast<uint32_t>(-100000));
  memory.SetDoubleWord(Device::DM, 6, 3000000);
  memory.SetDoubleWord(Device::DM, 8, BitsOf(21.5f));
  memory.SetWord(Device::DM, 10, 200);
  memory.SetWord(Device::DM, 11, 0x12FB);  // Int8 reads the low byte: -5.
  memory.SetWord(Device::DM, 12, 0x0005);  // Bits 0 and 2 on.
  PutText(memory, Device::DM, 20, "Kühlung Süd");
  PutText(memory, Device::DM, 40,
          "Charge 2417: Mischen beendet, wartet auf Freigabe durch die Qualitätssicherung – "
          "Ventil V3 geschlossen halten.");
  memory.SetWord(Device::R, 1, 0x8000);
  memory.SetWord(Device::B, 0x1A0, 0x0009);
  memory.SetTimerCounter(Device::T, 0, {false, 0, 500});
  memory.SetTimerCounter(Device::C, 1, {true, 0, 1000});
  memory.SetDoubleWord(Device::Z, 1, static_cast<uint32_t>(-42));
  memory.SetDoubleWord(Device::W, 0x1F0, BitsOf(-3.75f));
  memory.SetWord(Device::CM, 10, 4321);
  memory.SetDoubleWord(Device::AT, 0, 123);
  memory.SetDoubleWord(Device::CTH, 1, 77);

  // DM 0, DM 1 and R 0 are left out of the fixed values above, so no animation runs over one of
  // those samples.
  memory.Animate({Device::DM, 0, AnimationKind::kStepPerRead, 1000});
  memory.Animate({Device::DM, 1, AnimationKind::kWave, 10000});
  memory.Animate({Device::R, 0, AnimationKind::kStepPerInterval, 500});
  memory.Animate({Device::TC, 0, AnimationKind::kStepPerInterval, 100});
  memory.Animate({Device::CC, 1, AnimationKind::kStepPerRead, 1000});
  memory.Animate({Device::EM, 100, AnimationKind::kWave, 6000});
}

// Port 0 asks for a free port, so the real number has to be read from the simulator once it has
// started.
velmosim::SimulatorOptions OnFreePort() {
  velmosim::SimulatorOptions options;
  options.port = 0;
  return options;
}

}  // namespace

struct EmbeddedSimulator::State {
  velmosim::Simulator simulator{OnFreePort()};
};

EmbeddedSimulator::EmbeddedSimulator() : state_(std::make_unique<State>()) {}

// Defined here rather than in the header because unique_ptr can delete State only where its type
// is complete.
EmbeddedSimulator::~EmbeddedSimulator() = default;

bool EmbeddedSimulator::Start(std::string* error) {
  FillDemonstration(state_->simulator.memory());
  return state_->simulator.Start(error);
}

std::string EmbeddedSimulator::station() const {
  return "127.0.0.1:" + std::to_string(state_->simulator.port());
}

uint64_t EmbeddedSimulator::requests() const { return state_->simulator.stats().requests; }

}  // namespace velmohost
