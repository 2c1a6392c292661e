// The commit-time coordination checker: collects, during one SQL transaction
// of the account connection, which parents had children written, so that the
// codes that depend on an item's siblings are recomputed once, just before
// the commit.
//
// Statements owns one, clears it when a transaction begins and runs its
// post-processing when the transaction ends. The switch is not reset by a
// transaction. Used only by the thread that owns the Statements; nothing
// here fails.
#ifndef STORE_DB_COORDINATION_CHECKER_H_
#define STORE_DB_COORDINATION_CHECKER_H_

#include <cstdint>
#include <set>

class Statements;

class DbCoordinationChecker {
 public:
  // Enabled, nothing touched.
  DbCoordinationChecker();

  DbCoordinationChecker(const DbCoordinationChecker&) = delete;
  DbCoordinationChecker& operator=(const DbCoordinationChecker&) = delete;

  // Forgets every touched parent; the switch stays as it is.
  void Clear();

  // Notes a written item so that the commit rechecks its parent. Each item
  // kind's SetUpPostProcessing calls the one for its kind with itself; while
  // the switch is off nothing is noted. They are templates over the item
  // class so that this header needs none of the item headers.
  //
  // A campaign: the campaign names are rechecked.
  template <class CampaignItem>
  void NoteCampaignItem(const CampaignItem* campaign);
  // An ad group: its campaign's ad group names.
  template <class AdGroupItem>
  void NoteAdGroupItem(const AdGroupItem* ad_group);
  // A keyword: its ad group's keywords, or its campaign's negatives for a
  // campaign-level keyword.
  template <class KeywordItem>
  void NoteKeywordItem(const KeywordItem* keyword);
  // A website: likewise with the website sets.
  template <class WebsiteItem>
  void NoteWebsiteItem(const WebsiteItem* website);
  // A creative: its ad group's creative presence.
  template <class CreativeItem>
  void NoteCreativeItem(const CreativeItem* creative);

  // Recomputes the sibling-dependent codes of the touched parents through
  // |statements|, inside the transaction being committed. Does nothing while
  // the switch is off. The sets stay until the next Clear.
  void DoPostProcessing(Statements* statements);

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

  const std::set<int32_t>& negative_website_campaigns() const {
    return negative_website_campaigns_;
  }
  const std::set<int32_t>& keyword_ad_groups() const { return keyword_ad_groups_; }
  const std::set<int32_t>& website_ad_groups() const { return website_ad_groups_; }
  const std::set<int32_t>& creative_ad_groups() const { return creative_ad_groups_; }

 private:
  bool enabled_;
  // Set, while enabled, when a campaign was written.
  int32_t campaigns_touched_;
  // Campaigns whose ad groups were written.
  std::set<int32_t> ad_group_campaigns_;
  // Campaigns whose campaign negative keywords were written.
  std::set<int32_t> negative_keyword_campaigns_;
  // Campaigns whose campaign negative websites were written.
  std::set<int32_t> negative_website_campaigns_;
  // Ad groups whose keywords were written.
  std::set<int32_t> keyword_ad_groups_;
  // Ad groups whose websites were written.
  std::set<int32_t> website_ad_groups_;
  // Ad groups whose creatives were written.
  std::set<int32_t> creative_ad_groups_;
};

template <class CampaignItem>
void DbCoordinationChecker::NoteCampaignItem(const CampaignItem* /*campaign*/) {
  // Sticky: a campaign written while the switch was off must not hide one
  // written earlier in the transaction while it was on.
  if (enabled_) campaigns_touched_ = 1;
}

template <class AdGroupItem>
void DbCoordinationChecker::NoteAdGroupItem(const AdGroupItem* ad_group) {
  if (enabled_ && ad_group) ad_group_campaigns_.insert(ad_group->local_campaign_id());
}

template <class KeywordItem>
void DbCoordinationChecker::NoteKeywordItem(const KeywordItem* keyword) {
  if (!enabled_ || !keyword) return;
  if (keyword->is_campaign_negative()) {
    negative_keyword_campaigns_.insert(keyword->local_campaign_id());
  } else {
    keyword_ad_groups_.insert(keyword->local_ad_group_id());
  }
}

template <class WebsiteItem>
void DbCoordinationChecker::NoteWebsiteItem(const WebsiteItem* website) {
  if (!enabled_ || !website) return;
  if (website->is_campaign_negative()) {
    negative_website_campaigns_.insert(website->local_campaign_id());
  } else {
    website_ad_groups_.insert(website->local_ad_group_id());
  }
}

template <class CreativeItem>
void DbCoordinationChecker::NoteCreativeItem(const CreativeItem* creative) {
  if (enabled_ && creative) creative_ad_groups_.insert(creative->local_ad_group_id());
}

#endif  // STORE_DB_COORDINATION_CHECKER_H_
