// The interface the exporters drive: turns store items into the text of one
// export format on a Unicode output stream. CreateFormatter makes the
// formatter of an export format code.
//
// Calling order: Init once; WriteAccount once; nested containers, each
// opened by StartContainer and closed by EndContainer, an item's child
// containers after the item; Close once, also after a failed write.
//
// Threads: one at a time (the exporting thread); nothing is locked.
#ifndef EXCHANGE_RYX_FORMATTER_H_
#define EXCHANGE_RYX_FORMATTER_H_

#include <cstdint>
#include <string>

#include "platform/nsCOMPtr.h"
#include "platform/nsIUnicharOutputStream.h"
#include "store/items/ryx_db_item.h"

class AccountItem;
class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;

class RyxFormatter {
 public:
  enum Container {
    FC_CAMPAIGNS = 0,
    FC_AD_GROUPS = 1,
    FC_CREATIVES = 2,
    FC_NEGATIVE_KEYWORDS = 3,
    FC_KEYWORDS = 4,
    FC_NEGATIVE_WEBSITES = 5,
    FC_WEBSITES = 6,
  };

  // The seven item-kind bits of the flags given to Init.
  static constexpr int kItemKindFlags = 0x7F;

  // 1 the bulk sheet, 2 the archive, 3 the sharing file; null for any other
  // code. Owned by the caller.
  static RyxFormatter* CreateFormatter(int16_t format);

  RyxFormatter() = default;
  // Closes the stream when it is still held.
  virtual ~RyxFormatter();
  RyxFormatter(const RyxFormatter&) = delete;
  RyxFormatter& operator=(const RyxFormatter&) = delete;

  // The charset the stream must encode, null for the converter's default.
  virtual const char* GetPreferredCharset() const { return nullptr; }
  // NS_ERROR_NULL_POINTER for a null stream, NS_ERROR_INVALID_ARG when no
  // item-kind bit is set; a subclass adds the failure of its first lines.
  virtual nsresult Init(nsIUnicharOutputStream* stream, int flags);
  // Each write returns the stream's failure (NS_ERROR_FAILURE when it took
  // no text) or a format's refusal of the item. |related| is the item's
  // base or annex partner or null; |mask| the fields to write.
  virtual nsresult WriteAccount(const AccountItem& account) = 0;
  virtual nsresult WriteCampaign(RyxCampaignItem* item, RyxDbItem* related, FieldMask mask) = 0;
  virtual nsresult WriteAdGroup(RyxAdGroupItem* item, RyxDbItem* related, FieldMask mask) = 0;
  virtual nsresult WriteKeyword(RyxKeywordItem* item, RyxDbItem* related, FieldMask mask) = 0;
  virtual nsresult WriteWebsite(RyxWebsiteItem* item, RyxDbItem* related, FieldMask mask) = 0;
  virtual nsresult WriteTextAd(RyxCreativeItem* item, RyxDbItem* related, FieldMask mask) = 0;
  // Name the parents of the single items that follow; success.
  virtual nsresult SetCampaignParentFields(RyxCampaignItem* item);
  virtual nsresult SetAdGroupParentFields(RyxAdGroupItem* item);
  virtual nsresult StartContainer(Container container, bool incomplete) = 0;
  virtual nsresult EndContainer(Container container) = 0;
  // Closes and drops the stream: success without one, else the stream's
  // Close result.
  virtual nsresult Close();
  // Whether the last item write succeeded without writing the item (a
  // format leaves out items that carry nothing for it); clears the answer.
  bool TakeItemSkipped() {
    bool skipped = item_skipped_;
    item_skipped_ = false;
    return skipped;
  }

 protected:
  // Leaves the current item out: success, noted for TakeItemSkipped.
  nsresult SkipItem() {
    item_skipped_ = true;
    return NS_OK;
  }
  // Writes |line| and a line feed. The stream's failure, or NS_ERROR_FAILURE
  // when it did not take the text; either is reported on standard error.
  nsresult WriteLine(const nsAString& line);
  nsresult WriteLine(const std::string& utf8_line);

  nsIUnicharOutputStream* stream() const { return stream_; }
  int flags() const { return flags_; }

 private:
  // Writes |text| as it stands, reporting a failure as WriteLine does.
  nsresult WriteText(const nsAString& text);

  nsCOMPtr<nsIUnicharOutputStream> stream_;
  int flags_ = 0;
  bool item_skipped_ = false;
};

#endif  // EXCHANGE_RYX_FORMATTER_H_
