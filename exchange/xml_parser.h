// Reads an archive or sharing file and delivers it to a RyxImport: the
// document is checked against a fixed state machine, every value is
// checked, and the first fault stops the whole import with its code (501
// syntax, 502 too new, 503 content; 500 for a damaged or oversized
// container). Text and nesting are capped, and a document type declaration
// is refused, so no input can make the reader hold unbounded memory.
//
// Threads: the calling thread only; the object is not shared, except for
// the progress counts, which other threads may read during the parse.
#ifndef EXCHANGE_XML_PARSER_H_
#define EXCHANGE_XML_PARSER_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "exchange/exchange_progress.h"
#include "exchange/ryx_import.h"
#include "exchange/xml_data.h"
#include "platform/expat_driver.h"
#include "platform/nsIExpatSink.h"
#include "platform/nsIFile.h"
#include "platform/nsIInputStream.h"

class AbstractCriterionItem;
class RyxDbItem;

class XMLParser : public nsIExpatSink {
 public:
  static constexpr size_t kDefaultMaxText = XMLData::kMaxTextBytes;
  static constexpr size_t kDefaultMaxDepth = 256;

  // Takes the first reference itself, so a parser on the stack survives
  // the references others take and drop.
  explicit XMLParser(RyxImport* import);
  ~XMLParser() override;
  // The tag map points into the parser's own names.
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++ref_count_; }
  NS_IMETHOD_(nsrefcnt) Release() override;

  // Parses |file|: a zip container (its "data.xml", else its first entry)
  // or a plain XML file. Success; a module-200 code (500 for a damaged or
  // oversized container, 501-503, or a callback's); NS_ERROR_FAILURE for a
  // document that ended early; or the platform's failure to open the file.
  // OnComplete gets the result whenever the document was read. The entry
  // is inflated once, as it is parsed: a container refused by its
  // directory delivers nothing, one whose data is found damaged or
  // oversized part-way may have delivered the items before that point,
  // and OnComplete then gets 500.
  nsresult ParseFile(nsIFile* file);
  // Parses |stream| and calls OnComplete; the same results.
  nsresult ParseStream(nsIInputStream* stream);

  // Where each item delivered to the import is counted; null for nowhere
  // (not owned). Counts are added to, never reset here.
  void set_progress(ExchangeProgress* progress) { progress_ = progress; }

  // The item element the parse stopped in, in words ("the keyword at line
  // 12 (id 2147496880, operation add)"), the file's attribute values
  // bounded but not escaped; empty when it stopped outside one or did not
  // stop.
  const std::string& refused_item() const { return refused_item_; }

  void SetMaxTextForTesting(size_t bytes) { max_text_ = bytes; }
  void SetMaxDepthForTesting(size_t depth) { max_depth_ = depth; }
  void SetZipLimitsForTesting(uint32_t entries, uint64_t inflated) {
    max_entries_ = entries;
    max_inflated_ = inflated;
  }

  NS_IMETHOD HandleStartElement(const char* name, const char** attributes, uint32_t count) override;
  NS_IMETHOD HandleEndElement(const char* name) override;
  NS_IMETHOD HandleCharacterData(const char* data, uint32_t length) override;
  NS_IMETHOD HandleDoctype(const char* name) override;
  NS_IMETHOD ReportError(const char* message, uint32_t line) override;

 private:
  typedef nsresult (XMLParser::*Handler)();
  struct Transition {
    int state;
    int tag;
    Handler handler;
    int next;
  };
  struct ContainerOperation {
    RyxImport::Container container;
    bool incomplete;
    bool start;
  };
  // Which data element of an item is being read.
  enum DataType { kNoData = 0, kEditedData = 1, kOriginalData = 2 };

  static const std::vector<Transition>& StateMachine();
  static const Transition* GetTransition(int state, int tag);

  // An element name as expat gives it: the namespace, the separator and
  // the local name, whole.
  struct TagSlot {
    const char* name;
    size_t length;
    int tag;
  };
  // Room for the element names, with enough empty slots to end each probe soon.
  static constexpr size_t kTagSlots = 128;
  static size_t TagSlotOf(const char* local, size_t length);
  void AddTagName(const char* local, int tag);
  int ResolveTagName(const char* name) const;
  nsresult OnStartElement(int tag);
  nsresult OnEndElement(int tag);
  nsresult Abort(nsresult code);
  const char* Attribute(const char* name) const;

  // Handlers of the state machine.
  nsresult OnXVData();
  nsresult OnAccount();
  nsresult OnContainerStart();
  nsresult OnContainerEnd();
  nsresult OnCampaignStart();
  nsresult OnCampaignEnd();
  nsresult OnCampaignCriteria();
  nsresult OnAdGroupsStart();
  nsresult OnCampaignDataStart();
  nsresult OnAdGroupStart();
  nsresult OnAdGroupCriteria();
  nsresult OnCriteria();
  nsresult OnAdGroupDataStart();
  nsresult OnAdGroupDataComplete();
  nsresult OnKeywordStart();
  nsresult OnKeywordData();
  nsresult OnKeywordEnd();
  nsresult OnWebsiteStart();
  nsresult OnWebsiteData();
  nsresult OnWebsiteEnd();
  nsresult OnTextAdStart();
  nsresult OnTextAdData();
  nsresult OnTextAdEnd();
  nsresult OnCampaignName();
  nsresult OnCampaignDailyBudget();
  nsresult OnCampaignStartDate();
  nsresult OnCampaignEndDate();
  nsresult OnNetworkTargetingStart();
  nsresult OnCampaignNetworkType();
  nsresult OnCampaignContentBids();
  nsresult OnCampaignStatus();
  nsresult OnLanguageTargetingStart();
  nsresult OnCampaignLanguageCountryCode();
  nsresult OnLanguageTargetingEnd();
  nsresult OnGeoTargetingStart();
  nsresult OnCountriesEnd();
  nsresult OnAdGroupName();
  nsresult OnAdGroupMaxCPC();
  nsresult OnAdGroupMaxContentCPC();
  nsresult OnAdGroupMaxCPM();
  nsresult OnAdGroupStatus();
  nsresult OnKeywordText();
  nsresult OnKeywordMatchType();
  nsresult OnKeywordMaxCPC();
  nsresult OnWebsiteURL();
  nsresult OnWebsiteMaxCPM();
  nsresult OnCriterionDestinationURL();
  nsresult OnCriterionExemptionRequest();
  nsresult OnCriterionPaused();
  nsresult OnTextAdHeadline();
  nsresult OnTextAdDescription1();
  nsresult OnTextAdDescription2();
  nsresult OnTextAdDisplayURL();
  nsresult OnTextAdDestinationURL();
  nsresult OnTextAdExemptionRequest();
  nsresult OnTextAdStatus();
  nsresult OnTextAdDeleted();
  nsresult OnComment();

  // Reads an item's "id", "moveid" and "operation" into it; 503 for any
  // the file's kind does not allow.
  nsresult ParseIdAndOperation(RyxDbItem* item, bool id_optional, bool id_is_32_bits);
  // Starts a data element of the item; |original| receives a new original
  // (of the kind |make| makes) for "original" data. Returns the item to fill.
  template <class Item>
  nsresult OnItemDataStart(std::unique_ptr<Item>* item, std::unique_ptr<Item>* original,
                           Item** filling);
  nsresult OnCampaignDataComplete(FieldMask mask, FieldMask original_mask);
  nsresult DeliverContainer(const ContainerOperation& operation);
  RyxImport::Container ContainerFromTag() const;
  // Checks and records |bit| in the current seen mask: 503 when present.
  nsresult See(FieldMask bit);
  nsresult ParseMicros(int64_t* value) const;
  // Counts |item| once the import took it (|rv| a success); returns |rv|.
  template <class Item>
  nsresult Counted(nsresult rv, const Item* item);

  // Notes the item element of |tag| starting, with its line, for
  // refused_item; nothing for another element. Its words are made only on
  // a refusal.
  void NoteItemStart(int tag);
  // The refused item in words, from what NoteItemStart kept.
  std::string RefusedItemWords() const;

  nsrefcnt ref_count_ = 1;
  RyxImport* import_;
  // The item element being read (its kind in words, null outside one),
  // and what names it: its line and the first bytes of its "id" and
  // "operation" values, enough to bound them.
  const char* item_kind_ = nullptr;
  uint32_t item_line_ = 0;
  bool item_has_id_ = false;
  bool item_has_operation_ = false;
  std::string item_id_;
  std::string item_operation_;
  size_t item_depth_ = 0;  // the element stack's size with it on
  std::string refused_item_;
  ExchangeProgress* progress_ = nullptr;
  RyxImport::ImportOperation operation_ = RyxImport::IMPORT_ARCHIVE;
  ExpatDriver* driver_ = nullptr;
  nsresult result_ = 1;
  int skip_depth_ = 0;
  const char** attributes_ = nullptr;
  uint32_t attribute_count_ = 0;
  int tag_ = -1;
  std::string text_;
  std::vector<int> tag_stack_;
  int state_ = 0;
  std::vector<int> state_stack_;
  bool in_ad_group_ = false;

  std::unique_ptr<RyxCampaignItem> campaign_, campaign_original_;
  std::unique_ptr<RyxAdGroupItem> ad_group_, ad_group_original_;
  std::unique_ptr<RyxKeywordItem> keyword_, keyword_original_;
  std::unique_ptr<RyxWebsiteItem> website_, website_original_;
  std::unique_ptr<RyxCreativeItem> text_ad_, text_ad_original_;
  RyxCampaignItem* campaign_filling_ = nullptr;
  RyxAdGroupItem* ad_group_filling_ = nullptr;
  RyxKeywordItem* keyword_filling_ = nullptr;
  RyxWebsiteItem* website_filling_ = nullptr;
  RyxCreativeItem* text_ad_filling_ = nullptr;
  AbstractCriterionItem* criterion_ = nullptr;
  RyxDbItem* comment_item_ = nullptr;

  int32_t targeting_ = 0;
  bool targeting_undecided_ = false;
  FieldMask saved_campaign_seen_[3] = {};
  std::deque<ContainerOperation> queued_;
  bool criteria_negative_ = false;
  bool text_ad_status_read_ = false;
  bool text_ad_deleted_read_ = false;

  int data_types_read_ = 0;
  FieldMask seen_[3] = {};
  DataType current_data_ = kNoData;
  std::set<std::string> codes_;
  // The tag map: expanded element names to tag ids, in open addressing,
  // slotted by their local names.
  std::string tag_names_[XMLData::kElementCount];
  TagSlot tag_slots_[kTagSlots] = {};

  size_t max_text_ = kDefaultMaxText;
  size_t max_depth_ = kDefaultMaxDepth;
  uint32_t max_entries_ = 1000;
  uint64_t max_inflated_ = 2ull << 30;
};

#endif  // EXCHANGE_XML_PARSER_H_
