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

  // Recomputes the sibling-dependent codes of the touched parents through
  // |statements|, inside the transaction being committed. Does nothing while
  // the switch is off. The sets stay until the next Clear.
  void DoPostProcessing(Statements* statements);

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

  int32_t campaigns_touched() const { return campaigns_touched_; }
  const std::set<int32_t>& ad_group_campaigns() const { return ad_group_campaigns_; }
  const std::set<int32_t>& negative_keyword_campaigns() const {
    return negative_keyword_campaigns_;
  }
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

#endif  // STORE_DB_COORDINATION_CHECKER_H_
