// Bad host input at the entry points, with the doubles: value records of every kind for every data
// type (codes outside the table too), string lengths from 0 to far beyond what a text holds, empty
// groups and item counts the support library refuses, a device name that fills its whole field
// and a transport name that fills its field. Each gets a defined result, a failure says so in the
// finish status, every status is one of the status table, and the driver never writes outside
// the host's value records: they lie between guard records, and their bytes that belong to the
// host keep a pattern.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_instance.h"
#include "driver/entry_points.h"
#include "driver/status_codes.h"
#include "services/plc_multi_writer.h"
#include "services/plc_reader.h"
#include "services/plc_writer.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::Item;

constexpr uint8_t kPattern = 0xA5;
constexpr HostChar kStation[] = u"10.0.0.5";

// Value records as the host hands them over: `count` records between two guard records, every
// byte of the three set to the pattern until the test fills a record.
class HostRecords {
 public:
  explicit HostRecords(size_t count) : records_(count + 2) {
    std::memset(records_.data(), kPattern, records_.size() * sizeof(ValueRecord));
  }

  ValueRecord* get() { return &records_[1]; }
  ValueRecord& operator[](size_t i) { return records_[i + 1]; }

  // Sets record i to `value`, keeping the pattern in the bytes that are the host's alone.
  void Set(size_t i, const ValueRecord& value) {
    ValueRecord& record = (*this)[i];
    std::memcpy(&record, &value, sizeof value);
    std::memset(record.reserved0, kPattern, sizeof record.reserved0);
    std::memset(record.reserved1, kPattern, sizeof record.reserved1);
  }

  std::vector<uint8_t> Bytes() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(records_.data());
    return std::vector<uint8_t>(bytes, bytes + records_.size() * sizeof(ValueRecord));
  }

  // True when the guards hold the pattern, and so do the host's bytes of every record.
  bool KeptTheirBounds() const {
    auto patterned = [](const uint8_t* bytes, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != kPattern) return false;
      }
      return true;
    };
    const ValueRecord& front = records_.front();
    const ValueRecord& back = records_.back();
    if (!patterned(reinterpret_cast<const uint8_t*>(&front), sizeof front) ||
        !patterned(reinterpret_cast<const uint8_t*>(&back), sizeof back)) {
      return false;
    }
    for (size_t i = 1; i + 1 < records_.size(); ++i) {
      if (!patterned(records_[i].reserved0, sizeof records_[i].reserved0) ||
          !patterned(records_[i].reserved1, sizeof records_[i].reserved1)) {
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<ValueRecord> records_;
};

struct Call {
  int32_t started = 0;
  int32_t startStatus = 0;
  int32_t finishStatus = 0;
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "{started " << call.started << ", start status " << call.startStatus
             << ", finish status " << call.finishStatus << "}";
}

class HostInputTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    testing::ServiceTest::SetUp();
    Driver().plcInterface.packet().status = kStatusOk;
    OpenDriverTcp();
  }

  void TearDown() override {
    UDrvClose();
    for (int32_t code : statuses_) {
      EXPECT_STRNE(StatusText(code), "unknown status") << code << " is not in the status table";
    }
  }

  void Next(const char16_t* device, std::vector<ItemRecord> items) {
    fake::Support().nextDevice = device;
    fake::Support().nextItems = std::move(items);
    fake::Network().requests.clear();
    fake::Network().traceLines.clear();
  }

  Call Noted(const Call& call) {
    statuses_.insert(call.startStatus);
    statuses_.insert(call.finishStatus);
    return call;
  }

  // An item list of `count` entries; none for a count no group has, which the support library
  // refuses before it reads any entry.
  static std::vector<intptr_t> Entries(int32_t count) {
    return std::vector<intptr_t>(count > 0 && count <= 16 ? static_cast<size_t>(count) : 0, 1);
  }

  Call Read(ValueRecord* values, int32_t count) {
    std::vector<intptr_t> entries = Entries(count);
    Call call;
    call.started =
        UDrvReadGroupStartW(kStation, u"header", entries.data(), count, &call.startStatus);
    UDrvReadGroupFinishW(values, 0, &call.finishStatus);
    return Noted(call);
  }

  Call WriteItem(ValueRecord* value) {
    Call call;
    call.started = UDrvWriteItemStartW(kStation, u"header", 1, value, &call.startStatus);
    UDrvWriteItemFinish(&call.finishStatus);
    return Noted(call);
  }

  Call WriteGroup(ValueRecord* values, int32_t count) {
    std::vector<intptr_t> entries = Entries(count);
    Call call;
    call.started =
        UDrvWriteGroupStartW(kStation, u"header", entries.data(), values, count, &call.startStatus);
    UDrvWriteGroupFinish(&call.finishStatus);
    return Noted(call);
  }

  size_t RequestCount() const { return fake::Network().requests.size(); }

  bool TracedUnsupported() const {
    for (const std::string& line : TraceLines()) {
      if (line == "[VELMO Error]: Unsupported Datatype") return true;
    }
    return false;
  }

 private:
  std::set<int32_t> statuses_;
};

struct TypeCase {
  const char* name;
  const char16_t* device;
  ItemRecord item;
};

const int32_t kUnsupportedCodes[] = {6, 10, 12, 16, 18, 25, 28, -1, INT32_MIN, INT32_MAX};

// An item of every data type on a device it applies to, and every code outside the table.
std::vector<TypeCase> EveryType() {
  std::vector<TypeCase> types = {
      {"Bit of a word", u"DM", Item(DataTypeBit, 0, 0, 3)},
      {"Bit of a relay channel", u"R", Item(DataTypeBit, 0, 0, 5)},
      {"Contact", u"T", Item(DataTypeBit, 0, 0)},
      {"Int8", u"DM", Item(DataTypeInt8, 0, 0)},
      {"UInt8", u"DM", Item(DataTypeUInt8, 0, 0)},
      {"Int16", u"DM", Item(DataTypeInt16, 0, 0)},
      {"UInt16", u"DM", Item(DataTypeUInt16, 0, 0)},
      {"Int32", u"DM", Item(DataTypeInt32, 0, 1)},
      {"UInt32", u"DM", Item(DataTypeUInt32, 0, 1)},
      {"Float32", u"DM", Item(DataTypeFloat32, 0, 1)},
      {"UInt32 of a 32-bit device", u"TS", Item(DataTypeUInt32, 0, 0)},
      {"String", u"DM", Item(DataTypeString, 0, 0, 6, 6)},
      {"Code 4", u"DM", Item(4, 0, 0)},
      {"Code 8", u"DM", Item(8, 0, 0)},
      {"Code 26", u"DM", Item(26, 0, 0)},
      {"Code 27", u"DM", Item(27, 0, 0)},
  };
  for (int32_t code : kUnsupportedCodes)
    types.push_back({"unsupported code", u"DM", Item(code, 0, 0)});
  return types;
}

bool IsUnsupported(int32_t code) {
  return std::find(std::begin(kUnsupportedCodes), std::end(kUnsupportedCodes), code) !=
         std::end(kUnsupportedCodes);
}

struct KindCase {
  const char* name;
  ValueRecord value;
  bool number;  // A value a number or bit can be written from.
  bool text;    // A value a string can be written from.
};

std::vector<KindCase> EveryKind() {
  static const HostChar kRefText[] = u"12";
  ValueRecord fullText{};
  fullText.kind = ValueKindText;
  std::fill(std::begin(fullText.value.text), std::end(fullText.value.text), u'A');  // No NUL.
  ValueRecord unknown{};
  unknown.kind = 5;
  ValueRecord zero{};
  ValueRecord lowest{};
  lowest.kind = INT32_MIN;
  return {
      {"None", testing::NoValue(), false, false},
      {"Integer 1", testing::IntegerValue(1), true, false},
      {"Integer lowest", testing::IntegerValue(INT32_MIN), true, false},
      {"Real 1.5", testing::RealValue(1.5), true, false},
      {"Real NaN", testing::RealValue(std::numeric_limits<double>::quiet_NaN()), false, false},
      {"Real infinite", testing::RealValue(std::numeric_limits<double>::infinity()), true, false},
      {"Real -1e300", testing::RealValue(-1e300), true, false},
      {"Text", testing::TextValue(u"7"), false, true},
      {"Text of 82 units without NUL", fullText, false, true},
      {"TextRef null", testing::TextRefValue(nullptr), false, true},
      {"TextRef", testing::TextRefValue(kRefText), false, true},
      {"kind 0", zero, false, false},
      {"kind 5", unknown, false, false},
      {"kind lowest", lowest, false, false},
  };
}

// Every kind of value record, written as every data type through both write entry points: the
// value goes out when its kind suits the type, the write is refused with -47 when not, and a code
// outside the table is refused with its trace line. No write touches a value record.
TEST_F(HostInputTest, EveryKindOfValueWrittenAsEveryType) {
  for (const TypeCase& type : EveryType()) {
    for (const KindCase& kind : EveryKind()) {
      for (bool group : {false, true}) {
        SCOPED_TRACE(std::string(type.name) + " (" + std::to_string(type.item.dataType) +
                     ") from " + kind.name + (group ? ", group write" : ", item write"));
        Next(type.device, {type.item});
        HostRecords records(1);
        records.Set(0, kind.value);
        std::vector<uint8_t> before = records.Bytes();
        Call call = group ? WriteGroup(records.get(), 1) : WriteItem(records.get());
        EXPECT_EQ(records.Bytes(), before);
        bool suits = type.item.dataType == DataTypeString ? kind.text : kind.number;
        if (IsUnsupported(type.item.dataType)) {
          EXPECT_EQ(call.started, 0) << call;
          EXPECT_NE(call.finishStatus, 0) << call;
          EXPECT_TRUE(TracedUnsupported());
          EXPECT_EQ(RequestCount(), 0u);
        } else if (suits) {
          EXPECT_EQ(call.started, 1) << call;
          EXPECT_EQ(call.finishStatus, 0) << call;
          EXPECT_GE(RequestCount(), 1u);
        } else {
          EXPECT_EQ(call.started, 0) << call;
          EXPECT_EQ(call.startStatus, kStatusUnconvertibleValue) << call;
          EXPECT_EQ(call.finishStatus, kStatusUnconvertibleValue) << call;
          EXPECT_EQ(RequestCount(), 0u);
        }
      }
    }
  }
  EXPECT_TRUE(memory.errors.empty()) << memory.errors.front();
}

// Every data type read as the first item of a group and after another item: the finish writes
// value kinds only, and only into the records of the group's items. A group whose first item has
// a code outside the table is refused before any request.
TEST_F(HostInputTest, EveryTypeReadStaysWithinTheRecords) {
  for (int n = 0; n < 8; ++n) memory.at("DM", n) = 0x4142;
  for (const TypeCase& type : EveryType()) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(type.name) + " (" + std::to_string(type.item.dataType) + ")" +
                   (first ? " first" : " second"));
      std::vector<ItemRecord> items = {type.item};
      if (!first) items.insert(items.begin(), Item(DataTypeUInt16, 4, 4));
      Next(type.device, items);
      HostRecords records(items.size());
      Call call = Read(records.get(), static_cast<int32_t>(items.size()));
      EXPECT_TRUE(records.KeptTheirBounds());
      if (first && IsUnsupported(type.item.dataType)) {
        // Nothing was read: the finish presents None.
        EXPECT_EQ(call.started, 0) << call;
        EXPECT_NE(call.finishStatus, 0) << call;
        EXPECT_EQ(records[0].kind, ValueKindNone);
        EXPECT_EQ(RequestCount(), 0u);
        continue;
      }
      EXPECT_EQ(call.started, 1) << call;
      EXPECT_EQ(call.finishStatus, 0) << call;
      int32_t kind = records[items.size() - 1].kind;
      EXPECT_TRUE(kind == ValueKindNone || kind == ValueKindInteger || kind == ValueKindReal ||
                  kind == ValueKindText || kind == ValueKindTextRef)
          << kind;
    }
  }
  EXPECT_TRUE(memory.errors.empty()) << memory.errors.front();
}

struct LengthCase {
  int32_t length;
  int32_t readStatus;   // Of a read's start; 0 when it succeeds.
  size_t textUnits;     // Of the text a good read gives.
  bool longText;        // The text goes to DrvSetLongText.
  int32_t writeStatus;  // Of a write's start; 0 when it succeeds.
};

// String lengths from none to far beyond any text: a read gives the text of that many bytes
// (within a record up to 81, as a long text up to 1024, cut there), a write sends that many bytes
// (up to 4096) in requests that fit the packet; lengths without bytes are refused with -45, longer
// writes with -48.
TEST_F(HostInputTest, StringLengthsFromNoneToBeyondAnyText) {
  for (int n = 0; n < 2100; ++n) memory.at("DM", n) = 0x4142;  // "ABAB...".
  const std::u16string longText(5000, u'X');
  const LengthCase cases[] = {
      {0, kStatusStringLengthZero, 0, false, kStatusStringLengthZero},
      {-1, kStatusStringLengthZero, 0, false, kStatusStringLengthZero},
      {INT32_MIN, kStatusStringLengthZero, 0, false, kStatusStringLengthZero},
      {1, 0, 1, false, 0},
      {7, 0, 7, false, 0},
      {81, 0, 81, false, 0},
      {82, 0, 82, true, 0},
      {1024, 0, 1024, true, 0},
      {1025, 0, 1024, true, 0},
      {4096, 0, 1024, true, 0},
      {4097, 0, 1024, true, kStatusItemOutOfRange},
      {INT32_MAX, 0, 1024, true, kStatusItemOutOfRange},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    Next(u"DM", {Item(DataTypeString, 0, 0, c.length, c.length)});
    fake::Support().longTexts.clear();
    HostRecords read(1);
    Call call = Read(read.get(), 1);
    EXPECT_TRUE(read.KeptTheirBounds());
    if (c.readStatus != 0) {
      EXPECT_EQ(call.started, 0) << call;
      EXPECT_EQ(call.startStatus, c.readStatus) << call;
      EXPECT_EQ(call.finishStatus, c.readStatus) << call;
      EXPECT_EQ(read[0].kind, ValueKindNone);  // Nothing was read.
    } else if (c.longText) {
      EXPECT_EQ(call.finishStatus, 0) << call;
      ASSERT_EQ(fake::Support().longTexts.size(), 1u);
      EXPECT_EQ(fake::Support().longTexts[0].size(), c.textUnits);
    } else {
      EXPECT_EQ(call.finishStatus, 0) << call;
      ASSERT_EQ(read[0].kind, ValueKindText);
      EXPECT_EQ(std::u16string(read[0].value.text).size(), c.textUnits);
    }

    Next(u"DM", {Item(DataTypeString, 0, 0, c.length, c.length)});
    HostRecords write(1);
    write.Set(0, testing::TextRefValue(longText.c_str()));
    call = WriteItem(write.get());
    if (c.writeStatus != 0) {
      EXPECT_EQ(call.started, 0) << call;
      EXPECT_EQ(call.startStatus, c.writeStatus) << call;
      EXPECT_EQ(call.finishStatus, c.writeStatus) << call;
      EXPECT_EQ(RequestCount(), 0u);
      continue;
    }
    EXPECT_EQ(call.finishStatus, 0) << call;
    // "XX" in every word, the last one "X" and a zero byte when the length is odd.
    uint32_t last = static_cast<uint32_t>(c.length - 1) / 2;
    EXPECT_EQ(memory.at("DM", 0), c.length == 1 ? 0x5800u : 0x5858u);
    EXPECT_EQ(memory.at("DM", last), c.length % 2 == 1 ? 0x5800u : 0x5858u);
    EXPECT_EQ(memory.at("DM", last + 1), 0x4142u);
    for (const fake::SentRequest& request : fake::Network().requests) {
      EXPECT_LE(request.bytes.size(), kPacketBufferSize);
    }
    for (int n = 0; n < 2100; ++n) memory.at("DM", n) = 0x4142;
  }
  EXPECT_TRUE(memory.errors.empty()) << memory.errors.front();
}

// An empty group makes no request and touches no record; the counts the support library refuses
// reach it unchanged, and its code comes back from the start and the finish.
TEST_F(HostInputTest, ItemCountsReachTheSupportLibraryUnchanged) {
  Next(u"DM", {});
  HostRecords records(2);
  std::vector<uint8_t> before = records.Bytes();
  Call read = Read(records.get(), 0);
  Call write = WriteGroup(records.get(), 0);
  EXPECT_EQ(read.started, 1) << read;
  EXPECT_EQ(read.finishStatus, 0) << read;
  EXPECT_EQ(write.started, 1) << write;
  EXPECT_EQ(write.finishStatus, 0) << write;
  EXPECT_EQ(records.Bytes(), before);
  EXPECT_EQ(RequestCount(), 0u);

  const int32_t refused = 114;  // The support library's code for a count it does not take.
  fake::Support().fillResult = refused;
  for (int32_t count : {-1, INT32_MIN, 4097, INT32_MAX}) {
    SCOPED_TRACE(count);
    fake::Support().fillItemCounts.clear();
    Call readRefused = Read(records.get(), count);
    Call writeRefused = WriteGroup(records.get(), count);
    EXPECT_EQ(fake::Support().fillItemCounts, (std::vector<int32_t>{count, count}));
    for (const Call& call : {readRefused, writeRefused}) {
      EXPECT_EQ(call.started, 0) << call;
      EXPECT_EQ(call.startStatus, refused) << call;
      EXPECT_EQ(call.finishStatus, refused) << call;
    }
    EXPECT_EQ(records.Bytes(), before);
  }
  EXPECT_EQ(RequestCount(), 0u);
}

// A device name that fills every unit of its field, with no NUL: read up to the field's end and
// refused as a device the driver does not know, by every service, before any request.
TEST_F(HostInputTest, DeviceNameThatFillsItsFieldIsRefused) {
  OpenTcp();
  testing::Group group(u"", 0, {Item(DataTypeUInt16, 0, 0)});
  GroupDescriptor* descriptor = group.get();
  std::fill(std::begin(descriptor->deviceName), std::end(descriptor->deviceName), u'D');
  HostRecords records(1);
  records.Set(0, testing::IntegerValue(1));
  PLCReader reader(&plc);
  PLCWriter itemWriter(&plc);
  PLCMultiWriter groupWriter(&plc);
  int32_t statuses[3] = {0, 0, 0};
  EXPECT_FALSE(reader.StartRead(kStation, descriptor, &statuses[0]));
  EXPECT_FALSE(itemWriter.WriteItem(kStation, descriptor, records.get(), &statuses[1]));
  EXPECT_FALSE(groupWriter.WriteGroup(kStation, descriptor, records.get(), &statuses[2]));
  for (int32_t s : statuses) EXPECT_EQ(s, kStatusUnknownDevice);
  EXPECT_EQ(TraceLines().size(), 3u);
  EXPECT_TRUE(Requests().empty());
}

// A transport name that fills its field is read no further than "TCP" and its NUL.
TEST_F(HostInputTest, TransportNameThatFillsItsField) {
  for (bool nulAfterTcp : {false, true}) {
    OpenRecord record{};
    std::fill(std::begin(record.transportName), std::end(record.transportName), u'P');
    std::copy_n(u"tcp", 3, record.transportName);
    if (nulAfterTcp) record.transportName[3] = 0;
    HostChar version[4];
    int32_t openStatus = -1;
    EXPECT_EQ(UDrvOpenW(0, &record, version, &openStatus), 1);
    EXPECT_EQ(openStatus, 0);
    EXPECT_EQ(Driver().plcInterface.GetTransport().tcpMode(), nulAfterTcp);
    UDrvClose();
  }
}

}  // namespace
}  // namespace velmo
