/*
 * Turns the host's exported calls into work on the one driver object, and passes address questions
 * to the support library. A read or write start has the support library fill the shared group
 * descriptor, runs the reader or a writer on it, and records how that ended. The matching finish
 * combines this record with the shared packet's status, so a start needs its own finish before
 * another begins. The exported functions at the end wrap the internal ones and turn exceptions
 * into results.
 */
#include "driver/entry_points.h"

#include <algorithm>
#include <cstring>

#include "driver/driver_instance.h"
#include "driver/host_records.h"
#include "driver/host_text.h"
#include "driver/network_library.h"
#include "driver/status_codes.h"
#include "driver/support_library.h"
#include "services/plc_services.h"
#include "station/plc_transport.h"

namespace velmo {
namespace {

constexpr HostLiteral kDriverName("VELMO");
constexpr HostLiteral kVersion("1.0");
constexpr int32_t kShortUnits = 80;
constexpr int32_t kLongUnits = 1024;
constexpr size_t kHeaderRecordValueOffset = 296;

HostChar UpperAscii(HostChar c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

// Reads no further than "TCP" and its terminator, so a name that fills its field without a NUL
// never leads past the record.
bool NamesTcp(const OpenRecord& record) {
  // Each && stops at the first mismatch: "tcp" passes, "TC" ends at its NUL, and "TCPX" fails on
  // the fourth unit.
  const HostChar* name = record.transportName;
  return UpperAscii(name[0]) == u'T' && UpperAscii(name[1]) == u'C' &&
         UpperAscii(name[2]) == u'P' && name[3] == 0;
}

bool ContainsColon(const HostChar* header) {
  return ViewOf(header).find(u':') != HostStringView::npos;
}

int32_t RecordValue(const void* record) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + kHeaderRecordValueOffset, sizeof value);
  return value;
}

// The packet status as the group write calls report it: status 6 only in TCP mode.
int32_t GroupWriteStatus(DriverInstance& driver) {
  // Without TCP, a missing reply counts as success here; WriteItemFinish reads the packet directly
  // and still reports it.
  int32_t s = driver.plcInterface.packet().status;
  if (s == kStatusNoReply && !driver.plcInterface.GetTransport().tcpMode()) return kStatusOk;
  return s;
}

int32_t OpenW(const void* openRecord, HostChar* version, int32_t* status) {
  *status = kStatusOk;
  // Copies four units, the terminating NUL included, so the host's buffer must hold at least that
  // many.
  std::copy(std::begin(kVersion.text), std::end(kVersion.text), version);
  const auto& record = *static_cast<const OpenRecord*>(openRecord);
  bool tcp = NamesTcp(record);
  Driver().plcInterface.GetTransport().Open(tcp, record.parameter);
  if (tcp) NetSetReceiveCallback(OnReceiveByte);
  // Stores the support library's descriptor in the global pointer that later starts and finishes
  // pass on, so an open must come before them.
  DrvRegister(kDriverName.text, reinterpret_cast<void**>(&groupDescriptor));
  return 1;
}

int32_t Close() {
  Driver().plcInterface.GetTransport().Close();
  return DrvRelease();
}

int32_t ReadGroupStart(const HostChar* station, const HostChar* header, const intptr_t* items,
                       int32_t itemCount, int32_t* status) {
  DriverInstance& driver = Driver();
  int32_t filled = DrvFillGroup(station, header, items, itemCount);
  *status = filled;
  if (filled != 0) {
    driver.lastReadStart = {ReadStartOutcome::kRefused, filled};
    return 0;
  }
  // The finish call receives no header, so the flag its decoding needs is kept here.
  driver.headerHasColon = ContainsColon(header);
  IPLCReader& reader = driver.reader;
  if (!reader.StartRead(station, groupDescriptor, status)) {
    // Unlike a refusal, this outcome lets the finish present what was read before the failure,
    // provided the packet status is good.
    driver.lastReadStart = {ReadStartOutcome::kFailed, *status};
    return 0;
  }
  *status = kStatusOk;
  driver.lastReadStart = {ReadStartOutcome::kSucceeded, kStatusOk};
  return 1;
}

int32_t ReadGroupFinish(void* values, int32_t* status) {
  DriverInstance& driver = Driver();
  const ReadStart& start = driver.lastReadStart;
  *status = kStatusOk;
  // A group refused by the support library never reached the reader, so the packet status may
  // still belong to an earlier call.
  if (start.outcome == ReadStartOutcome::kRefused) {
    *status = start.status;
    return 1;
  }
  // A bad packet status ends the call before any value is decoded, and takes precedence over the
  // status the start recorded.
  int32_t s = driver.plcInterface.packet().status;
  if (s != kStatusOk) {
    *status = s;
    return 1;
  }
  IPLCReader& reader = driver.reader;
  reader.FinishRead(groupDescriptor, static_cast<ValueRecord*>(values), status,
                    driver.headerHasColon);
  // A start that failed read only part of the group: the values it did read are presented, and
  // the status says that the rest is missing.
  if (start.outcome == ReadStartOutcome::kFailed) {
    *status = start.status != kStatusOk ? start.status : kStatusBadReply;
  }
  return 1;
}

// The status of a write finish: the packet's, and when that is good but the start failed before
// a reply could say so, the start's own status (5 when it left none).
int32_t WriteFinishStatus(const DriverInstance& driver, int32_t packetStatus) {
  const WriteStart& start = driver.lastWriteStart;
  // The packet's error wins. With a good packet, a failed start that left kStatusOk yields
  // kStatusBadReply, and one that left kStatusDriverFault yields that.
  if (packetStatus != kStatusOk || !start.failed) return packetStatus;
  return start.status != kStatusOk ? start.status : kStatusBadReply;
}

int32_t WriteGroupStart(const HostChar* station, const HostChar* header, const intptr_t* items,
                        void* values, int32_t itemCount, int32_t* status) {
  DriverInstance& driver = Driver();
  driver.lastWriteStart = {true, kStatusDriverFault};  // Until the start returns normally.
  int32_t filled = DrvFillGroup(station, header, items, itemCount);
  *status = filled;
  if (filled != 0) {
    driver.lastWriteStart = {true, filled};
    return 0;
  }
  // Overwrites the flag that a read finish uses, so a group write must not fall between a read
  // start and its finish.
  driver.headerHasColon = ContainsColon(header);
  IPLCMultiWriter& writer = driver.groupWriter;
  if (!writer.WriteGroup(station, groupDescriptor, static_cast<ValueRecord*>(values), status)) {
    driver.lastWriteStart = {true, *status};
    return 0;
  }
  // Set even when the packet status is bad, because the finish reads that status from the packet
  // again.
  driver.lastWriteStart = {false, kStatusOk};
  // A bad packet status reaches the host already here, though the result stays 1; a good one
  // leaves the status as WriteGroup set it.
  int32_t s = GroupWriteStatus(driver);
  if (s != kStatusOk) *status = s;
  return 1;
}

int32_t WriteGroupFinish(int32_t* status) {
  DriverInstance& driver = Driver();
  *status = WriteFinishStatus(driver, GroupWriteStatus(driver));
  return 1;
}

int32_t WriteItemStart(const HostChar* station, const HostChar* header, intptr_t item, void* value,
                       int32_t* status) {
  DriverInstance& driver = Driver();
  driver.lastWriteStart = {true, kStatusDriverFault};  // Until the start returns normally.
  const intptr_t items[1] = {item};
  int32_t filled = DrvFillGroup(station, header, items, 1);
  *status = filled;
  if (filled != 0) {
    driver.lastWriteStart = {true, filled};
    return 0;
  }
  IPLCWriter& writer = driver.itemWriter;
  if (!writer.WriteItem(station, groupDescriptor, static_cast<ValueRecord*>(value), status)) {
    driver.lastWriteStart = {true, *status};
    return 0;
  }
  // A bad packet status is not reported here, unlike in the group write; WriteItemFinish delivers
  // it.
  driver.lastWriteStart = {false, kStatusOk};
  *status = kStatusOk;
  return 1;
}

int32_t WriteItemFinish(int32_t* status) {
  DriverInstance& driver = Driver();
  *status = WriteFinishStatus(driver, driver.plcInterface.packet().status);
  return 1;
}

int32_t CompareAddress(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) {
  int32_t out[4] = {0, 0, 0, 0};
  // The middle two arguments change places on the way to the support library, so p3 goes before
  // p2. The four output words are dropped.
  return DrvCompareAddress(kDriverName.text, p1, p3, p2, p4, &out[0], &out[1], &out[2], &out[3]);
}

int32_t GetHeaderAddress(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5,
                         intptr_t p6) {
  void* record1 = nullptr;
  void* record2 = nullptr;
  int32_t error1 = 0;
  int32_t error2 = 0;
  int32_t r = DrvGetHeaderAddress(kDriverName.text, p1, p3, p2, p4, p5, p6, kShortUnits, kLongUnits,
                                  &record1, &record2, &error1, &error2);
  // The library's answer is returned as it is unless it is 1 with no error and both records
  // present. Then the records' values decide: 100 and 100 give 1, 100 and 101 give 0.
  if (error1 != 0 || error2 != 0 || record1 == nullptr || record2 == nullptr || r != 1) return r;
  return RecordValue(record1) == RecordValue(record2) ? 1 : 0;
}

// Looks only at the first unit and is case-sensitive: "F1" gives 2 and "S1" gives 3, while "f1",
// empty and null text give 1.
int32_t GetType(const HostChar* text) {
  if (text == nullptr) return 1;
  if (text[0] == u'F') return 2;
  if (text[0] == u'S') return 3;
  return 1;
}

// Nothing is thrown across an entry point: a fault inside a call becomes its failure result and,
// where the call has a status word, kStatusDriverFault.
template <typename Body>
int32_t Guarded(int32_t failedResult, int32_t* status, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    if (status != nullptr) *status = kStatusDriverFault;
    return failedResult;
  }
}

}  // namespace
}  // namespace velmo

using velmo::Guarded;

extern "C" {

// The fault result is 1, as for the finish calls, so a failed open shows only in the status word.
int32_t VELMO_CALL UDrvOpenW(int32_t, const void* openRecord, HostChar* version, int32_t* status) {
  return Guarded(1, status, [&] { return velmo::OpenW(openRecord, version, status); });
}

int32_t VELMO_CALL UDrvClose(void) {
  return Guarded(0, nullptr, [] { return velmo::Close(); });
}

int32_t VELMO_CALL UDrvReadGroupStartW(const HostChar* station, const HostChar* header,
                                       const intptr_t* items, int32_t itemCount, int32_t* status) {
  // Guarded is not enough here, because a fault must also overwrite lastReadStart; otherwise the
  // finish would act on an earlier start's outcome.
  try {
    return velmo::ReadGroupStart(station, header, items, itemCount, status);
  } catch (...) {
    // The fault may have struck after the support library refilled the group or while the
    // reader planned it: the finish of this start decodes nothing.
    velmo::Driver().lastReadStart = {velmo::ReadStartOutcome::kRefused, velmo::kStatusDriverFault};
    *status = velmo::kStatusDriverFault;
    return 0;
  }
}

int32_t VELMO_CALL UDrvReadGroupFinishW(void* values, int32_t, int32_t* status) {
  return Guarded(1, status, [&] { return velmo::ReadGroupFinish(values, status); });
}

int32_t VELMO_CALL UDrvWriteGroupStartW(const HostChar* station, const HostChar* header,
                                        const intptr_t* items, void* values, int32_t itemCount,
                                        int32_t* status) {
  // Guarded is enough here: WriteGroupStart marks the start as failed before it does any work, so
  // a throw leaves that record for the finish.
  return Guarded(0, status, [&] {
    return velmo::WriteGroupStart(station, header, items, values, itemCount, status);
  });
}

int32_t VELMO_CALL UDrvWriteGroupFinish(int32_t* status) {
  return Guarded(1, status, [&] { return velmo::WriteGroupFinish(status); });
}

int32_t VELMO_CALL UDrvWriteItemStartW(const HostChar* station, const HostChar* header,
                                       intptr_t item, void* value, int32_t* status) {
  return Guarded(0, status,
                 [&] { return velmo::WriteItemStart(station, header, item, value, status); });
}

int32_t VELMO_CALL UDrvWriteItemFinish(int32_t* status) {
  return Guarded(1, status, [&] { return velmo::WriteItemFinish(status); });
}

// This and the next two checks return the support library's answer as it is, and 0 after a fault.
int32_t VELMO_CALL UDrvValidHeaderW(intptr_t a) {
  return Guarded(0, nullptr, [&] { return DrvValidHeader(velmo::kDriverName.text, a); });
}

int32_t VELMO_CALL UDrvValidAddressW(intptr_t a, intptr_t b) {
  return Guarded(0, nullptr, [&] { return DrvValidAddress(velmo::kDriverName.text, a, b); });
}

int32_t VELMO_CALL UDrvValidAddressExW(intptr_t a) {
  return Guarded(0, nullptr, [&] { return DrvValidAddressEx(velmo::kDriverName.text, a); });
}

int32_t VELMO_CALL UDrvCompareAddressW(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) {
  return Guarded(0, nullptr, [&] { return velmo::CompareAddress(p1, p2, p3, p4); });
}

int32_t VELMO_CALL UDrvGetHeaderAddressW(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                                         intptr_t p5, intptr_t p6) {
  return Guarded(0, nullptr, [&] { return velmo::GetHeaderAddress(p1, p2, p3, p4, p5, p6); });
}

// Needs no guard, since GetType calls nothing that can throw.
int32_t VELMO_CALL UDrvGetTypeW(int32_t, const HostChar* text) { return velmo::GetType(text); }

}  // extern "C"
