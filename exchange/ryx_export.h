// Writes the current account of a Database, or one campaign or ad group of
// it, to a file as a bulk sheet, an XML archive or a sharing file. The base
// walks the item tree (which tables in which order, containers, hidden
// rows, errors); subclasses choose rows and fields, formatters the text.
//
// The file is written as a new sibling and renamed over the target only
// once it is complete and on disk, so a failed export leaves the user's old
// file as it was. The store is only read.
//
// Threads: the calling thread (the user interface's, with its Database);
// nothing is locked or shared but the progress counts, which other threads
// may read while the export runs.
#ifndef EXCHANGE_RYX_EXPORT_H_
#define EXCHANGE_RYX_EXPORT_H_

#include <cstdint>
#include <map>
#include <string>

#include "exchange/exchange_progress.h"
#include "exchange/ryx_formatter.h"
#include "interfaces/WIZipWriter.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIFile.h"
#include "platform/nsIOutputStream.h"
#include "platform/nsIUnicharOutputStream.h"
#include "store/sql/statement.h"

class Database;
class Statements;
class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;

class RyxExport {
 public:
  enum Format : int16_t {
    FORMAT_BULKSHEET = 1,
    FORMAT_ARCHIVE = 2,
    FORMAT_SHARING = 3,
  };

  // What a subclass says about one container of items.
  struct ItemsInfo {
    bool complete = false;
    FieldMask field_mask = 0;
    std::string filter;
    std::string order;
  };

  // The store's catalogue, whose account connection the statement is
  // prepared on and stepped through (so that a failure of the file is kept
  // as the store failure), and the statement, inert until then; finalized
  // by its owner (Finalize, or when it goes).
  struct SQLStatement {
    Statements* db = nullptr;
    Statement stmt;
    void Finalize();
  };

  // Exports |db|'s current account in |format| to |file|: both ids -1 for
  // the whole account, a campaign's local id for one campaign, an ad group's
  // with its campaign's for one ad group. NS_ERROR_INVALID_ARG for a null
  // file or database, an unknown format, a campaign or ad group that is no
  // row of the account's view (states 1, 3-9), an ad group without its
  // campaign or of another campaign (no file is made); else the codes 302
  // and 401-406, the store's code (210-214) when the account file failed
  // under a read, or 400 for any other failure, a target that is not a
  // regular file (a folder, a device, a FIFO, a socket or a symbolic link)
  // among them (what stood there stays).
  // |progress|, when given, is reset and then counts each item written by
  // the formatter.
  static nsresult Export(int16_t format, nsIFile* file, Database* db, int32_t campaign_id,
                         int32_t ad_group_id, bool honor_prefs,
                         ExchangeProgress* progress = nullptr);
  // The exporter of |format| over |db| with its formatter, or null.
  static RyxExport* CreateExporter(int16_t format, Database* db);

  virtual ~RyxExport();
  RyxExport(const RyxExport&) = delete;
  RyxExport& operator=(const RyxExport&) = delete;

  virtual void SetContext(int32_t campaign_id, int32_t ad_group_id);
  // Where the items written are counted; null for nowhere (not owned).
  void set_progress(ExchangeProgress* progress) { progress_ = progress; }
  // Reads the three hide-deleted preferences; missing ones set no filter.
  virtual void SetHonorPrefs(bool honor);
  // Opens the output on |file|; the stream's or formatter's failure.
  virtual nsresult InitWithFile(nsIFile* file) = 0;
  // Initialises the formatter on |stream| with every bulk-sheet flag.
  // NS_ERROR_UNEXPECTED without a formatter, else the formatter's Init.
  virtual nsresult InitWithStream(nsIUnicharOutputStream* stream);
  // Writes the whole tree and closes the formatter: the first failure of
  // the walk, else the formatter's Close result.
  nsresult RunExport();
  // Finishes what the output needs after the formatter closed (the zip
  // container): its Close result, success when there is nothing.
  nsresult FinishOutput();

 protected:
  RyxExport(Database* db, RyxFormatter* formatter);

  virtual nsresult GetCampaignsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetCampaignKeywordsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetCampaignWebsitesInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetAdGroupsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetTextAdsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetKeywordsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetNegativeKeywordsInfo(int32_t parent, ItemsInfo* info);
  virtual nsresult GetWebsitesInfo(int32_t parent, ItemsInfo* info);
  virtual void AdjustCampaignItem(RyxCampaignItem* item, RyxDbItem* related);
  virtual void AdjustAdGroupItem(RyxAdGroupItem* item, RyxDbItem* related);
  virtual void AdjustTextAdItem(RyxCreativeItem* item, RyxDbItem* related);
  virtual void AdjustKeywordItem(RyxKeywordItem* item, RyxDbItem* related);
  virtual void AdjustWebsiteItem(RyxWebsiteItem* item, RyxDbItem* related);
  virtual bool NeedRelatedItem() { return false; }

  // Opens |file| (which must exist: the export's own new sibling) through a
  // 4096-byte buffer and the formatter's charset. NS_ERROR_NULL_POINTER for
  // a null file, NS_ERROR_UNEXPECTED without a formatter, else the first
  // failure.
  nsresult OpenFileStream(nsIFile* file);
  // Opens a zip container on |file| with one entry |entry| for the
  // formatter; the writer is kept so that its Close result is seen.
  nsresult OpenZipEntryStream(nsIFile* file, const char* entry);
  nsresult CreateConverter(nsIOutputStream* out, nsIUnicharOutputStream** result);
  // Prepares |base| with the filters and the order on the account
  // connection; false, printing the SQLite error, when it cannot. The
  // statement is the caller's to finalize.
  bool PrepareStatement(SQLStatement* statement, const char* base, const std::string& filter1,
                        const std::string& filter2, const std::string& order);

  Database* db() const { return db_; }
  Statements* statements() const { return statements_; }
  RyxFormatter* formatter() const { return formatter_; }
  int32_t account_id() const { return account_id_; }
  int32_t context_campaign() const { return context_campaign_; }
  int32_t context_ad_group() const { return context_ad_group_; }

 private:
  typedef nsresult (RyxExport::*InfoOperation)(int32_t, ItemsInfo*);
  typedef nsresult (RyxExport::*ItemWriter)(int32_t local_id, FieldMask mask);

  // The container query of |base| with the filters and the order, reset
  // and unbound, prepared once per export and kept until the exporter goes
  // (every ad group runs the same few texts). Null, printing the SQLite
  // error, when it cannot be prepared.
  Statement* ContainerStatement(const char* base, const std::string& filter1,
                                const std::string& filter2, const std::string& order);
  nsresult WriteCampaigns();
  nsresult WriteAdGroups(int32_t campaign_id);
  // Writes one container; |hides_rows| when |extra_filter| leaves out rows
  // the preferences hide, which makes the container incomplete.
  nsresult WriteDBItems(int32_t parent_id, int32_t single_id, const char* base_query,
                        RyxFormatter::Container container, InfoOperation info,
                        const std::string& extra_filter, ItemWriter writer,
                        bool hides_rows = false);
  nsresult WriteCampaignItem(int32_t local_id, FieldMask mask);
  nsresult WriteAdGroupItem(int32_t local_id, FieldMask mask);
  nsresult WriteCreativeItem(int32_t local_id, FieldMask mask);
  nsresult WriteKeywordItem(int32_t local_id, FieldMask mask);
  nsresult WriteCampaignKeywordItem(int32_t local_id, FieldMask mask);
  nsresult WriteWebsiteItem(int32_t local_id, FieldMask mask);
  nsresult WriteCampaignWebsiteItem(int32_t local_id, FieldMask mask);
  template <class Item>
  nsresult WriteDBItem(int32_t local_id, FieldMask mask, int code);
  // Whether a moved or edited item's partner lies in the exported scope.
  bool ItemInContext(const RyxCampaignItem* related) const;
  bool ItemInContext(const RyxAdGroupItem* related) const;
  bool ItemInContext(const RyxCreativeItem* related) const;
  bool ItemInContext(const RyxKeywordItem* related) const;
  bool ItemInContext(const RyxWebsiteItem* related) const;
  bool AdGroupInContext(int32_t local_ad_group_id) const;
  bool CriterionInContext(bool campaign_level, int32_t local_campaign_id,
                          int32_t local_ad_group_id) const;
  void AdjustDBItem(RyxCampaignItem* item, RyxDbItem* related);
  void AdjustDBItem(RyxAdGroupItem* item, RyxDbItem* related);
  void AdjustDBItem(RyxCreativeItem* item, RyxDbItem* related);
  void AdjustDBItem(RyxKeywordItem* item, RyxDbItem* related);
  void AdjustDBItem(RyxWebsiteItem* item, RyxDbItem* related);
  static nsresult WriteToFormatter(RyxFormatter* formatter, RyxCampaignItem* item,
                                   RyxDbItem* related, FieldMask mask);
  static nsresult WriteToFormatter(RyxFormatter* formatter, RyxAdGroupItem* item,
                                   RyxDbItem* related, FieldMask mask);
  static nsresult WriteToFormatter(RyxFormatter* formatter, RyxCreativeItem* item,
                                   RyxDbItem* related, FieldMask mask);
  static nsresult WriteToFormatter(RyxFormatter* formatter, RyxKeywordItem* item,
                                   RyxDbItem* related, FieldMask mask);
  static nsresult WriteToFormatter(RyxFormatter* formatter, RyxWebsiteItem* item,
                                   RyxDbItem* related, FieldMask mask);

  Database* db_;
  RyxFormatter* formatter_;
  Statements* statements_;
  int32_t account_id_ = -1;
  int32_t context_campaign_ = -1;
  int32_t context_ad_group_ = -1;
  std::string campaign_filter_;
  std::string ad_group_filter_;
  std::string creative_filter_;
  bool needs_related_item_ = false;
  nsCOMPtr<WIZipWriter> zip_writer_;
  ExchangeProgress* progress_ = nullptr;
  std::map<std::string, SQLStatement> container_statements_;
};

#endif  // EXCHANGE_RYX_EXPORT_H_
