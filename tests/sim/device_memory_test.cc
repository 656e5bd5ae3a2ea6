/*
 * Tests the simulated device memory directly and through HandleRequest, which serves request texts
 * from the same memory. Direct calls set up values and animations, and requests then show what a
 * client would read. Animations advance either with reads that cover their device or with the
 * clock, so the number and order of requests matter.
 */
#include "sim/device_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "sim/request_handler.h"

namespace velmosim {
namespace {

// Two exceptions tell the mistakes apart: out_of_range for a number or bit past the end,
// invalid_argument for a form the device lacks, such as a word of TS.
TEST(DeviceMemoryTest, RefusesAccessOutsideADevicesFormOrSize) {
  DeviceMemory memory;
  EXPECT_THROW(memory.Word(Device::DM, 100000), std::out_of_range);
  EXPECT_THROW(memory.SetWord(Device::CR, 100, 1), std::out_of_range);
  EXPECT_THROW(memory.DoubleWord(Device::DM, 99999), std::out_of_range);  // Needs DM100000.
  EXPECT_THROW(memory.Relay(Device::R, 0, 16), std::out_of_range);
  EXPECT_THROW(memory.Word(Device::TS, 0), std::invalid_argument);
  EXPECT_THROW(memory.Relay(Device::DM, 0, 0), std::invalid_argument);
  EXPECT_THROW(memory.TimerCounter(Device::TS, 0), std::invalid_argument);
  EXPECT_THROW(memory.Animate({Device::W, 0x10000}), std::out_of_range);
}

TEST(DeviceMemoryTest, ClearZeroesEveryDeviceAndStopsAnimations) {
  DeviceMemory memory;
  memory.SetWord(Device::ZF, 999999, 5);
  memory.SetDoubleWord(Device::Z, 99, 5);
  memory.SetTimerCounter(Device::C, 9999, {true, 1, 2});
  memory.Animate({Device::DM, 0});
  memory.Clear();
  EXPECT_EQ(memory.Word(Device::ZF, 999999), 0);
  EXPECT_EQ(memory.DoubleWord(Device::Z, 99), 0u);
  EXPECT_EQ(memory.TimerCounter(Device::C, 9999), TimerCounterState{});
  // Had the animation survived Clear, this read would have stepped DM0 to 1.
  EXPECT_EQ(HandleRequest("RDS DM00000.U 0001\r", memory), "00000\r\n");
}

// DM100 starts at 65535, so the first covering read steps it to 65536, which wraps to 0 in 16
// bits. The read of DM101 and the write to DM99 do not touch it, so the next read of DM100 gives
// 1.
TEST(DeviceMemoryTest, StepPerReadCountsOnlyReadsThatCoverTheDevice) {
  DeviceMemory memory;
  memory.SetWord(Device::DM, 100, 65535);
  memory.Animate({Device::DM, 100, AnimationKind::kStepPerRead});
  memory.Animate({Device::TC, 5, AnimationKind::kStepPerRead});
  EXPECT_EQ(HandleRequest("RDS DM00099.U 0003\r", memory), "00000 00000 00000\r\n");  // Wraps.
  EXPECT_EQ(HandleRequest("RDS DM00101.U 0001\r", memory), "00000\r\n");
  EXPECT_EQ(HandleRequest("WRS DM00099.U 0001 00007\r", memory), "OK\r\n");
  EXPECT_EQ(HandleRequest("RDS DM00100.U 0001\r", memory), "00001\r\n");
  EXPECT_EQ(memory.Word(Device::DM, 100), 1);  // The memory holds what was served.
  // TC5 is the current value of T5: a read of T5 steps it too.
  EXPECT_EQ(HandleRequest("RDS T0005.D 001\r", memory), "0,0000000001,0000000000\r\n");
  EXPECT_EQ(HandleRequest("RDS TC0005.D 001\r", memory), "0000000002\r\n");
}

TEST(DeviceMemoryTest, TimedAnimationsFollowTheClock) {
  DeviceMemory memory;
  memory.SetDoubleWord(Device::CTH, 0, 40);
  memory.Animate({Device::CTH, 0, AnimationKind::kStepPerInterval, 1});
  memory.Animate({Device::VM, 200000, AnimationKind::kWave, 200});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  memory.AdvanceAnimations(Device::CTH, 0, 0);
  // Starting at 40, one step per millisecond over at least 20 ms gives 60 or more. A sleep may
  // last longer, so no exact value is expected.
  EXPECT_GE(memory.DoubleWord(Device::CTH, 0), 60u);

  // A wave of 200 ms shows several values within a few of its periods.
  std::set<uint16_t> seen;
  // Samples every 10 ms, a twentieth of the period, for about two seconds at most, and stops once
  // three different values were seen.
  for (int i = 0; i < 200 && seen.size() < 3; ++i) {
    memory.AdvanceAnimations(Device::VM, 200000, 200000);
    uint16_t value = memory.Word(Device::VM, 200000);
    EXPECT_LE(value, 1000);
    seen.insert(value);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(seen.size(), 3u);
}

}  // namespace
}  // namespace velmosim
