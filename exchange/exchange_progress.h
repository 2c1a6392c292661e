// How far the running (or the last) export or import has come: the items
// the exporter's formatter wrote, or the reader handed to its importer,
// per kind. Written by the thread running the export or import, read by
// any other thread without a lock while it runs.
//
// Every value is a whole atomic word, so a reader sees the old or the new
// count of each kind; the kinds are not a consistent snapshot of one moment,
// which a progress line does not need.
#ifndef EXCHANGE_EXCHANGE_PROGRESS_H_
#define EXCHANGE_EXCHANGE_PROGRESS_H_

#include <atomic>
#include <cstdint>

class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;

struct ExchangeProgress {
  // Positions of |values|. Negative keywords and websites include the
  // campaign-level ones.
  enum Kind {
    kCampaigns = 0,
    kAdGroups,
    kTextAds,
    kKeywords,
    kNegativeKeywords,
    kWebsites,
    kNegativeWebsites,
    kKindCount,
  };

  ExchangeProgress() { Reset(); }

  // The kind |item| is counted under.
  static Kind KindOf(const RyxCampaignItem& item);
  static Kind KindOf(const RyxAdGroupItem& item);
  static Kind KindOf(const RyxCreativeItem& item);
  static Kind KindOf(const RyxKeywordItem& item);
  static Kind KindOf(const RyxWebsiteItem& item);

  // Every count 0. By the writing thread, before a run.
  void Reset() {
    for (auto& value : values) value.store(0, std::memory_order_relaxed);
  }
  // One more item of |kind|. By the writing thread.
  void Add(Kind kind) { values[kind].fetch_add(1, std::memory_order_relaxed); }
  // Any thread.
  int32_t Get(Kind kind) const { return values[kind].load(std::memory_order_relaxed); }

  std::atomic<int32_t> values[kKindCount];
};

#endif  // EXCHANGE_EXCHANGE_PROGRESS_H_
