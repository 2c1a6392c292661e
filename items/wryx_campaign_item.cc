/*
 * Puts a campaign's raw store item behind its scriptable interface. Getters copy a field out,
 * while setters check or adjust the value before handing it to the raw item. A targeting of 1, a
 * site-targeted campaign, restricts the network, content bid and search setters: a choice that
 * does not fit is dropped and still answers NS_OK, so a caller that must know reads the value
 * back. The lists of negatives and ad groups come from the database by the campaign's local id,
 * and the ad group list runs SQL assembled by BuildAdGroupsQuery.
 */
#include "items/wryx_campaign_item.h"

#include <vector>

#include "items/id_name_list.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsIPropertyBag2.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/base/date_utils.h"
#include "store/base/string_printf.h"
#include "store/items/account_item.h"
#include "store/sql/fixed_statements.h"

namespace {

constexpr char kHideDeletedAdGroupsPref[] = "application.settings.hideDeletedAdGroups";
// Goes into the SQL text as a number, for both the not-deleted and the not-hidden condition.
constexpr int32_t kAdGroupStatusDeleted = 2;

// A filter key that is missing or unreadable counts as false.
bool FilterFlag(nsIPropertyBag2* filter, const char* key) {
  // With no filter every flag reads false, so BuildAdGroupsQuery adds no narrowing condition.
  if (!filter) return false;
  bool value = false;
  nsString name;
  name.AssignASCII(key);
  if (NS_FAILED(filter->GetPropertyAsBool(name, &value))) return false;
  return value;
}

// Hiding deleted ad groups is the default: only an explicit false shows
// them.
bool HideDeletedAdGroups() {
  // The default has to be set before the lookup: it is the answer when the service, the branch or
  // the preference itself cannot be had.
  bool hide = true;
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  // A null root selects the whole preference tree, which is why the key is spelled out in full.
  if (prefs && NS_SUCCEEDED(prefs->GetBranch(nullptr, getter_AddRefs(branch))) && branch) {
    branch->GetBoolPref(kHideDeletedAdGroupsPref, &hide);  // untouched when unreadable
  }
  return hide;
}

// Scratchpad is tested by itself because it lies outside the run from Active to Suspended. The
// parameter is 32 bits wide so that a stored status can be checked before it is narrowed.
bool ValidCampaignStatus(int32_t status) {
  return (status >= RyxCampaignItem::kStatusActive &&
          status <= RyxCampaignItem::kStatusSuspended) ||
         status == RyxCampaignItem::kStatusScratchpad;
}

// Both ends count as valid; the test relies on the choices being numbered without gaps between
// them.
bool ValidNetworkChoice(int32_t choice) {
  return choice >= RyxCampaignItem::kNetworkOwnSearch && choice <= RyxCampaignItem::kNetworkContent;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(WRyxCampaignItem, WIRyxCampaignItem, WIRyxDbItem)

WRyxCampaignItem::WRyxCampaignItem(RyxCampaignItem* raw, Database* database, bool has_proposal,
                                   bool has_conflicting_proposal)
    : WIRyxDbItemImpl(raw, database, has_proposal, has_conflicting_proposal) {}

WRyxCampaignItem::~WRyxCampaignItem() = default;

// static
std::string WRyxCampaignItem::BuildAdGroupsQuery(nsIPropertyBag2* filter, bool blending,
                                                 const char* select_list,
                                                 const char* campaign_id_expression) {
  // The four flags are independent inputs, but exclude_deleted takes precedence over
  // exclude_hidden below.
  const bool exclude_deleted = FilterFlag(filter, "exclude_deleted");
  const bool exclude_hidden = FilterFlag(filter, "exclude_hidden");
  const bool exclude_no_positive_keywords = FilterFlag(filter, "exclude_no_positive_keywords");
  const bool exclude_no_creatives = FilterFlag(filter, "exclude_no_creatives");

  // The pieces are appended in the order SQL needs them: select, from, where, then the extra
  // conditions.
  std::string sql = StringPrintf(kAdGroupsSelect, select_list);
  if (blending) {
    StringAppendF(&sql, kAdGroupsFromBlended, IS_EDIT);
  } else {
    sql.append(kAdGroupsFromPlain);
  }
  // Arguments fill the placeholders by position, so their order must follow the text of
  // kAdGroupsWhere. Swapping two states would still compile and change which rows match.
  StringAppendF(&sql, kAdGroupsWhere, campaign_id_expression, NORMAL, IS_EDIT, DELETED, NEW,
                MOVED_FROM, MOVED_TO, MOVED_FROM_EDITED, MOVED_TO_IS_EDIT, PROPOSED_NEW);
  // At most one of these two conditions is added. With both flags true the first is used and the
  // preference is not read; with only exclude_hidden true and the preference false, neither is
  // added and deleted ad groups stay listed.
  if (exclude_deleted) {
    StringAppendF(&sql, kAdGroupsNotDeleted, kAdGroupStatusDeleted);
  } else if (exclude_hidden && HideDeletedAdGroups()) {
    StringAppendF(&sql, kAdGroupsNotHidden, kAdGroupStatusDeleted, NORMAL);
  }
  // The states given here leave out DELETED, MOVED_FROM and MOVED_FROM_EDITED, which the ad group
  // condition above does name.
  if (exclude_no_positive_keywords) {
    StringAppendF(&sql, kAdGroupsWithPositiveKeywords, NORMAL, IS_EDIT, NEW, MOVED_TO,
                  MOVED_TO_IS_EDIT, PROPOSED_NEW);
  }
  // Takes the same six states as the keyword condition and adds to it: with both flags set, an ad
  // group must pass both.
  if (exclude_no_creatives) {
    StringAppendF(&sql, kAdGroupsWithCreatives, NORMAL, IS_EDIT, NEW, MOVED_TO, MOVED_TO_IS_EDIT,
                  PROPOSED_NEW);
  }
  // No ordering is added, so a caller can append its own, as GetAdGroupLocalIds does.
  return sql;
}

// Not the local id that the queries below bind; ClipboardMutate sets this one to -1.
NS_IMETHODIMP WRyxCampaignItem::GetCampaignId(int32_t* campaign_id) {
  if (!campaign_id) return NS_ERROR_NULL_POINTER;
  *campaign_id = raw()->campaign_id();
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetName(nsAString& name) {
  ToScript(raw()->name(), name);
  return NS_OK;
}

// The check comes before the write, so a refused text leaves the old name in place.
NS_IMETHODIMP WRyxCampaignItem::SetName(const nsAString& name) {
  if (!IsXmlText(name)) return NS_ERROR_INVALID_ARG;
  raw()->set_name(FromScript(name));
  return NS_OK;
}

// Amounts are in millionths: 1500000 is a budget of 1.50.
NS_IMETHODIMP WRyxCampaignItem::GetDailyBudget(int64_t* micros) {
  if (!micros) return NS_ERROR_NULL_POINTER;
  *micros = raw()->daily_budget();
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::SetDailyBudget(int64_t micros) {
  raw()->set_daily_budget(micros);
  return NS_OK;
}

// Gives 0 after SetStartDate was passed today's date, so 0 means "at once" and not a missing date.
NS_IMETHODIMP WRyxCampaignItem::GetStartDate(int32_t* date) {
  if (!date) return NS_ERROR_NULL_POINTER;
  *date = raw()->start_date();
  return NS_OK;
}

// Only today's date is turned into 0. An earlier date is kept as given, whereas ClipboardMutate
// resets both.
NS_IMETHODIMP WRyxCampaignItem::SetStartDate(int32_t date) {
  // A campaign starting today starts at once, which the service spells 0.
  raw()->set_start_date(date == DateUtils::XDaysAgoAsInt(0) ? 0 : date);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetEndDate(int32_t* date) {
  if (!date) return NS_ERROR_NULL_POINTER;
  *date = raw()->end_date();
  return NS_OK;
}

// Both 0 and -1 are stored as kNoEndDate and read back as that date, not as the number passed in;
// 1 is stored as it is.
NS_IMETHODIMP WRyxCampaignItem::SetEndDate(int32_t date) {
  // No end date is the far end date the item model uses: a date in the
  // past would make the campaign read back as ended.
  raw()->set_end_date(date < 1 ? RyxCampaignItem::kNoEndDate : date);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetOptInContent(bool* on) {
  if (!on) return NS_ERROR_NULL_POINTER;
  *on = raw()->opt_in_content();
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::SetOptInContent(bool on) {
  // A site-targeted campaign runs on the content network only.
  if (!on && raw()->targeting() == 1) return NS_OK;
  raw()->set_opt_in_content(on);
  // Content bids depend on the content network, so leaving the network drops them too.
  // SetEnableContentBids keeps the same rule from the other side.
  if (!on) raw()->set_enable_content_bids(false);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetEnableContentBids(bool* on) {
  if (!on) return NS_ERROR_NULL_POINTER;
  *on = raw()->enable_content_bids();
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::SetEnableContentBids(bool on) {
  // A site-targeted campaign bids per thousand impressions, never per click.
  if (on && raw()->targeting() == 1) return NS_OK;
  raw()->set_enable_content_bids(on);
  // Asking for content bids joins the content network; turning them off leaves the network choice
  // alone.
  if (on) raw()->set_opt_in_content(true);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetOptInSearch(int16_t* choice) {
  if (!choice) return NS_ERROR_NULL_POINTER;
  const int32_t stored = raw()->opt_in_search();
  // Tested at full width, since narrowing first could turn a bad stored number into a valid
  // choice. On failure the out value is untouched.
  if (!ValidNetworkChoice(stored)) return NS_ERROR_INVALID_ARG;
  *choice = static_cast<int16_t>(stored);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::SetOptInSearch(int16_t choice) {
  if (!ValidNetworkChoice(choice)) return NS_ERROR_INVALID_ARG;
  // A site-targeted campaign cannot run on search.
  if (choice != RyxCampaignItem::kNetworkContent && raw()->targeting() == 1) return NS_OK;
  raw()->set_opt_in_search(choice);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetStatus(int16_t* status) {
  if (!status) return NS_ERROR_NULL_POINTER;
  const int32_t stored = raw()->status();
  if (!ValidCampaignStatus(stored)) return NS_ERROR_INVALID_ARG;
  *status = static_cast<int16_t>(stored);
  return NS_OK;
}

// An unknown status is an error, but a Scratchpad request that GetCanMakeScratchpad turns down is
// ignored with NS_OK. For example, a campaign with local id 12 in a NORMAL row keeps its status.
NS_IMETHODIMP WRyxCampaignItem::SetStatus(int16_t status) {
  if (!ValidCampaignStatus(status)) return NS_ERROR_INVALID_ARG;
  if (status == RyxCampaignItem::kStatusScratchpad) {
    bool can = false;
    // The result can go unchecked: the call fails only on a null pointer, and this one is not
    // null.
    GetCanMakeScratchpad(&can);
    if (!can) return NS_OK;
  }
  raw()->set_status(status);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetTargeting(int16_t* targeting) {
  if (!targeting) return NS_ERROR_NULL_POINTER;
  *targeting = static_cast<int16_t>(raw()->targeting());
  return NS_OK;
}

// A local id of -1 marks a campaign not yet stored, the one time its targeting may be chosen.
NS_IMETHODIMP WRyxCampaignItem::SetTargeting(int16_t targeting) {
  // The service fixes a campaign's kind when it is created.
  if (raw()->local_id() != -1) return NS_ERROR_UNEXPECTED;
  // The cast folds the negatives into the upper range: -1 becomes 65535 and is refused, so one
  // comparison admits just 0 and 1.
  if (static_cast<uint16_t>(targeting) > 1) return NS_ERROR_INVALID_ARG;
  raw()->set_targeting(targeting);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetIsCpm(bool* cpm) {
  if (!cpm) return NS_ERROR_NULL_POINTER;
  *cpm = raw()->targeting() == 1;
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetLanguages(nsAString& languages) {
  ToScript(raw()->languages(), languages);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::SetLanguages(const nsAString& languages) {
  if (!IsXmlText(languages)) return NS_ERROR_INVALID_ARG;
  raw()->set_languages(FromScript(languages));
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetCountries(nsAString& countries) {
  ToScript(raw()->countries(), countries);
  return NS_OK;
}

// The text is checked first, so refused countries leave the complex target flag as it was.
NS_IMETHODIMP WRyxCampaignItem::SetCountries(const nsAString& countries) {
  if (!IsXmlText(countries)) return NS_ERROR_INVALID_ARG;
  raw()->set_countries(FromScript(countries));
  // The user's countries replace whatever else the downloaded target held.
  raw()->set_complex_geo_target(false);
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetComplexGeoTarget(bool* complex) {
  if (!complex) return NS_ERROR_NULL_POINTER;
  *complex = raw()->complex_geo_target();
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetWarnBeforeDeletion(bool* warn) {
  if (!warn) return NS_ERROR_NULL_POINTER;
  // The local variable hides the method of the same name, hence the explicit this.
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  // A missing row answers -1: warn rather than not.
  *warn = statements->BindOneReturnIntHelper(Statements::kGetWarnBeforeDeletionCampaign,
                                             raw()->local_id()) != 0;
  return NS_OK;
}

// True for a campaign not yet stored (local id -1) and for one whose row is NEW or PROPOSED_NEW.
// SetStatus relies on this answer.
NS_IMETHODIMP WRyxCampaignItem::GetCanMakeScratchpad(bool* can) {
  if (!can) return NS_ERROR_NULL_POINTER;
  const int32_t state = raw()->state();
  *can = raw()->local_id() == -1 || state == NEW || state == PROPOSED_NEW;
  return NS_OK;
}

NS_IMETHODIMP WRyxCampaignItem::GetNegativeLocalIds(uint32_t* count, int32_t** ids) {
  if (!count || !ids) return NS_ERROR_NULL_POINTER;
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  std::vector<int32_t> found;
  // The ids are gathered in a local vector, so they must be copied out before returning.
  statements->GetContainedIdsCampaignNegative(raw()->local_id(), &found, false);
  return item_arrays::CopyIds(found, count, ids);
}

NS_IMETHODIMP WRyxCampaignItem::GetNegativeWebsiteLocalIds(uint32_t* count, int32_t** ids) {
  if (!count || !ids) return NS_ERROR_NULL_POINTER;
  Statements* statements = this->statements();
  if (!statements) return NS_ERROR_UNEXPECTED;
  std::vector<int32_t> found;
  statements->GetContainedIdsCampaignNegativeWebsite(raw()->local_id(), &found, false);
  return item_arrays::CopyIds(found, count, ids);
}

// The outputs are cleared before the database is looked up, so that failure leaves a zero count
// and null arrays. Here the count comes last, unlike in the other list getters.
NS_IMETHODIMP WRyxCampaignItem::GetAdGroupLocalIds(nsIPropertyBag2* filter, int32_t** ids,
                                                   PRUnichar*** names, uint32_t* count) {
  if (!ids || !names || !count) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *ids = nullptr;
  *names = nullptr;
  Database* database = this->database();
  if (!database) return NS_ERROR_UNEXPECTED;

  const bool blending = database->account().has_updates() == UPDATES_PROPOSALS;
  // The id comes from the ad group's own row and the name from the version shown, so a pending
  // rename appears under the existing id. The question mark is bound to the campaign's local id
  // below.
  std::string sql = BuildAdGroupsQuery(filter, blending, "ag.localid, vag.name", "?");
  sql.append(kAdGroupsByShownName);

  const int32_t campaign_id = raw()->local_id();
  return item_arrays::ListIdsAndNames(database, sql, &campaign_id, ids, names, count);
}

// Turns the item into one fit for pasting as a new campaign: it drops the service's id and settles
// the status and start date.
NS_IMETHODIMP WRyxCampaignItem::ClipboardMutate() {
  RyxCampaignItem* campaign = raw();
  campaign->set_campaign_id(-1);
  // A paused campaign stays paused in the copy; each other status, Suspended and Scratchpad
  // included, becomes Active.
  if (campaign->status() != RyxCampaignItem::kStatusPaused) {
    campaign->set_status(RyxCampaignItem::kStatusActive);
  }
  // A copy cannot start in the past; 0 starts it at once.
  if (campaign->start_date() <= DateUtils::XDaysAgoAsInt(0)) campaign->set_start_date(0);
  return NS_OK;
}

// The row state widens the status test: a Suspended campaign can be deleted only while its row is
// NEW.
nsresult WRyxCampaignItem::GetDeletableImpl(bool* deletable) {
  const int32_t status = raw()->status();
  *deletable = status == RyxCampaignItem::kStatusActive ||
               status == RyxCampaignItem::kStatusPaused ||
               status == RyxCampaignItem::kStatusScratchpad || raw()->state() == NEW;
  return NS_OK;
}
