// An importer that writes down what the reader delivers, one line each.
#ifndef EXCHANGE_TESTS_RECORDING_IMPORT_H_
#define EXCHANGE_TESTS_RECORDING_IMPORT_H_

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/ryx_import.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

// Lines stay in the order of the reader's calls, so a test can check nesting as well as content.
// The item and container callbacks return NS_OK, while the account and completion callbacks return
// results a test can set beforehand to see how the reader reacts.
class RecordingImport : public RyxImport {
 public:
  nsresult StartAccount(ImportOperation operation, AccountItem* account) override {
    Log("account " + std::to_string(operation) + " " + std::to_string(account->customer_id()) +
        " " + account->account_email() + " " + std::to_string(account->last_download()));
    return account_result;
  }
  // Containers appear by enum number: container 2, when incomplete, gives "start 2 incomplete" and
  // later "end 2".
  nsresult StartContainer(Container container, bool incomplete) override {
    Log("start " + std::to_string(container) + (incomplete ? " incomplete" : ""));
    return NS_OK;
  }
  nsresult EndContainer(Container container) override {
    Log("end " + std::to_string(container));
    return NS_OK;
  }
  // Each value has a letter before it, so an empty one still shows. Targeting 0, status 0, budget
  // 5000000 and no lists end the line with "t0 s0 b5000000 l c".
  nsresult OnCampaign(RyxCampaignItem* item, FieldMask mask, RyxCampaignItem* original,
                      FieldMask original_mask) override {
    Log("campaign " + Item(*item, mask, original, original_mask) + " " + item->name() + " t" +
        std::to_string(item->targeting()) + " s" + std::to_string(item->status()) + " b" +
        std::to_string(item->daily_budget()) + " l" + item->languages() + " c" + item->countries());
    return NS_OK;
  }
  // Both bids are written whatever the targeting, so a value delivered in the wrong bid field
  // shows up.
  nsresult OnAdGroup(RyxAdGroupItem* item, FieldMask mask, RyxAdGroupItem* original,
                     FieldMask original_mask) override {
    Log("adgroup " + Item(*item, mask, original, original_mask) + " " + item->name() + " cpc" +
        std::to_string(item->max_cpc()) + " cpm" + std::to_string(item->max_cpm()) + " s" +
        std::to_string(item->status()));
    return NS_OK;
  }
  // Flags appear only when set: a negative "used" without a bid reads "used negative cpc0". The
  // old text follows "was" only when the reader passes an original. Match type is not in the line.
  nsresult OnKeyword(RyxKeywordItem* item, FieldMask mask, RyxKeywordItem* original,
                     FieldMask original_mask) override {
    Log(std::string("keyword ") + Item(*item, mask, original, original_mask) + " " + item->text() +
        (item->negative() ? " negative" : "") + (item->is_campaign_negative() ? " campaign" : "") +
        " cpc" + std::to_string(item->max_cpc()) +
        (original ? " was " + original->text() : std::string()));
    return NS_OK;
  }
  nsresult OnWebsite(RyxWebsiteItem* item, FieldMask mask, RyxWebsiteItem* original,
                     FieldMask original_mask) override {
    Log("website " + Item(*item, mask, original, original_mask) + " " + item->url() +
        (item->is_campaign_negative() ? " campaign" : ""));
    return NS_OK;
  }
  nsresult OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem* original,
                    FieldMask original_mask) override {
    Log("textad " + Item(*item, mask, original, original_mask) + " " + item->headline() + " s" +
        std::to_string(item->status()));
    return NS_OK;
  }
  nsresult OnComplete(nsresult result) override {
    char text[32];
    // The result is eight hex digits, so success reads "complete 00000000" and 0x810D01FB reads
    // "complete 810d01fb".
    std::snprintf(text, sizeof(text), "complete %08x", result);
    Log(text);
    // Counted apart from the lines, so a test can check directly that completion came exactly
    // once.
    ++completions;
    return complete_result;
  }

  // The lines that stand for items (not containers or the account).
  size_t ItemCount() const {
    size_t count = 0;
    for (const std::string& line : lines) {
      // rfind at position 0 matches only the start of a line, so the " campaign" flag ending a
      // keyword line does not count it twice. A callback for a new kind of item needs its prefix
      // added here.
      count += line.rfind("campaign ", 0) == 0 || line.rfind("adgroup ", 0) == 0 ||
               line.rfind("keyword ", 0) == 0 || line.rfind("website ", 0) == 0 ||
               line.rfind("textad ", 0) == 0;
    }
    return count;
  }

  std::vector<std::string> lines;
  int completions = 0;
  // Set before the import runs, to have StartAccount answer with a failure.
  nsresult account_result = NS_OK;
  nsresult complete_result = NS_OK;

 private:
  void Log(const std::string& line) { lines.push_back(line); }
  // The part common to every kind of item: state 1, service id 100, local id 7 and mask 5 give
  // "st1 id100 local7 m5". An original with mask 4 adds " orig st1 m4". Without an original its
  // mask is not written, even if it is not zero.
  static std::string Item(const RyxDbItem& item, FieldMask mask, const RyxDbItem* original,
                          FieldMask original_mask) {
    char text[96];
    // The longest possible values take about 70 characters, so the buffer holds them. The format
    // needs FieldMask to be 64 bits wide.
    std::snprintf(text, sizeof(text), "st%d id%" PRId64 " local%d m%" PRIx64, item.state(),
                  item.NonLocalId(), item.local_id(), mask);
    std::string out = text;
    if (original) {
      std::snprintf(text, sizeof(text), " orig st%d m%" PRIx64, original->state(), original_mask);
      out += text;
    }
    return out;
  }
};

#endif  // EXCHANGE_TESTS_RECORDING_IMPORT_H_
