#include "host/support/group_filler.h"

#include <iterator>

#include "host/support/address_syntax.h"
#include "host/support/support_status.h"

namespace hostsupport {
namespace {

// Whether the host's NUL-terminated `text` is `kept`, a text that was read and accepted before.
// The scan stops at the first difference, so that it never reads past the text's NUL.
bool IsKeptText(const HostChar* text, const velmo::HostString& kept) {
  if (text == nullptr || kept.empty()) return false;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (text[i] != kept[i]) return false;
  }
  return text[kept.size()] == 0;
}

}  // namespace

GroupFiller::GroupFiller() { Clear(); }

void GroupFiller::Clear() {
  descriptor_ = GroupDescriptor{};
  items_.clear();
  headerText_.clear();
  itemTexts_.clear();
  descriptor_.items = items_.data();
}

int32_t GroupFiller::Fill(const HostChar* station, const HostChar* header, const intptr_t* items,
                          int32_t itemCount) {
  // The station text is the driver's to parse; only its presence is ours to check.
  int32_t code = station == nullptr ? kSupportNullText : FillFrom(header, items, itemCount);
  if (code != 0) Clear();
  return code;
}

int32_t GroupFiller::FillFrom(const HostChar* headerText, const intptr_t* items,
                              int32_t itemCount) {
  velmo::HostStringView text;
  if (int32_t code = ReadText(headerText, &text)) return code;
  Header header{};
  if (int32_t code = ParseHeader(text, &header)) return code;
  if (itemCount < 0 || itemCount > kMaxItemCount) return kSupportBadItemCount;
  if (items == nullptr && itemCount > 0) return kSupportNullItemList;

  if (text != headerText_) {
    itemTexts_.clear();
    headerText_.assign(text);
  }
  items_.resize(static_cast<size_t>(itemCount));
  // A new entry holds the empty text, which no item can have.
  itemTexts_.resize(static_cast<size_t>(itemCount));
  for (int32_t i = 0; i < itemCount; ++i) {
    const HostChar* hostText = reinterpret_cast<const HostChar*>(items[i]);
    if (IsKeptText(hostText, itemTexts_[i])) continue;
    velmo::HostStringView itemText;
    if (int32_t code = ReadText(hostText, &itemText)) return code;
    Item item{};
    if (int32_t code = ParseItem(*header.device, itemText, &item)) return code;
    if (int32_t code = CheckRange(*header.device, header.base, item)) return code;
    items_[i] = ToItemRecord(*header.device, item);
    itemTexts_[i].assign(itemText);
  }

  descriptor_ = GroupDescriptor{};
  velmo::WidenAscii(header.device->name, descriptor_.deviceName, std::size(descriptor_.deviceName));
  descriptor_.baseNumber = static_cast<int32_t>(header.base);
  descriptor_.itemCount = itemCount;
  descriptor_.groupType = itemCount > 0 ? items_[0].dataType : 0;
  descriptor_.items = items_.data();
  return 0;
}

}  // namespace hostsupport
