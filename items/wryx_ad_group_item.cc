/*
 * Lets script read and edit one ad group through its raw item, and list the keywords, websites and
 * creatives in it. The setters change only the raw item in memory. Nonzero bids first pass through
 * BidFits and IsCpm, which look at the ad group's own bids and then at its campaign, so an ad
 * group without bids needs its local campaign id before it can take one. The child lists are
 * queried from the store by local id and copied into arrays that the caller must free.
 */
#include "items/wryx_ad_group_item.h"

#include <new>
#include <vector>

#include "items/wryx_campaign_item.h"
#include "platform/nsCOMPtr.h"
#include "store/items/ryx_campaign_item.h"

NS_IMPL_QUERY_INTERFACE(WRyxAdGroupItem, WIRyxAdGroupItem, WIRyxDbItem)

WRyxAdGroupItem::WRyxAdGroupItem(RyxAdGroupItem* raw, Database* database, bool has_proposal,
                                 bool has_conflicting_proposal)
    : WIRyxDbItemImpl(raw, database, has_proposal, has_conflicting_proposal) {}

WRyxAdGroupItem::~WRyxAdGroupItem() = default;

// Finds out whether the ad group bids per thousand impressions or per click. The first nonzero bid
// decides, with CPC asked before CPM; with both at 0 the parent campaign is loaded and asked. On
// failure cpm is left unwritten.
nsresult WRyxAdGroupItem::IsCpm(bool* cpm) {
  if (!cpm) return NS_ERROR_NULL_POINTER;
  // The ad group's own bid decides before the campaign; the content bid
  // never does.
  if (raw()->max_cpc() != 0) {
    *cpm = false;
    return NS_OK;
  }
  if (raw()->max_cpm() != 0) {
    *cpm = true;
    return NS_OK;
  }
  // -1 means that no campaign has been set. There is no default kind, so a nonzero bid on such an
  // ad group fails instead of being guessed at.
  if (raw()->local_campaign_id() == -1) return NS_ERROR_UNEXPECTED;

  RyxCampaignItem* parent_raw = new (std::nothrow) RyxCampaignItem();
  if (!parent_raw) return NS_ERROR_OUT_OF_MEMORY;
  WRyxCampaignItem* parent_object =
      new (std::nothrow) WRyxCampaignItem(parent_raw, database(), false, false);
  if (!parent_object) {
    // The wrapper was never constructed, so nothing owns the raw campaign yet. Once construction
    // succeeds the wrapper owns it, and it must not be deleted here.
    delete parent_raw;
    return NS_ERROR_OUT_OF_MEMORY;
  }
  // Holds the temporary campaign, so that each return below releases it together with its raw
  // item.
  nsCOMPtr<WIRyxCampaignItem> parent(parent_object);
  // Loads the campaign's row; a missing parent shows up here as a failure, not as a CPC answer.
  nsresult rv = parent->SetLocalId(raw()->local_campaign_id());
  if (NS_FAILED(rv)) return rv;
  return parent->GetIsCpm(cpm);
}

// A bid of the wrong kind is not an error: the call succeeds with fits false. fits is written only
// on success.
nsresult WRyxAdGroupItem::BidFits(bool want_cpm, bool* fits) {
  bool cpm = false;
  nsresult rv = IsCpm(&cpm);
  if (NS_FAILED(rv)) return rv;
  *fits = cpm == want_cpm;
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetAdGroupId(int32_t* ad_group_id) {
  if (!ad_group_id) return NS_ERROR_NULL_POINTER;
  *ad_group_id = raw()->ad_group_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetLocalCampaignId(int32_t* local_campaign_id) {
  if (!local_campaign_id) return NS_ERROR_NULL_POINTER;
  *local_campaign_id = raw()->local_campaign_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetLocalCampaignId(int32_t local_campaign_id) {
  // Stored unchecked; a wrong id is noticed only when IsCpm tries to load the campaign.
  raw()->set_local_campaign_id(local_campaign_id);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetCampaignId(int32_t* campaign_id) {
  if (!campaign_id) return NS_ERROR_NULL_POINTER;
  *campaign_id = raw()->campaign_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetCampaignId(int32_t campaign_id) {
  // Kept apart from the local campaign id: setting one does not update the other, and IsCpm
  // follows only the local one.
  raw()->set_campaign_id(campaign_id);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetMaxCpc(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->max_cpc();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetMaxCpc(int64_t micros) {
  // Zero clears the bid and skips the check, so it works whatever the bid kind and even without a
  // campaign.
  if (micros != 0) {
    bool fits = false;
    nsresult rv = BidFits(false, &fits);
    if (NS_FAILED(rv)) return rv;
    // A bid of the wrong kind is dropped and still answers NS_OK; the caller can tell only by
    // reading the value back.
    if (!fits) return NS_OK;
  }
  raw()->set_max_cpc(micros);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetMaxContentCpc(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->max_content_cpc();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetMaxContentCpc(int64_t micros) {
  if (micros != 0) {
    bool fits = false;
    // The content bid counts as a CPC bid, so it is refused on a CPM ad group, although it never
    // makes an ad group CPC by itself.
    nsresult rv = BidFits(false, &fits);
    if (NS_FAILED(rv)) return rv;
    if (!fits) return NS_OK;
  }
  raw()->set_max_content_cpc(micros);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetMaxCpm(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->max_cpm();
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetMaxCpm(int64_t micros) {
  if (micros != 0) {
    bool fits = false;
    // An ad group with a CPC bid ignores a CPM bid. With max_cpc at 250000, setting max_cpm to
    // 900000 changes nothing; after SetMaxCpc(0) the campaign decides, and a CPM campaign lets it
    // through.
    nsresult rv = BidFits(true, &fits);
    if (NS_FAILED(rv)) return rv;
    if (!fits) return NS_OK;
  }
  raw()->set_max_cpm(micros);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetName(nsAString& name) {
  ToScript(raw()->name(), name);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetName(const nsAString& name) {
  // Text that XML cannot carry is rejected before anything is stored, so the old name stays.
  if (!IsXmlText(name)) return NS_ERROR_INVALID_ARG;
  raw()->set_name(FromScript(name));
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetStatus(int16_t* status) {
  if (!status) return NS_ERROR_NULL_POINTER;
  // Checked before narrowing, so that no stored value reads as another.
  const int32_t stored = raw()->status();
  // A stored 65537, for example, would narrow to 1. The test takes kStatusEnabled as the lowest
  // status and kStatusDeleted as the highest, so a new status has to lie between them.
  if (stored < RyxAdGroupItem::kStatusEnabled || stored > RyxAdGroupItem::kStatusDeleted) {
    return NS_ERROR_INVALID_ARG;
  }
  *status = static_cast<int16_t>(stored);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::SetStatus(int16_t status) {
  // The same range as in GetStatus, so that whatever is accepted here can be read back.
  if (status < RyxAdGroupItem::kStatusEnabled || status > RyxAdGroupItem::kStatusDeleted) {
    return NS_ERROR_INVALID_ARG;
  }
  raw()->set_status(status);
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetWarnBeforeDeletion(bool* warn) {
  if (!warn) return NS_ERROR_NULL_POINTER;
  // The explicit this-> is needed because the local variable hides the member function of the same
  // name.
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  // A missing row answers -1: warn rather than not.
  *warn = statements->BindOneReturnIntHelper(Statements::kGetWarnBeforeDeletionAdGroup,
                                             raw()->local_id()) != 0;
  return NS_OK;
}

NS_IMETHODIMP WRyxAdGroupItem::GetKeywordLocalIds(uint32_t* count, int32_t** ids) {
  if (!count || !ids) return NS_ERROR_NULL_POINTER;
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  std::vector<int32_t> found;
  statements->GetContainedIdsKeyword(raw()->local_id(), &found, false);
  // Copies the ids into a block that passes to the caller, who frees it with nsMemory::Free.
  return item_arrays::CopyIds(found, count, ids);
}

NS_IMETHODIMP WRyxAdGroupItem::GetWebsiteLocalIds(uint32_t* count, int32_t** ids) {
  if (!count || !ids) return NS_ERROR_NULL_POINTER;
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  std::vector<int32_t> found;
  statements->GetContainedIdsWebsite(raw()->local_id(), &found, false);
  return item_arrays::CopyIds(found, count, ids);
}

NS_IMETHODIMP WRyxAdGroupItem::GetCreativeLocalIds(bool include_deleted, uint32_t* count,
                                                   int32_t** ids) {
  if (!count || !ids) return NS_ERROR_NULL_POINTER;
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  std::vector<int32_t> found;
  // Only this list lets the caller choose whether deleted entries are included; the keyword and
  // website lists take no such choice.
  statements->GetContainedIdsCreative(raw()->local_id(), &found, false, include_deleted);
  return item_arrays::CopyIds(found, count, ids);
}

NS_IMETHODIMP WRyxAdGroupItem::ClipboardMutate() {
  // The copy must not pass for the ad group it was taken from, so it loses the service id. Name,
  // bids and local campaign id are left as they are.
  raw()->set_ad_group_id(-1);
  // A pasted copy of a deleted ad group is a live one; Paused stays.
  if (raw()->status() == RyxAdGroupItem::kStatusDeleted) {
    raw()->set_status(RyxAdGroupItem::kStatusEnabled);
  }
  return NS_OK;
}

// An ad group already marked deleted cannot be deleted again; a paused one can. deletable is
// written without a null check, so the caller must pass a valid pointer.
nsresult WRyxAdGroupItem::GetDeletableImpl(bool* deletable) {
  *deletable = raw()->status() != RyxAdGroupItem::kStatusDeleted;
  return NS_OK;
}
