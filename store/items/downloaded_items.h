// The store's items built from the service's records, as every download
// builds them, and as the upload reads an item it finds listed already:
// state NORMAL, local id -1, no comment and no local change
// (empty field mask); an absent optional value gives 0, false or empty
// text. The caller owns what it gets.
//
// Threads: any; no store access.
#ifndef STORE_DOWNLOADED_ITEMS_H_
#define STORE_DOWNLOADED_ITEMS_H_

#include <cstdint>

class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;

namespace ags {
class ns1__AdGroup;
}
namespace crs {
class ns1__Creative;
}
namespace cs {
class ns1__Campaign;
class ns1__Creative;
}  // namespace cs

class DownloadedItems {
 public:
  // A campaign's targeting as stored.
  enum Targeting : int32_t {
    TARGETING_KEYWORDS = 0,
    TARGETING_WEBSITES = 1,
  };

  // Service id, name, budget, start date (0 when absent), end date
  // (RyxCampaignItem::kNoEndDate when absent: it runs on), content-bids flag,
  // status, targeting TARGETING_KEYWORDS, and the targets and networks of
  // the record (RyxCampaignItem::SetTargetingFromSOAP).
  static RyxCampaignItem* Campaign(const cs::ns1__Campaign& record);
  // The targeting of a campaign whose ad groups the service lists with
  // |first| first: TARGETING_WEBSITES when its max CPM is not 0, else
  // TARGETING_KEYWORDS. Every download decides it so.
  static Targeting CampaignTargeting(const ags::ns1__AdGroup& first);
  // Under the campaign |local_campaign_id|; the service campaign id is the
  // record's.
  static RyxAdGroupItem* AdGroup(const ags::ns1__AdGroup& record, int32_t local_campaign_id);
  // A text ad under the ad group |local_ad_group_id| (-1 when not known
  // yet). Whether the record carries an image is the caller's to check:
  // image ads are not stored.
  static RyxCreativeItem* Creative(const crs::ns1__Creative& record, int32_t local_ad_group_id);
  static RyxCreativeItem* Creative(const cs::ns1__Creative& record, int32_t local_ad_group_id);
};

#endif  // STORE_DOWNLOADED_ITEMS_H_
