// The bulk sheet: one tab-separated line per campaign, ad group, keyword,
// website and text ad, with fixed columns chosen by the flags given to Init
// and a column naming each line's local change.
//
// Threads: one at a time (the exporting or user-interface thread).
#ifndef EXCHANGE_CSV_FORMATTER_H_
#define EXCHANGE_CSV_FORMATTER_H_

#include <array>
#include <cstdint>
#include <string>

#include "exchange/ryx_formatter.h"

class CSVFormatter : public RyxFormatter {
 public:
  // Flags given to Init, beyond the item kinds.
  enum BulksheetFlags {
    kCampaigns = 0x1,
    kAdGroups = 0x2,
    kKeywords = 0x4,
    kNegativeKeywords = 0x8,
    kTextAds = 0x10,
    kWebsites = 0x20,
    kCampaignNegativeWebsites = 0x40,
    kHeader = 0x10000,
    kStatusColumns = 0x20000,
    kSuggestedChanges = 0x40000,
    kComment = 0x80000,
  };
  static constexpr int kColumnCount = 24;

  // The line's columns, kept from one line to the next until cleared, so a
  // campaign's and an ad group's names reach the lines of their children.
  class LineBuilder {
   public:
    void set_enabled(uint32_t mask) { enabled_ = mask & 0xFFFFFF; }
    uint32_t enabled() const { return enabled_; }
    // Stores |text| only in an enabled column below 24.
    void SetField(int index, const std::string& text);
    // Empties every column whose bit is in |mask|.
    void ClearFields(uint32_t mask);
    // The enabled columns joined by TABs, escaped; no TABs after the last
    // non-empty one.
    std::string GetString() const;
    // Quotes a field holding a quote, TAB, comma, CR or LF, doubling quotes.
    static std::string EscapeCSVField(const std::string& field);

   private:
    std::array<std::string, kColumnCount> fields_;
    uint32_t enabled_ = 0;
  };

  CSVFormatter() = default;

  // "UTF-16".
  const char* GetPreferredCharset() const override { return "UTF-16"; }
  // The base's checks, then the header line when asked for (its failure).
  nsresult Init(nsIUnicharOutputStream* stream, int flags) override;
  nsresult WriteAccount(const AccountItem& account) override;
  nsresult WriteCampaign(RyxCampaignItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteAdGroup(RyxAdGroupItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteKeyword(RyxKeywordItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteWebsite(RyxWebsiteItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteTextAd(RyxCreativeItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult SetCampaignParentFields(RyxCampaignItem* item) override;
  nsresult SetAdGroupParentFields(RyxAdGroupItem* item) override;
  nsresult StartContainer(Container container, bool incomplete) override;
  nsresult EndContainer(Container container) override;

  // Micros as units and two truncated decimals; 64-bit, one sign.
  static std::string FormatMoney(int64_t micros);
  // "edit", "delete", "add" or empty, from a row state.
  static std::string FormatState(int32_t state);
  static std::string FormatCampaignStatus(int32_t status);
  static std::string FormatAdGroupStatus(int32_t status);
  static std::string FormatCriterionStatus(int32_t status);

  const LineBuilder& builder() const { return builder_; }

 private:
  void InitBuilder(int flags);
  nsresult WriteHeader();
  nsresult WriteLineFromBuilder();

  LineBuilder builder_;
  bool campaign_site_targeted_ = false;
};

#endif  // EXCHANGE_CSV_FORMATTER_H_
