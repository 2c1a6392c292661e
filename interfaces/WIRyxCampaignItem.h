// The scriptable face of one campaign: its properties with the rules that
// keep a site-targeted (CPM) campaign consistent, and the lists of its
// children that the user interface shows under it.
//
// Setters write the campaign in memory and set the field's mask bit; Change
// or Add stores them. A valid value that a rule forbids in the campaign's
// situation is silently kept: success, nothing changed, mask included.
//
// Failures: NS_ERROR_NULL_POINTER for a null out-parameter;
// NS_ERROR_INVALID_ARG for a value outside its enumeration, given or stored;
// NS_ERROR_UNEXPECTED for a targeting change of a saved campaign; the list
// calls NS_ERROR_FAILURE for SQL errors and NS_ERROR_OUT_OF_MEMORY (0 and
// null) when a copy fails. Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXCAMPAIGNITEM_H_
#define INTERFACES_WIRYXCAMPAIGNITEM_H_

#include <cstdint>

#include "interfaces/WIRyxDbItem.h"
#include "interfaces/ryx_iids.h"

class nsIPropertyBag2;

class WIRyxCampaignItem : public WIRyxDbItem {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXCAMPAIGNITEM_IID)

  // The service id; -1 while the campaign is not on the service.
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;
  NS_IMETHOD SetName(const nsAString& name) = 0;
  NS_IMETHOD GetDailyBudget(int64_t* micros) = 0;
  NS_IMETHOD SetDailyBudget(int64_t micros) = 0;
  NS_IMETHOD GetStartDate(int32_t* date) = 0;
  // Today's date is stored as 0 (starts at once).
  NS_IMETHOD SetStartDate(int32_t date) = 0;
  NS_IMETHOD GetEndDate(int32_t* date) = 0;
  // A value below 1 stands for no end date.
  NS_IMETHOD SetEndDate(int32_t date) = 0;
  NS_IMETHOD GetOptInContent(bool* on) = 0;
  // Off also turns content bids off; off on a CPM campaign is kept.
  NS_IMETHOD SetOptInContent(bool on) = 0;
  NS_IMETHOD GetEnableContentBids(bool* on) = 0;
  // On also turns the content network on; on for a CPM campaign is kept.
  NS_IMETHOD SetEnableContentBids(bool on) = 0;
  // 0 the service's own search, 1 the search network, 2 no search.
  NS_IMETHOD GetOptInSearch(int16_t* choice) = 0;
  // 2 is always stored; 0 and 1 are kept on a CPM campaign.
  NS_IMETHOD SetOptInSearch(int16_t choice) = 0;
  // 0-5 or 50 (Scratchpad).
  NS_IMETHOD GetStatus(int16_t* status) = 0;
  // 0-5; 50 only while GetCanMakeScratchpad answers true, else kept.
  NS_IMETHOD SetStatus(int16_t status) = 0;
  // 0 keyword-targeted (CPC), 1 site-targeted (CPM).
  NS_IMETHOD GetTargeting(int16_t* targeting) = 0;
  // Unsaved campaigns only; sets no mask bit.
  NS_IMETHOD SetTargeting(int16_t targeting) = 0;
  NS_IMETHOD GetIsCpm(bool* cpm) = 0;
  NS_IMETHOD GetLanguages(nsAString& languages) = 0;
  NS_IMETHOD SetLanguages(const nsAString& languages) = 0;
  NS_IMETHOD GetCountries(nsAString& countries) = 0;
  // Also makes the geographic target plain countries.
  NS_IMETHOD SetCountries(const nsAString& countries) = 0;
  NS_IMETHOD GetComplexGeoTarget(bool* complex) = 0;
  // Whether deleting the campaign also removes local creations under it
  // (true too when it has no row).
  NS_IMETHOD GetWarnBeforeDeletion(bool* warn) = 0;
  // Whether the campaign exists nowhere on the service yet.
  NS_IMETHOD GetCanMakeScratchpad(bool* can) = 0;
  // Local ids of the campaign's current negative keywords, in an nsMemory
  // block the caller frees; none: 0 and null.
  NS_IMETHOD GetNegativeLocalIds(uint32_t* count, int32_t** ids) = 0;
  // The same for its negative websites.
  NS_IMETHOD GetNegativeWebsiteLocalIds(uint32_t* count, int32_t** ids) = 0;
  // The campaign's ad groups as the tree shows them, by shown name, with
  // the booleans of |filter| (may be null) "exclude_deleted",
  // "exclude_hidden", "exclude_no_positive_keywords" and
  // "exclude_no_creatives". Ids in an nsMemory block, names in an nsMemory
  // array of zero-terminated copies; the caller frees them. None: 0 and
  // null.
  NS_IMETHOD GetAdGroupLocalIds(nsIPropertyBag2* filter, int32_t** ids, PRUnichar*** names,
                                uint32_t* count) = 0;
};

#endif  // INTERFACES_WIRYXCAMPAIGNITEM_H_
