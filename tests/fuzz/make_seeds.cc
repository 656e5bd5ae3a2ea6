// Writes the committed seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) from real
// request/reply pairs: the driver's request builders and block reader make the requests, the
// simulator's request handler answers them from a filled device memory, and each case runs once
// through the reply target's checks before it is written. Station, support and simulator seeds
// are the texts and requests of the same kinds.
//
// Usage: velmo_fuzz_seeds <corpus directory>   (replaces the files of its four folders)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/host_records.h"
#include "sim/device_memory.h"
#include "sim/devices.h"
#include "sim/request_handler.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reply_case.h"
#include "tests/fuzz/reply_target.h"

namespace {

namespace fs = std::filesystem;
using velmofuzz::ItemCase;
using velmofuzz::ReplyCase;
using velmofuzz::RequestKind;
using velmosim::Device;

// Catalogue rows by name, as the cases name them.
enum Row : uint8_t {
  // The order is that of kRows in reply_oracle.cc, because a row's position is what a case stores
  // as its device row. A row added here needs its entry there and in kRowNames, at the same
  // position. CTC and CTC_VALUE are two rows of one wire device: the contact and the number.
  R,
  B,
  MR,
  LR,
  CR,
  VB,
  T,
  C,
  CTC,
  TS,
  CS,
  TC,
  CC,
  DM,
  EM,
  FM,
  ZF,
  TM,
  CM,
  W,
  VM,
  Z,
  TRM,
  CTH,
  CTC_VALUE
};
// NameOf indexes this list by row, so it keeps the order of Row.
constexpr const char* kRowNames[] = {"R",  "B",  "MR", "LR", "CR",  "VB",  "T",        "C",  "CTC",
                                     "TS", "CS", "TC", "CC", "DM",  "EM",  "FM",       "ZF", "TM",
                                     "CM", "W",  "VM", "Z",  "TRM", "CTH", "CTC_value"};

// A case holds a position in kCaseTypes, not the code itself: code 17 becomes 8. A code that the
// list lacks ends the program, since no byte in a seed could stand for it.
uint8_t TypeIndex(int32_t code) {
  for (int i = 0; i < velmofuzz::kCaseTypeCount; ++i) {
    if (velmofuzz::kCaseTypes[i] == code) return static_cast<uint8_t>(i);
  }
  std::fprintf(stderr, "no case type %d\n", code);
  std::exit(1);
}

// Leaves extra at 0 and textLengthFromExtra false; a case that needs extra units sets them
// afterwards, as the text write in ReplyCases does.
ItemCase Item(int32_t type, uint32_t place, int16_t subAddress = 0) {
  ItemCase item;
  item.type = TypeIndex(type);
  item.place = place;
  item.subAddress = subAddress;
  return item;
}

// Packs two bytes into each word, the first one high, the order in which TextBytes in
// reply_oracle.cc takes them out again: "VE" is stored as 0x5645. An odd last byte gets a zero low
// byte, which also ends the text.
void Store(const std::string& text, uint32_t first, velmosim::DeviceMemory& memory) {
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t high = static_cast<uint8_t>(text[i]);
    uint8_t low = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    memory.SetWord(Device::DM, first + static_cast<uint32_t>(i / 2),
                   static_cast<uint16_t>(high << 8 | low));
  }
}

// Values that differ from device to device, texts in DM200 on (ASCII) and DM300 on (UTF-8).
void FillMemory(velmosim::DeviceMemory& memory) {
  // Runs before any request is answered, so that the replies carry varied values instead of one
  // repeated number.
  for (int d = 0; d < velmosim::kDeviceCount; ++d) {
    Device device = static_cast<Device>(d);
    const velmosim::DeviceInfo& info = velmosim::InfoOf(device);
    // Only the first 2100 numbers of a device are filled, which covers the low-numbered reads, up
    // to DM2000 in the group cases; the last ten numbers are handled separately below.
    uint32_t last = std::min<uint32_t>(info.size, 2100);
    for (uint32_t n = 0; n < last; ++n) {
      // The unsigned product wraps around, which gives neighbouring numbers unlike values. A word
      // keeps bits 8 to 23: number 1 yields 0x9E3779B1 before the device index is mixed in, and
      // its word is 0x3779.
      uint32_t value = (n * 2654435761u) ^ (static_cast<uint32_t>(d) << 24);
      switch (info.form) {
        case velmosim::DeviceForm::kRelay:
        case velmosim::DeviceForm::kWord:
          memory.SetWord(device, n, static_cast<uint16_t>(value >> 8));
          break;
        case velmosim::DeviceForm::kDoubleWord:
          if (device != Device::TS && device != Device::TC && device != Device::CS &&
              device != Device::CC) {
            // Every third double word is 0, so a device read as a contact, where any other number
            // means on, shows both states: 0 and 3 are off, 1 and 2 are on.
            memory.SetDoubleWord(device, n, n % 3 == 0 ? 0 : value);
          }
          break;
        case velmosim::DeviceForm::kTimerCounter:
          // The first field is false for 1, 4, 7 and so on, so a run of three neighbours has both
          // states. The remainders keep the two numbers below 100000 and 7919.
          memory.SetTimerCounter(device, n, {n % 3 != 1, value % 100000, value % 7919});
          break;
      }
    }
    // The last ten words get a recognisable value for the reads at the end of a range, such as
    // ZF999990 to ZF999999. Taking the minimum keeps the subtraction from wrapping for a device
    // with fewer than ten numbers.
    for (uint32_t n = info.size - std::min<uint32_t>(info.size, 10); n < info.size; ++n) {
      if (info.form == velmosim::DeviceForm::kWord) memory.SetWord(device, n, 0xBEEF);
    }
  }
  // These 40 bytes fill DM200 to DM219 exactly, the 20 words that a read case below asks for.
  Store("VELMO pump 7 on line 3, flow meter 12 ok", 200, memory);
  // The last literal is split because a hexadecimal escape takes every hexadecimal digit after it:
  // written together, the "e" would become part of \x9F. The 25 bytes have characters of one to
  // four bytes and end in a half-filled word.
  Store(
      "Caf\xC3\xA9 \xCE\xA9 \xE2\x9C\x93 \xF0\x9F\x94\xA7 Stra\xC3\x9F"
      "e",
      300, memory);
  // Grows by 19 bytes a turn to 1102, which is past the 1024 bytes of text that the oracle
  // considers, and takes DM400 to DM950.
  std::string long_text;
  while (long_text.size() < 1100) long_text += "Tank 4 level high; ";
  Store(long_text, 400, memory);
}

// Adds the simulator's reply to each request the case makes, until the driver asks for no more.
ReplyCase Complete(ReplyCase replyCase, velmosim::DeviceMemory& memory) {
  // Each turn replays the case from its start with the replies known so far and answers the first
  // request left without one. A case with two requests thus takes three runs: the first two each
  // uncover a request, and the third sends no more than there are replies. That last run has taken
  // the finished case through the target's checks.
  while (true) {
    std::vector<std::string> sent = velmofuzz::RunReplyCase(replyCase);
    if (sent.size() <= replyCase.replies.size()) return replyCase;
    replyCase.replies.push_back(velmosim::HandleRequest(sent[replyCase.replies.size()], memory));
  }
}

// Owns one target's folder for a run. Constructing it empties the folder, so each target gets one
// writer, made before its first seed is written; a second writer would delete the seeds of the
// first.
class CorpusWriter {
 public:
  CorpusWriter(const fs::path& root, const char* target) : folder_(root / target) {
    fs::create_directories(folder_);
    // Clears seeds whose names are no longer produced. A subfolder with something in it makes
    // remove throw.
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
  }

  // The temporary stream closes, and so flushes, at the end of the statement. Binary mode keeps
  // the '\r' and '\n' of requests and replies unchanged. A repeated name would overwrite the
  // earlier file and still be counted, so callers put an index into each name.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    ++written_;
  }

  int written() const { return written_; }

 private:
  fs::path folder_;
  int written_ = 0;
};

// Leaves replies empty for Complete to fill, and strayDatagram false.
ReplyCase Case(RequestKind kind, Row row, uint32_t number, uint16_t count, bool tcp,
               std::vector<ItemCase> items = {}, uint8_t option = 0) {
  ReplyCase c;
  c.kind = kind;
  c.row = row;
  c.number = number;
  c.count = count;
  c.tcp = tcp;
  c.option = option;
  c.items = std::move(items);
  return c;
}

// A case's position in the returned list becomes the number in its file name, so a case inserted
// in the middle renames the seeds after it. The order also matters because all cases run on one
// memory, one after another.
std::vector<ReplyCase> ReplyCases() {
  std::vector<ReplyCase> cases;
  const std::vector<ItemCase> mix = {Item(DataTypeUInt16, 0), Item(DataTypeInt32, 1),
                                     Item(DataTypeBit, 0, 5), Item(DataTypeFloat32, 2),
                                     Item(DataTypeInt8, 3),   Item(DataTypeString, 0, 6),
                                     Item(DataTypeInt16, 4),  Item(DataTypeUInt32, 5)};
  // A read of every row: one point, then several with items of every kind.
  for (int row = R; row <= CTC_VALUE; ++row) {
    // The start stays within each row's highest number in kRows: 9 for CTC, TRM, CTH and
    // CTC_VALUE, 99 for CR and Z, and at least 0xFFF for the others.
    uint32_t number = row == CTC || row == TRM || row == CTH || row == CTC_VALUE ? 1
                      : row == CR || row == Z                                    ? 10
                                                                                 : 100;
    // 2, 4 and 8 are the most points these rows give in one read, so they are tried at their
    // limit; 6 is within the limit of every other row.
    uint16_t several = row == CTH ? 2 : row == CTC || row == CTC_VALUE ? 4 : row == TRM ? 8 : 6;
    // The two reads of a row use opposite transports, so each row is read over both: R has its
    // single point over TCP and its six points over UDP.
    cases.push_back(
        Case(RequestKind::kRead, Row(row), number, 1, row % 2 == 0, {Item(DataTypeUInt16, 0)}));
    cases.push_back(Case(RequestKind::kRead, Row(row), number, several, row % 2 == 1, mix));
  }
  cases.push_back(Case(RequestKind::kRead, DM, 99999, 2, true));  // E0: past the last device.
  cases.push_back(Case(RequestKind::kRead, DM, 0, 1001, false));  // E1: beyond the read limit.
  // Exactly the limit of 1000 points, with the item on the last of them.
  cases.push_back(Case(RequestKind::kRead, DM, 0, 1000, true, {Item(DataTypeUInt16, 999)}));
  cases.push_back(Case(RequestKind::kRead, R, 1234, 3, false, mix));  // Four-digit channel.
  cases.push_back(Case(RequestKind::kRead, TM, 1000, 3, true, mix));
  cases.push_back(Case(RequestKind::kRead, VM, 123456, 5, false, mix));
  cases.push_back(Case(RequestKind::kRead, DM, 200, 20, true, {Item(DataTypeString, 0, 40)}));

  // Writes, set and reset.
  std::vector<ItemCase> values = {Item(DataTypeUInt16, 1234), Item(DataTypeUInt16, 65535),
                                  Item(DataTypeUInt16, 7)};
  // The DM writes start at DM1600, clear of the texts in DM200 to DM950 that later group reads
  // expect.
  cases.push_back(Case(RequestKind::kWrite, DM, 1600, 3, true, values, TypeIndex(DataTypeUInt16)));
  cases.push_back(Case(RequestKind::kWrite, DM, 1700, 4, false, values, TypeIndex(DataTypeInt32)));
  cases.push_back(Case(RequestKind::kWrite, DM, 1800, 2, true, values, TypeIndex(DataTypeFloat32)));
  cases.push_back(Case(RequestKind::kWrite, TS, 3, 2, false, values, TypeIndex(DataTypeInt32)));
  cases.push_back(Case(RequestKind::kWrite, W, 0x1F0, 2, true, values, TypeIndex(DataTypeInt16)));
  ItemCase text = Item(DataTypeString, 0, 8);
  text.extra = 8;
  cases.push_back(Case(RequestKind::kWrite, DM, 1900, 4, false, {text}, TypeIndex(DataTypeString)));
  cases.push_back(Case(RequestKind::kWrite, TRM, 1, 1, true, values, TypeIndex(DataTypeUInt32)));
  cases.push_back(Case(RequestKind::kWrite, CTH, 0, 3, false, values, TypeIndex(DataTypeUInt32)));
  cases.push_back(Case(RequestKind::kSetReset, T, 12, 1, true, {Item(DataTypeBit, 1)}));
  cases.push_back(Case(RequestKind::kSetReset, C, 100, 1, false, {Item(DataTypeBit, 0)}));
  // The option holds the bit number, with 0x80 added for "on": this sets bit 5 of R12, the next
  // resets bit 15 of B1A, and the last sets bit 0 of CR7.
  cases.push_back(Case(RequestKind::kRelaySetReset, R, 12, 0, true, {}, 0x80 | 5));
  cases.push_back(Case(RequestKind::kRelaySetReset, B, 0x1A, 0, false, {}, 15));
  cases.push_back(Case(RequestKind::kRelaySetReset, CR, 7, 0, true, {}, 0x80));

  // Group reads through the block reader.
  const std::vector<ItemCase> group = {
      Item(DataTypeUInt16, 0),       Item(DataTypeInt16, 1),         Item(DataTypeInt32, 2),
      Item(DataTypeFloat32, 4),      Item(DataTypeBit, 6, 3),        Item(DataTypeUInt8, 7),
      Item(DataTypeInt8, 8),         Item(DataTypeUInt32, 80),       Item(DataTypeBit, 81, 15),
      Item(DataTypeString, 100, 10), Item(DataTypeString, 200, 100), Item(26, 9)};
  for (bool tcp : {true, false}) {
    cases.push_back(Case(RequestKind::kGroupRead, DM, 100, 0, tcp, group));
    // The items reach from DM0 to DM2000, more than the 1000 words of one read, and the last one
    // is out of order.
    cases.push_back(
        Case(RequestKind::kGroupRead, DM, 0, 0, tcp,
             {Item(DataTypeUInt16, 0), Item(DataTypeUInt16, 999), Item(DataTypeInt32, 1500),
              Item(DataTypeUInt16, 2000), Item(DataTypeUInt16, 1000)}));
    // Offsets 0, 100 and 200 from DM200 are the starts of the three texts that FillMemory stores.
    cases.push_back(Case(RequestKind::kGroupRead, DM, 200, 0, tcp,
                         {Item(DataTypeString, 0, 40), Item(DataTypeString, 100, 18),
                          Item(DataTypeString, 200, 1000)}));
    // T0 to T130 are 131 contacts, above the 120 of one read.
    cases.push_back(Case(RequestKind::kGroupRead, T, 0, 0, tcp,
                         {Item(DataTypeBit, 0), Item(DataTypeBit, 1), Item(DataTypeBit, 5),
                          Item(DataTypeBit, 130)}));
    cases.push_back(Case(RequestKind::kGroupRead, TS, 10, 0, tcp,
                         {Item(DataTypeUInt32, 0), Item(DataTypeInt32, 1), Item(DataTypeFloat32, 2),
                          Item(DataTypeBit, 3, 31)}));
  }
  // The first item is W1FF and the second starts at W200, so the numbers carry over in
  // hexadecimal.
  cases.push_back(Case(RequestKind::kGroupRead, W, 0x1F0, 0, true,
                       {Item(DataTypeUInt16, 0xF), Item(DataTypeFloat32, 0x10)}));
  cases.push_back(Case(RequestKind::kGroupRead, B, 0x1A0, 0, false,
                       {Item(DataTypeBit, 0, 0), Item(DataTypeBit, 0, 7), Item(DataTypeBit, 1, 15),
                        Item(DataTypeUInt16, 2)}));
  cases.push_back(Case(RequestKind::kGroupRead, CTC, 0, 0, true,
                       {Item(DataTypeBit, 0), Item(DataTypeBit, 1), Item(DataTypeBit, 3)}));
  cases.push_back(Case(RequestKind::kGroupRead, TRM, 0, 0, false,
                       {Item(DataTypeUInt32, 0), Item(DataTypeInt32, 7)}));
  // Offsets 0 and 11 just fit into the 12 points of one Z read; 20 does not.
  cases.push_back(Case(RequestKind::kGroupRead, Z, 0, 0, true,
                       {Item(DataTypeInt32, 0), Item(DataTypeInt32, 11), Item(DataTypeInt32, 20)}));
  // Three neighbours where one read gives at most two.
  cases.push_back(
      Case(RequestKind::kGroupRead, CTH, 0, 0, false,
           {Item(DataTypeUInt32, 0), Item(DataTypeUInt32, 1), Item(DataTypeUInt32, 2)}));
  cases.push_back(Case(RequestKind::kGroupRead, ZF, 999990, 0, true,
                       {Item(DataTypeUInt16, 0), Item(DataTypeUInt16, 9)}));
  cases.push_back(Case(RequestKind::kGroupRead, R, 1234, 0, false,
                       {Item(DataTypeBit, 0, 4), Item(DataTypeUInt16, 1)}));
  // The items lie on TM998 to TM1001, with the double word across the step from three to four
  // digits.
  cases.push_back(Case(RequestKind::kGroupRead, TM, 998, 0, true,
                       {Item(DataTypeUInt16, 0), Item(DataTypeInt32, 1), Item(DataTypeUInt16, 3)}));
  return cases;
}

// Gives names such as "read_R_tcp_0". kKinds follows the order of RequestKind, and the index keeps
// apart cases that agree in kind, row and transport.
std::string NameOf(const ReplyCase& c, int index) {
  static constexpr const char* kKinds[] = {"read", "write", "setreset", "relay", "group"};
  return std::string(kKinds[static_cast<int>(c.kind)]) + "_" + kRowNames[c.row] + "_" +
         (c.tcp ? "tcp_" : "udp_") + std::to_string(index);
}

// Each seed is a run of records, a flags byte and then a text closed by a zero byte. "h:+12" with
// flags 0 becomes 00, the five ASCII bytes and 00, while the unit 0x6771 is written as 80 71 67.
// The numbers include 2147483648 and -2147483649, each one step outside the range of a 32-bit
// signed integer.
void WriteStationSeeds(const fs::path& root) {
  CorpusWriter writer(root, "station");
  const std::vector<std::vector<std::pair<uint8_t, std::u16string>>> seeds = {
      {{0, u"10.0.0.5:8501"}, {0, u"10.0.0.5:08501"}, {0, u"10.0.0.5: 8501"}},
      {{0, u"10.0.0.5:8501:7"}, {0, u"plc:abc"}, {0, u"plc:"}},
      {{0, u":5"}, {0, u" 10.0.0.5"}, {0, u"10.0.0.5"}},
      {{0, u"h:-1"}, {0, u"h:2147483648"}, {0, u"h:-2147483649"}, {0, u"h:+12"}},
      {{0, u"plc-east:\t-0099x"}, {1, u"10.0.0.9:8501"}, {0, u"10.0.0.9:8501"}},
      {{0, u"10.0.0.5:8501"}, {60, u"10.0.0.6:8501"}, {2, u"10.0.0.5:8501"}},
      {{0, u"St\u00e4tion\u6771:1025"}, {0, u"St\u00e4tion\u6771:01025"}},
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string bytes;
    for (const auto& [flags, text] : seeds[i]) {
      velmofuzz::PutBytes(&bytes, flags, 1);
      velmofuzz::PutText(&bytes, text);
    }
    writer.Write("stations_" + std::to_string(i), bytes);
  }
  std::printf("station: %d seeds\n", writer.written());
}

// In the regular rows the third text is the header's number plus the item's, in the device's own
// radix: B1A0 and 1F give B1BF. The last rows hold odd spellings instead, such as lower case, a
// trailing space or bit 16.
void WriteSupportSeeds(const fs::path& root) {
  CorpusWriter writer(root, "support");
  // Header and item, then the full tag address, of each device of the syntax table.
  const std::vector<std::vector<std::u16string>> rows = {
      {u"R100", u"5.15", u"R105.15"},
      {u"B1A0", u"1F.3", u"B1BF.3"},
      {u"MR20", u"3:Int16", u"MR23:Int16"},
      {u"LR0", u"0.7", u"LR0.7"},
      {u"CR10", u"2:UInt8", u"CR12:UInt8"},
      {u"VBF0", u"A:Int8", u"VBFA:Int8"},
      {u"T5", u"0", u"T5"},
      {u"C12", u"1:Bit", u"C13:Bit"},
      {u"CTC3", u"0", u"CTC3"},
      {u"TS10", u"2", u"TS12"},
      {u"CS0", u"0:Int32", u"CS0:Int32"},
      {u"TC7", u"0:Float32", u"TC7:Float32"},
      {u"CC1", u"0.31", u"CC1.31"},
      {u"DM100", u"2:Int32", u"DM102:Int32"},
      {u"EM0", u"7:UInt32", u"EM7:UInt32"},
      {u"FM0", u"1:UInt8", u"FM1:UInt8"},
      {u"ZF999999", u"0", u"ZF999999"},
      {u"TM0", u"12:Int16", u"TM12:Int16"},
      {u"CM10", u"0.15", u"CM10.15"},
      {u"W1F0", u"F:Float32", u"W1FF:Float32"},
      {u"VM123456", u"0:Int16", u"VM123456:Int16"},
      {u"Z12", u"0:Int32", u"Z12:Int32"},
      {u"TRM0", u"7", u"TRM7"},
      {u"CTH1", u"0:UInt32", u"CTH1:UInt32"},
      {u"DM100", u"8:String(20)", u"DM108:String(20)"},
      {u"DM99999", u"0:Int32", u"DM99999:Int32"},
      {u"dm100", u"DM1A", u"DM100 "},
      {u"DM0", u"1.16", u"T0.0"},
      {u"DM0", u"1:int16", u"DM0:String(0)"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // Group filling and compare: the header with the item twice; then the split of two tags.
    for (int flavour = 0; flavour < 2; ++flavour) {
      std::string bytes;
      velmofuzz::PutBytes(&bytes, 0, 1);
      velmofuzz::PutBytes(&bytes, 80, 1);
      // 1024 does not fit into a byte, so it is stored in steps of eight, as 128.
      velmofuzz::PutBytes(&bytes, 1024 / 8, 1);
      velmofuzz::PutText(&bytes, u"10.0.0.5:8501");
      velmofuzz::PutText(&bytes, rows[i][0]);
      const std::u16string& item = rows[i][flavour == 0 ? 1 : 2];
      // The "tags_" seeds pair a row's full address with that of the next row, as "tags_0" does
      // with R105.15 and B1BF.3; the modulo pairs the last row with the first.
      const std::u16string& other = rows[(i + 1) % rows.size()][flavour == 0 ? 1 : 2];
      velmofuzz::PutText(&bytes, item);
      velmofuzz::PutText(&bytes, flavour == 0 ? item : other);
      writer.Write((flavour == 0 ? "group_" : "tags_") + std::to_string(i), bytes);
    }
  }
  std::printf("support: %d seeds\n", writer.written());
}

}  // namespace

// Fills the memory first, then completes and writes the cases in list order, and last the station
// and support seeds, which need no memory.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1];
  velmosim::DeviceMemory memory;
  FillMemory(memory);

  CorpusWriter replies(root, "reply");
  CorpusWriter requests(root, "sim_request");
  std::vector<ReplyCase> cases = ReplyCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    ReplyCase complete = Complete(cases[i], memory);
    replies.Write(NameOf(complete, static_cast<int>(i)), velmofuzz::EncodeReplyCase(complete));
    // Runs the finished case once more to get its requests, which become the simulator's seeds. At
    // most two are kept per case, so a long group read does not flood that corpus.
    std::vector<std::string> sent = velmofuzz::RunReplyCase(complete);
    for (size_t k = 0; k < sent.size() && k < 2; ++k) {
      requests.Write(NameOf(complete, static_cast<int>(i)) + "_" + std::to_string(k), sent[k]);
    }
  }
  // Forms of the simulator's own: two-word points of a word device, a relay, and refusals.
  const std::vector<std::string> own = {"RDS DM00100.D 0002\r",  "WRS DM00100.D 0001 0000070000\r",
                                        "ST R12305\r",           "RS B01AF\r\n",
                                        "RDS DM00100.U  0002\r", "WRS AT1.D 1 0000000001\r",
                                        "RDS R099900.U 0001\r"};
  for (size_t i = 0; i < own.size(); ++i) requests.Write("own_" + std::to_string(i), own[i]);
  std::printf("reply: %d seeds\nsim_request: %d seeds\n", replies.written(), requests.written());
  WriteStationSeeds(root);
  WriteSupportSeeds(root);
  return 0;
}
