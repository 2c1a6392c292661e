// The writer of the XML archive ("data") and sharing file ("changes"): one
// declaration line, then the whole document on one line. Containers are
// opened lazily, with the first item written into them, so the walk needs
// no look-ahead.
//
// Text that XML cannot carry (C0 controls other than TAB, LF and CR), and
// element text longer than the reader takes (XMLData::kMaxTextBytes), fail
// the write, naming the item and the field on standard error, instead of
// producing a file no reader accepts.
//
// Threads: one at a time (the exporting thread).
#ifndef EXCHANGE_XML_FORMATTER_H_
#define EXCHANGE_XML_FORMATTER_H_

#include <cstdint>
#include <string>

#include "exchange/ryx_formatter.h"

class XMLFormatter : public RyxFormatter {
 public:
  enum Subformat { kArchive = 0, kSharing = 1 };
  typedef int Position;
  static constexpr int kPositionCount = 17;

  // Builds the UTF-8 text and hands it to the stream in chunks of at least
  // 1024 bytes.
  class XMLSerializer {
   public:
    void set_stream(nsIUnicharOutputStream* stream) { stream_ = stream; }
    // Each returns the failure of a flush, or NS_ERROR_ILLEGAL_VALUE for text
    // XML cannot carry.
    nsresult WriteElementStart(const char* name);
    nsresult WriteAttribute(const char* name, const std::string& value);
    nsresult WriteText(const std::string& text);
    nsresult WriteElementEnd(const char* name);
    nsresult Close() { return FlushBuffer(); }
    // Appends |text| escaped for element text or (|attribute|) a value;
    // false, appending nothing, for a control character.
    static bool EscapeAndAppend(const std::string& text, bool attribute, std::string* out);

   private:
    nsresult FlushIfFull();
    nsresult FlushBuffer();

    nsIUnicharOutputStream* stream_ = nullptr;
    std::string buffer_;
    bool start_tag_open_ = false;
  };

  explicit XMLFormatter(Subformat subformat);

  // The base's checks, then the declaration and the root element.
  nsresult Init(nsIUnicharOutputStream* stream, int flags) override;
  // Every write: NS_ERROR_UNEXPECTED before Init or for structural misuse
  // (a state without an operation, a negative ad-group website), the
  // serializer's failure otherwise.
  nsresult WriteAccount(const AccountItem& account) override;
  nsresult WriteCampaign(RyxCampaignItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteAdGroup(RyxAdGroupItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteKeyword(RyxKeywordItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteWebsite(RyxWebsiteItem* item, RyxDbItem* related, FieldMask mask) override;
  nsresult WriteTextAd(RyxCreativeItem* item, RyxDbItem* related, FieldMask mask) override;
  // NS_ERROR_UNEXPECTED for a container without a position here.
  nsresult StartContainer(Container container, bool incomplete) override;
  nsresult EndContainer(Container container) override;
  // Closes every open element, flushes and closes the stream; the first
  // failure.
  nsresult Close() override;

  static std::string FormatMicros(int64_t value);
  static std::string FormatDate(int32_t value);
  // The ad-group fields the format carries in a campaign of |targeting|
  // (1 site-targeted): only the bids of that targeting. A reader compares
  // no others.
  static FieldMask AdGroupFieldsCarried(int32_t targeting);

 private:
  struct Level {
    const char* name;
    Position parent;
    bool item;
  };
  static const Level kHierarchy[kPositionCount];

  nsresult WriteRoot();
  Position FindCommonParent(Position a, Position b) const;
  nsresult Unwind(Position target);
  nsresult WritePending(Position target);
  nsresult Transition(Position target);
  Position ContainerToPosition(Container container) const;
  nsresult WriteIdAndOperation(const RyxDbItem& item, int64_t service_id, int32_t move_id);
  nsresult WriteElementAndText(const char* name, const std::string& text);
  nsresult WriteDataElementStart(const char* name, State state);
  nsresult WriteComment(const RyxDbItem& item);
  nsresult WriteCampaignData(const RyxCampaignItem& item, FieldMask mask);
  nsresult WriteAdGroupData(const RyxAdGroupItem& item, FieldMask mask);
  nsresult WriteKeywordData(const RyxKeywordItem& item, FieldMask mask);
  nsresult WriteWebsiteData(const RyxWebsiteItem& item, FieldMask mask);
  nsresult WriteTextAdData(const RyxCreativeItem& item, FieldMask mask);
  // The id pairing the halves of a move: the MOVED_FROM row's local id.
  static int32_t MoveId(const RyxDbItem& item, const RyxDbItem* related);
  // Reports which item and field carried text that cannot be written.
  nsresult Refuse(nsresult rv, const char* kind, const RyxDbItem& item);

  const Subformat subformat_;
  bool incomplete_[kPositionCount] = {};
  Position current_ = -1;
  Position written_ = -1;
  bool site_targeted_ = false;
  // The element whose text the current write refused, and whether for its
  // length; kept for Refuse's message.
  const char* refused_field_ = nullptr;
  bool refused_too_long_ = false;
  XMLSerializer serializer_;
};

#endif  // EXCHANGE_XML_FORMATTER_H_
