// The group descriptor that the support library registers with the driver and refills at every
// group start, with the item records it points at. The filler owns both; the driver reads them
// between a fill and the next one. A record is parsed again only when its item text or the header
// changed since the last fill. Not thread-safe: the host calls one operation at a time.
#ifndef VELMO_HOST_SUPPORT_GROUP_FILLER_H_
#define VELMO_HOST_SUPPORT_GROUP_FILLER_H_

#include <cstdint>
#include <vector>

#include "driver/host_records.h"
#include "driver/host_text.h"

namespace hostsupport {

class GroupFiller {
 public:
  GroupFiller();

  GroupFiller(const GroupFiller&) = delete;
  GroupFiller& operator=(const GroupFiller&) = delete;

  // Fills the descriptor from a header and `itemCount` item address texts (each entry of
  // `items` points at one). Returns 0, or the code of the first refusal; a refused group leaves
  // an empty descriptor, so that nothing of an earlier group can be taken for this one.
  int32_t Fill(const HostChar* station, const HostChar* header, const intptr_t* items,
               int32_t itemCount);

  // Makes the descriptor an empty group.
  void Clear();

  GroupDescriptor* descriptor() { return &descriptor_; }

 private:
  int32_t FillFrom(const HostChar* header, const intptr_t* items, int32_t itemCount);

  GroupDescriptor descriptor_;
  std::vector<ItemRecord> items_;
  // The texts that items_ were made from: a host starts the same group at every scan, and a
  // record whose header and item text are unchanged is kept instead of being parsed again. The
  // texts themselves are compared, since a host may reuse its buffers for other addresses.
  velmo::HostString headerText_;
  std::vector<velmo::HostString> itemTexts_;
};

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_GROUP_FILLER_H_
