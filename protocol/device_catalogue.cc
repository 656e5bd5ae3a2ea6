#include "protocol/device_catalogue.h"

#include <unordered_map>

namespace velmo {
namespace {

// Row order is the order of the name search: the first of the two "CTC" rows wins it.
constexpr DeviceRow kRows[kDeviceRowCount + 1] = {
    // name, wire, unit, number format and width, wide number from, its format and width,
    // channel suffix, count format, read limit, write limit
    {"R", "R", UnitWord, "%03d", 3, 1000, "%04d", 4, "00", "%04d", 1000, 1000},
    {"B", "B", UnitWord, "%03X", 3, 0, nullptr, 0, "0", "%04d", 1000, 1000},
    {"MR", "MR", UnitWord, "%03d", 3, 1000, "%04d", 4, "00", "%04d", 1000, 1000},
    {"LR", "LR", UnitWord, "%03d", 3, 1000, "%04d", 4, "00", "%04d", 1000, 1000},
    {"CR", "CR", UnitWord, "%02d", 2, 0, nullptr, 0, "00", "%04d", 1000, 1000},
    {"VB", "VB", UnitWord, "%03X", 3, 0, nullptr, 0, "0", "%04d", 1000, 1000},
    {"T", "T", UnitBit, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 1},
    {"C", "C", UnitBit, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 1},
    {"CTC", "CTC", UnitBit, "%01d", 1, 0, nullptr, 0, "", "%01d", 4, 0},
    {"TS", "TS", UnitDoubleWord, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 120},
    {"CS", "CS", UnitDoubleWord, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 120},
    {"TC", "TC", UnitDoubleWord, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 120},
    {"CC", "CC", UnitDoubleWord, "%04d", 4, 0, nullptr, 0, "", "%03d", 120, 120},
    {"DM", "DM", UnitWord, "%05d", 5, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"EM", "EM", UnitWord, "%05d", 5, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"FM", "FM", UnitWord, "%05d", 5, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"ZF", "ZF", UnitWord, "%06d", 6, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"TM", "TM", UnitWord, "%03d", 3, 1000, "%04d", 4, "", "%03d", 512, 512},
    {"CM", "CM", UnitWord, "%04d", 4, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"W", "W", UnitWord, "%04X", 4, 0, nullptr, 0, "", "%04d", 1000, 1000},
    {"VM", "VM", UnitWord, "%05d", 5, 100000, "%06d", 6, "", "%04d", 1000, 1000},
    {"Z", "Z", UnitDoubleWord, "%02d", 2, 0, nullptr, 0, "", "%02d", 12, 12},
    {"TRM", "AT", UnitDoubleWord, "%01d", 1, 0, nullptr, 0, "", "%01d", 8, 0},
    {"CTH", "CTH", UnitDoubleWord, "%01d", 1, 0, nullptr, 0, "", "%01d", 2, 2},
    {"CTC", "CTC", UnitDoubleWord, "%01d", 1, 0, nullptr, 0, "", "%01d", 4, 4},
    // NoDevice: stands for every code that the code map does not hold.
    {"", "", UnitNone, nullptr, 0, 0, nullptr, 0, "", "%02d", 12, 12},
};

constexpr uint8_t kCodes[kDeviceRowCount] = {
    0x80, 0x8B, 0x82, 0x84, 0x8A, 0x8C, 0xE0, 0xE1, 0xE2, 0x62, 0x63, 0x60, 0x61,
    0x00, 0x10, 0x11, 0x12, 0x01, 0x02, 0x13, 0x14, 0x03, 0x64, 0x65, 0x66,
};

constexpr uint8_t kTerminatorCode = 0xFF;

struct NameTable {
  DeviceNameRow rows[kDeviceRowCount + 1];
};

// The name table holds the rows' names widened, in row order, then the terminator row.
constexpr NameTable MakeNameTable() {
  NameTable table{};
  for (int i = 0; i < kDeviceRowCount; ++i) {
    for (int c = 0; c < 4 && kRows[i].name[c] != '\0'; ++c) {
      table.rows[i].name[c] = static_cast<HostChar>(kRows[i].name[c]);
    }
    table.rows[i].code = kCodes[i];
  }
  table.rows[kDeviceRowCount].code = kTerminatorCode;
  return table;
}

constexpr NameTable kNameTable = MakeNameTable();

const std::unordered_map<uint16_t, DeviceIndex>& CodeMap() {
  // A function-local static is initialised once; concurrent first callers wait for it.
  static const std::unordered_map<uint16_t, DeviceIndex> map = [] {
    std::unordered_map<uint16_t, DeviceIndex> codes;
    for (int i = 0; i < kDeviceRowCount; ++i) codes.emplace(kCodes[i], static_cast<DeviceIndex>(i));
    return codes;
  }();
  return map;
}

}  // namespace

const DeviceNameRow* FindDeviceName(HostStringView name) {
  for (const DeviceNameRow* row = kNameTable.rows; row->code != kTerminatorCode; ++row) {
    // The first character rules out most rows before their names are measured and compared.
    if (!name.empty() && row->name[0] != name[0]) continue;
    if (name == HostStringView(row->name)) return row;
  }
  return nullptr;
}

DeviceIndex DeviceIndexOfCode(uint16_t code) {
  const auto& map = CodeMap();
  auto found = map.find(code);
  return found == map.end() ? NoDevice : found->second;
}

DeviceIndex DeviceIndexOfName(HostStringView name) {
  const DeviceNameRow* row = FindDeviceName(name);
  return row == nullptr ? NoDevice : DeviceIndexOfCode(row->code);
}

const DeviceRow& GetDeviceRow(DeviceIndex index) {
  return kRows[index < NoDevice ? index : NoDevice];
}

size_t FormatCatalogueNumber(const char* format, int32_t value, char (&out)[kPieceSize]) {
  out[0] = '\0';
  if (format == nullptr || format[0] != '%' || format[1] != '0' || format[2] < '1' ||
      format[2] > '9' || (format[3] != 'd' && format[3] != 'X') || format[4] != '\0') {
    return 0;
  }
  size_t width = static_cast<size_t>(format[2] - '0');
  bool hex = format[3] == 'X';
  bool negative = !hex && value < 0;
  // "%X" shows the bits of the value as unsigned, "%d" the sign and the magnitude.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t base = hex ? 16 : 10;
  char digits[kPieceSize];
  size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  // The zero padding counts the sign within the width; no text here is longer than 11
  // characters ("-2147483648"), so it fits with its NUL.
  size_t length = n + (negative ? 1 : 0);
  size_t at = 0;
  if (negative) out[at++] = '-';
  for (size_t pad = length; pad < width; ++pad) out[at++] = '0';
  while (n > 0) out[at++] = digits[--n];
  out[at] = '\0';
  return at;
}

size_t FormatDeviceNumber(DeviceIndex index, uint32_t number, char (&out)[kPieceSize]) {
  const DeviceRow& row = GetDeviceRow(index);
  out[0] = '\0';
  if (row.numberFormat == nullptr) return 0;
  bool wide = row.wideThreshold != 0 && number >= row.wideThreshold;
  const char* format = wide ? row.wideFormat : row.numberFormat;
  size_t width = wide ? row.wideWidth : row.numberWidth;
  size_t kept = FormatCatalogueNumber(format, static_cast<int32_t>(number), out);
  // A number with more digits than the width keeps only its first `width` characters.
  if (kept > width) kept = width;
  out[kept] = '\0';
  return kept;
}

bool DeviceNumberFits(DeviceIndex index, uint32_t number) {
  const DeviceRow& row = GetDeviceRow(index);
  if (row.numberFormat == nullptr) return false;
  bool wide = row.wideThreshold != 0 && number >= row.wideThreshold;
  char text[kPieceSize];
  size_t length = FormatCatalogueNumber(wide ? row.wideFormat : row.numberFormat,
                                        static_cast<int32_t>(number), text);
  return length > 0 && length <= (wide ? row.wideWidth : row.numberWidth);
}

}  // namespace velmo
