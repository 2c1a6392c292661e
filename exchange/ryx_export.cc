/*
 * Writes an account, or one campaign or ad group of it, to a file in the chosen format. Export
 * checks the context rows, has the exporter write to a temporary file beside the target and
 * renames that over the target when everything succeeded. The writing is a recursion: WriteDBItems
 * opens a container and runs its query, WriteDBItem hands each row to the formatter and then calls
 * WriteDBItems for the row's children. Context, filters and progress are set before the output is
 * opened, and all levels share the formatter and the cache of prepared statements.
 */
#include "exchange/ryx_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <prio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "exchange/archive_export.h"
#include "exchange/bulksheet_export.h"
#include "exchange/sharing_export.h"
#include "exchange/wzip_writer.h"
#include "platform/buffered_output_stream.h"
#include "platform/converter_output_stream.h"
#include "platform/crash_point.h"
#include "platform/file_output_stream.h"
#include "platform/local_file.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/error_codes.h"
#include "store/base/leftover_file.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"

namespace {

// The bulk-sheet flags with every bit in use.
constexpr int kAllFormatterFlags = 0xF007F;

// The states of the rows that make the account's view: not a server copy
// behind an edit (EDITED), an old row or a proposal.
bool IsLocalViewState(State state) {
  // The second test is a range, so it leans on the order of the State values.
  return state == NORMAL || (state >= IS_EDIT && state <= MOVED_TO_IS_EDIT);
}

// Whether |name| is an unfinished output of an export to the file |leaf|:
// "." + leaf + "." + pid + "-" + eight hex digits + ".part", with |*pid|
// set.
bool ParsePartName(const std::string& name, const std::string& leaf, pid_t* pid) {
  const std::string prefix = "." + leaf + ".";
  const std::string ending = ".part";
  if (name.size() <= prefix.size() + ending.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return false;
  }
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - ending.size());
  const size_t dash = middle.find('-');
  // For the leaf "a.zip", the name ".a.zip.1234-0badf00d.part" leaves the middle "1234-0badf00d":
  // the dash is at 4 and the size is 13, which is 4 + 9. At most nine digits may stand before the
  // dash, so the number fits a pid_t and std::stol cannot overflow.
  if (dash == 0 || dash == std::string::npos || dash > 9 || middle.size() != dash + 9 ||
      middle.find_first_not_of("0123456789") != dash ||
      middle.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) {
    return false;
  }
  *pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
  return *pid > 0;
}

// Removes the unfinished outputs of exports to |leaf| in |folder| that
// killed processes left, as the store does for its half-made files.
void RemoveOrphanedParts(const std::string& folder, const std::string& leaf) {
  DIR* dir = opendir(folder.c_str());
  // The clean-up is a side task: a folder that cannot be listed is left as it is, and Create
  // reports its own error if it cannot make the file.
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    if (!ParsePartName(entry->d_name, leaf, &pid)) continue;
    LeftoverFile::RemoveIfOrphaned(folder + "/" + entry->d_name, pid, LeftoverFile::kMinAgeSeconds);
  }
  closedir(dir);
}

// Whether what stands at |path| may be replaced by the export: nothing, or
// a regular file. A device, a FIFO, a socket, a folder or a symbolic link
// is never renamed over.
bool Replaceable(const nsCString& path) {
  struct stat info;
  // lstat looks at a symbolic link itself, where stat would report the file it points to. An error
  // other than a missing entry counts as not replaceable.
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

// The export's output before it is complete: a new file beside the target,
// made by this process alone (O_EXCL) and named with its process id.
// Removed unless Commit renames it over the target.
class SiblingOutput {
 public:
  explicit SiblingOutput(nsIFile* target) : target_(target) {}
  ~SiblingOutput() {
    // |temp_| is set once Create has made the file and cleared by a successful Commit, so this
    // removes the file on every other way out.
    if (temp_) temp_->Remove(false);
  }

  // NS_ERROR_FILE_NOT_FOUND for a missing folder, NS_ERROR_FILE_ALREADY_EXISTS
  // when something other than a regular file stands at the target,
  // NS_ERROR_FAILURE when the folder takes no new file.
  nsresult Create() {
    if (!TargetReplaceable()) return NS_ERROR_FILE_ALREADY_EXISTS;
    nsCOMPtr<nsIFile> parent;
    nsresult rv = target_->GetParent(getter_AddRefs(parent));
    if (NS_FAILED(rv)) return rv;
    nsCString leaf, folder;
    target_->GetNativeLeafName(leaf);
    parent->GetNativePath(folder);
    // Done before this export's own file exists, so the sweep meets only files of other runs.
    RemoveOrphanedParts(folder, leaf);
    std::random_device seed;
    std::mt19937 random(seed());
    // Only a name that is already in use leads to another attempt; any other error of open ends
    // the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof(suffix), "%d-%08x", static_cast<int>(getpid()),
                    static_cast<unsigned>(random()));
      nsCString name("." + leaf + "." + suffix + ".part");
      nsCOMPtr<nsIFile> candidate;
      parent->Clone(getter_AddRefs(candidate));
      if (NS_FAILED(candidate->AppendNative(name))) return NS_ERROR_FAILURE;
      nsCString path;
      candidate->GetNativePath(path);
      // O_EXCL makes the check for the name and its creation one step, so two processes cannot
      // claim the same file. The descriptor serves only to claim the name; the writing goes
      // through file().
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        temp_ = candidate;
        folder_ = folder;
        return NS_OK;
      }
      if (errno != EEXIST) return errno == ENOENT ? NS_ERROR_FILE_NOT_FOUND : NS_ERROR_FAILURE;
    }
    return NS_ERROR_FAILURE;
  }

  nsIFile* file() const { return temp_; }

  // Moves the finished file over the target and makes the rename durable;
  // NS_ERROR_FILE_ALREADY_EXISTS when something other than a regular file
  // came to stand at the target meanwhile.
  nsresult Commit() {
    if (!TargetReplaceable()) return NS_ERROR_FILE_ALREADY_EXISTS;
    nsresult rv = temp_->RenameTo(target_);
    if (NS_FAILED(rv)) return rv;
    // Cleared so that the destructor has nothing to remove; the name is gone after the rename.
    temp_ = nullptr;
    // A rename is an entry in the folder, so the folder is what must be synced for it to last. The
    // new file is in place by now, so the outcome of the sync does not change the result.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return NS_OK;
  }

 private:
  bool TargetReplaceable() const {
    nsCString path;
    return NS_SUCCEEDED(target_->GetNativePath(path)) && Replaceable(path);
  }

  nsCOMPtr<nsIFile> target_;
  nsCOMPtr<nsIFile> temp_;
  nsCString folder_;
};

}  // namespace

void RyxExport::SQLStatement::Finalize() { stmt = Statement(); }

// Takes ownership of |formatter|, which the destructor deletes. Without a database |statements_|
// is null.
RyxExport::RyxExport(Database* db, RyxFormatter* formatter)
    : db_(db), formatter_(formatter), statements_(db ? db->statements() : nullptr) {}

RyxExport::~RyxExport() {
  for (auto& entry : container_statements_) entry.second.Finalize();
  delete formatter_;
}

RyxExport* RyxExport::CreateExporter(int16_t format, Database* db) {
  RyxFormatter* formatter = RyxFormatter::CreateFormatter(format);
  if (!formatter) return nullptr;
  switch (format) {
    case FORMAT_ARCHIVE: return new ArchiveExport(db, formatter);
    case FORMAT_SHARING: return new SharingExport(db, formatter);
    case FORMAT_BULKSHEET: return new BulksheetExport(db, formatter);
    // A formatter without an exporter to own it has to be freed here.
    default: delete formatter; return nullptr;
  }
}

nsresult RyxExport::Export(int16_t format, nsIFile* file, Database* db, int32_t campaign_id,
                           int32_t ad_group_id, bool honor_prefs, ExchangeProgress* progress) {
  // Reset before the arguments are checked, so that a refused export does not show the counts of
  // an earlier one.
  if (progress) progress->Reset();
  if (!file || !db || !db->statements()) return NS_ERROR_INVALID_ARG;
  std::unique_ptr<RyxExport> exporter(CreateExporter(format, db));
  if (!exporter) return NS_ERROR_INVALID_ARG;
  // A context row must be one the account shows: a server copy behind an
  // edit, an old row or a proposal would be written with containers that
  // read as empty. The campaigns level honours only the campaign id: an ad
  // group alone would write every campaign, each with that one ad group.
  if (campaign_id >= 0) {
    RyxCampaignItem campaign;
    campaign.set_local_id(campaign_id);
    if (!db->statements()->FillCampaign(&campaign) || !IsLocalViewState(campaign.state())) {
      return NS_ERROR_INVALID_ARG;
    }
  }
  if (ad_group_id >= 0) {
    RyxAdGroupItem ad_group;
    ad_group.set_local_id(ad_group_id);
    // The ad group must lie in the campaign given with it. With campaign 5 and an ad group of
    // campaign 8, the export is refused before any file is made.
    if (campaign_id < 0 || !db->statements()->FillAdGroup(&ad_group) ||
        ad_group.local_campaign_id() != campaign_id || !IsLocalViewState(ad_group.state())) {
      return NS_ERROR_INVALID_ARG;
    }
  }
  exporter->SetContext(campaign_id, ad_group_id);
  exporter->SetHonorPrefs(honor_prefs);
  exporter->set_progress(progress);

  // A failure already kept belongs to an earlier operation.
  const int32_t failure_before = db->store_failure();
  // The output is made before the exporter opens anything, so the target stays untouched until
  // Commit. When a step fails, the destructor of |output| removes the temporary file.
  SiblingOutput output(file);
  nsresult rv = output.Create();
  if (NS_SUCCEEDED(rv)) rv = exporter->InitWithFile(output.file());
  if (NS_SUCCEEDED(rv)) rv = exporter->RunExport();
  // Called after a failure too, so that an opened zip writer is closed. The first error is the one
  // kept: the result here counts only when all went well before.
  nsresult finish = exporter->FinishOutput();
  if (NS_SUCCEEDED(rv)) rv = finish;
  // Closed before the rename, so everything is on disk when it happens.
  exporter.reset();
  if (NS_SUCCEEDED(rv)) rv = output.Commit();
  // A read the account file refused (busy, damaged, an I/O error) is the
  // store's failure, told by its own code rather than as the query's.
  if (NS_FAILED(rv) && failure_before == 0 && db->store_failure() != 0) {
    rv = NS_ERROR_GENERATE_RYX(StoreErrorCode(db->store_failure()));
  }
  // A full disk is told as the store's full disk: no space for the file.
  if (rv == NS_ERROR_FILE_NO_DEVICE_SPACE) rv = NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreDiskFull);
  // Runs last, so that the two more telling codes above are kept. A missing folder, for instance,
  // comes out of Create as NS_ERROR_FILE_NOT_FOUND and leaves here as kExportFailed, while the
  // argument checks above return NS_ERROR_INVALID_ARG as it is.
  if (NS_FAILED(rv) && !NS_IS_RYX_ERROR(rv)) rv = NS_ERROR_GENERATE_RYX(ErrorCodes::kExportFailed);
  return rv;
}

void RyxExport::SetContext(int32_t campaign_id, int32_t ad_group_id) {
  // The account's local id is the parent that WriteCampaigns binds to the campaigns query.
  account_id_ = db_ ? db_->account().local_id() : -1;
  context_campaign_ = campaign_id;
  context_ad_group_ = ad_group_id;
}

void RyxExport::SetHonorPrefs(bool honor) {
  // Without this wish, or without a preference service, the filters stay empty and no row is
  // hidden.
  if (!honor) return;
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch("application.settings.", getter_AddRefs(branch))) || !branch) {
    return;
  }
  // A preference that is unset or cannot be read counts as off, so its rows are exported.
  auto is_set = [&branch](const char* name) {
    bool value = false;
    return NS_SUCCEEDED(branch->GetBoolPref(name, &value)) && value;
  };
  if (is_set("hideDeletedCampaigns")) {
    // A filter that is not empty has a second use: WriteCampaigns and its like take it as the sign
    // that rows may be left out, and the container is then marked as incomplete.
    campaign_filter_ = Statements::DoSubstitution(kExportHideDeletedCampaigns);
  }
  if (is_set("hideDeletedAdGroups")) {
    ad_group_filter_ = Statements::DoSubstitution(kExportHideDeletedAdGroups);
  }
  if (is_set("hideDeletedCreatives")) {
    creative_filter_ = Statements::DoSubstitution(kExportHideDeletedCreatives);
  }
}

nsresult RyxExport::InitWithStream(nsIUnicharOutputStream* stream) {
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  return formatter_->Init(stream, kAllFormatterFlags);
}

// On success the caller holds the reference that forget() gives up; on a failure of Init |*result|
// stays null.
nsresult RyxExport::CreateConverter(nsIOutputStream* out, nsIUnicharOutputStream** result) {
  if (!out || !result) return NS_ERROR_NULL_POINTER;
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  *result = nullptr;
  nsCOMPtr<nsConverterOutputStream> converter = new nsConverterOutputStream();
  nsresult rv = converter->Init(out, formatter_->GetPreferredCharset(), 0, 0);
  if (NS_FAILED(rv)) return rv;
  *result = converter.forget();
  return NS_OK;
}

nsresult RyxExport::OpenFileStream(nsIFile* file) {
  if (!file) return NS_ERROR_NULL_POINTER;
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  nsCOMPtr<nsFileOutputStream> out = new nsFileOutputStream();
  // The file normally exists already, made empty by SiblingOutput. It is synced on close, which
  // must come before the rename in Commit: the new name could otherwise outlast a crash without
  // its contents.
  nsresult rv = out->Init(file, PR_WRONLY | PR_CREATE_FILE | PR_TRUNCATE, -1,
                          nsFileOutputStream::kSyncOnClose);
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<nsBufferedOutputStream> buffered = new nsBufferedOutputStream();
  rv = buffered->Init(out, 4096);
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<nsIUnicharOutputStream> converter;
  // Text runs from the formatter through the converter, which encodes it in the formatter's
  // charset, into the buffer and from there to the file.
  rv = CreateConverter(buffered, getter_AddRefs(converter));
  if (NS_FAILED(rv)) return rv;
  return InitWithStream(converter);
}

nsresult RyxExport::OpenZipEntryStream(nsIFile* file, const char* entry) {
  if (!file || !entry) return NS_ERROR_NULL_POINTER;
  if (!formatter_) return NS_ERROR_UNEXPECTED;
  nsCOMPtr<nsFileOutputStream> out = new nsFileOutputStream();
  nsresult rv = out->Init(file, PR_WRONLY | PR_CREATE_FILE | PR_TRUNCATE, -1,
                          nsFileOutputStream::kSyncOnClose);
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<WZipWriter> writer = new WZipWriter();
  rv = writer->InitWithStream(out);
  if (NS_FAILED(rv)) return rv;
  // Kept before the entry is opened, so that FinishOutput closes the writer even when one of the
  // next steps fails.
  zip_writer_ = writer.get();
  nsCOMPtr<nsIOutputStream> entry_stream;
  rv = writer->GetOutputStream(nsCString(entry), getter_AddRefs(entry_stream));
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<nsIUnicharOutputStream> converter;
  rv = CreateConverter(entry_stream, getter_AddRefs(converter));
  if (NS_FAILED(rv)) return rv;
  return InitWithStream(converter);
}

nsresult RyxExport::FinishOutput() {
  // The formatter closes first, as its last text must reach the zip entry before the archive is
  // ended. After a full run this is its second Close, the first being in RunExport, so a formatter
  // has to bear being closed twice.
  if (formatter_) formatter_->Close();
  if (!zip_writer_) return NS_OK;
  nsresult rv = zip_writer_->Close();
  // Cleared so that another call does not close the writer again.
  zip_writer_ = nullptr;
  return rv;
}

bool RyxExport::PrepareStatement(SQLStatement* statement, const char* base,
                                 const std::string& filter1, const std::string& filter2,
                                 const std::string& order) {
  std::string text = base;
  // The filters are joined with "and", so |base| must already end in a where clause. The brackets
  // keep a filter such as "a or b" together; without them its "or" would let rows of other parents
  // in.
  if (!filter1.empty()) text += " and (" + filter1 + ")";
  if (!filter2.empty()) text += " and (" + filter2 + ")";
  if (!order.empty()) text += " order by " + order;
  statement->db = statements_;
  statement->stmt = Statement(statement->db, text.c_str(), Statement::OnPrepareFailure::kQuiet);
  if (!statement->stmt.is_valid()) {
    std::fprintf(stderr, "SQLite3 error (%d) in query (%s)\n", statement->stmt.prepare_result(),
                 text.c_str());
    // Leaves the caller's statement empty after a failure.
    statement->Finalize();
    return false;
  }
  return true;
}

Statement* RyxExport::ContainerStatement(const char* base, const std::string& filter1,
                                         const std::string& filter2, const std::string& order) {
  std::string key = base;
  // The null characters keep the parts apart: the filters "ab" and "c" give another key than "a"
  // and "bc", although their plain texts joined are equal.
  key += '\0' + filter1 + '\0' + filter2 + '\0' + order;
  auto found = container_statements_.find(key);
  if (found != container_statements_.end()) return &found->second.stmt;
  SQLStatement statement;
  if (!PrepareStatement(&statement, base, filter1, filter2, order)) return nullptr;
  // Stored only once it has been prepared, so a failed query is not found in the cache later.
  // WriteDBItems holds on to the returned pointer while the children's queries are added, so the
  // map must not move its elements.
  SQLStatement& kept = container_statements_[key];
  kept = std::move(statement);
  return &kept.stmt;
}

nsresult RyxExport::RunExport() {
  // Asked once for the whole run; WriteDBItem reads the answer for each row.
  needs_related_item_ = NeedRelatedItem();
  nsresult rv = formatter_ ? formatter_->WriteAccount(db_->account()) : NS_ERROR_UNEXPECTED;
  if (NS_SUCCEEDED(rv)) rv = WriteCampaigns();
  // Closed after a failed write as well, but the error of the write takes precedence over that of
  // the close.
  nsresult close_rv = formatter_ ? formatter_->Close() : NS_OK;
  return NS_FAILED(rv) ? rv : close_rv;
}

nsresult RyxExport::WriteCampaigns() {
  return WriteDBItems(account_id_, context_campaign_, kExportCampaigns, RyxFormatter::FC_CAMPAIGNS,
                      &RyxExport::GetCampaignsInfo, campaign_filter_, &RyxExport::WriteCampaignItem,
                      !campaign_filter_.empty());
}

nsresult RyxExport::WriteAdGroups(int32_t campaign_id) {
  return WriteDBItems(campaign_id, context_ad_group_, kExportAdGroups, RyxFormatter::FC_AD_GROUPS,
                      &RyxExport::GetAdGroupsInfo, ad_group_filter_, &RyxExport::WriteAdGroupItem,
                      !ad_group_filter_.empty());
}

// Writes one container: the row |single_id| alone when it is not negative, otherwise the rows the
// query finds for |parent_id|. |info_op| gives the field mask, filter, order and completeness;
// |writer| writes a row and whatever lies below it.
nsresult RyxExport::WriteDBItems(int32_t parent_id, int32_t single_id, const char* base_query,
                                 RyxFormatter::Container container, InfoOperation info_op,
                                 const std::string& extra_filter, ItemWriter writer,
                                 bool hides_rows) {
  ItemsInfo info;
  nsresult rv = (this->*info_op)(parent_id, &info);
  if (NS_FAILED(rv)) return rv;
  // Rows the user's preferences hide are still the account's: a container
  // that leaves them out must not say it holds everything, or a reader
  // takes them as removed.
  if (hides_rows) info.complete = false;

  if (single_id >= 0) {
    // The second argument tells that the container may not hold everything, which is so for one
    // chosen row whatever |info| says.
    rv = formatter_->StartContainer(container, true);
    if (NS_SUCCEEDED(rv)) rv = (this->*writer)(single_id, info.field_mask);
    if (NS_SUCCEEDED(rv)) rv = formatter_->EndContainer(container);
    return rv;
  }

  Statement* stmt = ContainerStatement(base_query, info.filter, extra_filter, info.order);
  if (!stmt) return NS_ERROR_GENERATE_RYX(ErrorCodes::kExportSqlError);
  // Reset on every way out, before the next container is read, so that no
  // read stays open on the account file.
  struct Resetter {
    Statement* stmt;
    ~Resetter() { stmt->Reset(true); }
  } resetter{stmt};

  stmt->BindInt(1, parent_id);
  // The first row is read before the container is opened, because an empty one is written only
  // when it is complete: it then tells the reader that there is nothing. With no rows and
  // |info.complete| false, nothing is written at all.
  bool row = stmt->Step();
  bool started = false;
  if (info.complete || row) {
    rv = formatter_->StartContainer(container, !info.complete);
    if (NS_FAILED(rv)) return rv;
    started = true;
  }
  while (row) {
    // The writer goes down to the row's children while this statement is still open. That works
    // because each level below uses a different base query and so another cached statement.
    rv = (this->*writer)(stmt->ColumnInt(0), info.field_mask);
    if (NS_FAILED(rv)) return rv;
    row = stmt->Step();
  }
  // The loop ends on an error as well as after the last row. Without this check a broken read
  // would pass for a short but whole container.
  if (!stmt->done()) {
    std::fprintf(stderr, "SQL Error (%d) while exporting\n", stmt->result());
    return NS_ERROR_GENERATE_RYX(ErrorCodes::kExportSqlError);
  }
  return started ? formatter_->EndContainer(container) : NS_OK;
}

nsresult RyxExport::WriteCampaignItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxCampaignItem>(local_id, mask, 0);
}
// The last argument is the error code for a moved row whose other half lies outside the exported
// context.
nsresult RyxExport::WriteAdGroupItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxAdGroupItem>(local_id, mask, 401);
}
nsresult RyxExport::WriteCreativeItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxCreativeItem>(local_id, mask, 404);
}
nsresult RyxExport::WriteKeywordItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxKeywordItem>(local_id, mask, 403);
}
// Same item type as a keyword of an ad group, but a refused move is told by its own code, 402
// instead of 403.
nsresult RyxExport::WriteCampaignKeywordItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxKeywordItem>(local_id, mask, 402);
}
nsresult RyxExport::WriteWebsiteItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxWebsiteItem>(local_id, mask, 406);
}
nsresult RyxExport::WriteCampaignWebsiteItem(int32_t local_id, FieldMask mask) {
  return WriteDBItem<RyxWebsiteItem>(local_id, mask, 405);
}

// Reads one row, finds the other half of an edit or a move where the format needs it, lets the
// exporter adjust the item, writes it and then writes its children. An error at any point goes up
// through all levels and ends the export.
template <class Item>
nsresult RyxExport::WriteDBItem(int32_t local_id, FieldMask mask, int code) {
  Item item;
  item.set_local_id(local_id);
  if (!item.FillFromLocalId(statements_)) return NS_ERROR_FAILURE;

  std::unique_ptr<Item> related;
  State state = item.state();
  if (needs_related_item_ && state <= MOVED_TO_IS_EDIT) {
    RyxDbItem* partner = nullptr;
    // An edited or moved-to row is the newer half, so its partner is the base; a moved-from row is
    // the older half, so its partner is the annex.
    if (state == IS_EDIT || state == MOVED_TO || state == MOVED_TO_IS_EDIT) {
      partner = item.GetBaseItem(statements_);
    } else if (state == MOVED_FROM || state == MOVED_FROM_EDITED) {
      partner = item.GetAnnexItem(statements_);
    }
    related.reset(static_cast<Item*>(partner));
    // An edit is exempt, as only a move can lead out of the context. When campaign 5 is exported
    // and the other half of a moved ad lies in an ad group of campaign 8, the export ends with
    // code 404. A row without a partner passes.
    if (related && state != IS_EDIT && !ItemInContext(related.get())) {
      return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(code));
    }
  }
  // Done before the adjustment, so the exporter sees the item without its id.
  if (state == MOVED_TO || state == MOVED_TO_IS_EDIT) item.SetNonLocalId(-1);
  AdjustDBItem(&item, related.get());

  // A deleted item is handed over with no fields and a new one with all of them; other rows keep
  // the container's mask. The state is read from the item again, since the adjustment above may
  // have changed it.
  FieldMask handed = mask;
  if (item.state() == DELETED) {
    handed = 0;
  } else if (item.state() == NEW) {
    handed = kAllFieldsMask;
  }
  nsresult rv = WriteToFormatter(formatter_, &item, related.get(), handed);
  if (NS_FAILED(rv)) return rv;
  // Only what the file holds is counted.
  if (!formatter_->TakeItemSkipped() && progress_) progress_->Add(ExchangeProgress::KindOf(item));
  CrashPoint::Reach("item-exported");

  // The item's children follow it.
  if constexpr (std::is_same<Item, RyxCampaignItem>::value) {
    // When a single ad group is exported, the criteria of its campaign are left out.
    if (context_ad_group_ < 0) {
      // Every criterion the store holds travels, whatever the campaign's
      // targeting: the service keeps them, the host makes them and the
      // upload sends them, so a copy must see them too.
      rv = WriteDBItems(local_id, -1, kExportCampaignKeywords, RyxFormatter::FC_NEGATIVE_KEYWORDS,
                        &RyxExport::GetCampaignKeywordsInfo, std::string(),
                        &RyxExport::WriteCampaignKeywordItem);
      if (NS_FAILED(rv)) return rv;
      rv = WriteDBItems(local_id, -1, kExportCampaignWebsites, RyxFormatter::FC_NEGATIVE_WEBSITES,
                        &RyxExport::GetCampaignWebsitesInfo, std::string(),
                        &RyxExport::WriteCampaignWebsiteItem);
      if (NS_FAILED(rv)) return rv;
    }
    return WriteAdGroups(local_id);
  } else if constexpr (std::is_same<Item, RyxAdGroupItem>::value) {
    // The -1 asks for all rows: below an ad group there is no single item to choose.
    rv = WriteDBItems(local_id, -1, kExportCreatives, RyxFormatter::FC_CREATIVES,
                      &RyxExport::GetTextAdsInfo, creative_filter_, &RyxExport::WriteCreativeItem,
                      !creative_filter_.empty());
    if (NS_FAILED(rv)) return rv;
    // Keywords and websites alike, in either targeting (see above).
    rv = WriteDBItems(local_id, -1, kExportKeywords, RyxFormatter::FC_NEGATIVE_KEYWORDS,
                      &RyxExport::GetNegativeKeywordsInfo, kExportNegativeFilter,
                      &RyxExport::WriteKeywordItem);
    if (NS_FAILED(rv)) return rv;
    // The same base query as for the negative keywords; the filter alone separates the two
    // containers, and it also gives each its own cached statement.
    rv = WriteDBItems(local_id, -1, kExportKeywords, RyxFormatter::FC_KEYWORDS,
                      &RyxExport::GetKeywordsInfo, kExportPositiveFilter,
                      &RyxExport::WriteKeywordItem);
    if (NS_FAILED(rv)) return rv;
    // The hide preferences reach campaigns, ad groups and creatives only, so no hiding flag is
    // passed here.
    return WriteDBItems(local_id, -1, kExportWebsites, RyxFormatter::FC_WEBSITES,
                        &RyxExport::GetWebsitesInfo, std::string(), &RyxExport::WriteWebsiteItem);
  } else {
    return NS_OK;
  }
}

bool RyxExport::ItemInContext(const RyxCampaignItem*) const { return false; }

// Decided without looking at the partner: as soon as a campaign is chosen, the other half of a
// moved ad group counts as outside.
bool RyxExport::ItemInContext(const RyxAdGroupItem*) const { return context_campaign_ < 0; }

bool RyxExport::AdGroupInContext(int32_t local_ad_group_id) const {
  // The narrower context decides first. With ad group 7 chosen only 7 itself is inside; with just
  // a campaign chosen the ad group's row is read to learn its campaign, and a row that cannot be
  // read counts as outside.
  if (context_ad_group_ >= 0) return local_ad_group_id == context_ad_group_;
  if (context_campaign_ >= 0) {
    RyxAdGroupItem ad_group;
    ad_group.set_local_id(local_ad_group_id);
    return ad_group.FillFromLocalId(statements_) &&
           ad_group.local_campaign_id() == context_campaign_;
  }
  return true;
}

bool RyxExport::ItemInContext(const RyxCreativeItem* related) const {
  return AdGroupInContext(related->local_ad_group_id());
}

bool RyxExport::CriterionInContext(bool campaign_level, int32_t local_campaign_id,
                                   int32_t local_ad_group_id) const {
  // A criterion of the campaign level is judged by its campaign, as it belongs to no ad group; the
  // others are judged by their ad group.
  if (campaign_level) return context_campaign_ < 0 || local_campaign_id == context_campaign_;
  return AdGroupInContext(local_ad_group_id);
}

bool RyxExport::ItemInContext(const RyxKeywordItem* related) const {
  return CriterionInContext(related->is_campaign_negative(), related->local_campaign_id(),
                            related->local_ad_group_id());
}

bool RyxExport::ItemInContext(const RyxWebsiteItem* related) const {
  return CriterionInContext(related->is_campaign_negative(), related->local_campaign_id(),
                            related->local_ad_group_id());
}

// These overloads let the template WriteDBItem reach the hook of each kind through one name,
// chosen by the item's type.
void RyxExport::AdjustDBItem(RyxCampaignItem* item, RyxDbItem* related) {
  AdjustCampaignItem(item, related);
}
void RyxExport::AdjustDBItem(RyxAdGroupItem* item, RyxDbItem* related) {
  AdjustAdGroupItem(item, related);
}
void RyxExport::AdjustDBItem(RyxCreativeItem* item, RyxDbItem* related) {
  AdjustTextAdItem(item, related);
}
void RyxExport::AdjustDBItem(RyxKeywordItem* item, RyxDbItem* related) {
  AdjustKeywordItem(item, related);
}
void RyxExport::AdjustDBItem(RyxWebsiteItem* item, RyxDbItem* related) {
  AdjustWebsiteItem(item, related);
}

// Chosen by the item's type like AdjustDBItem, here to call the formatter's method for that kind.
nsresult RyxExport::WriteToFormatter(RyxFormatter* formatter, RyxCampaignItem* item,
                                     RyxDbItem* related, FieldMask mask) {
  return formatter->WriteCampaign(item, related, mask);
}
nsresult RyxExport::WriteToFormatter(RyxFormatter* formatter, RyxAdGroupItem* item,
                                     RyxDbItem* related, FieldMask mask) {
  return formatter->WriteAdGroup(item, related, mask);
}
nsresult RyxExport::WriteToFormatter(RyxFormatter* formatter, RyxCreativeItem* item,
                                     RyxDbItem* related, FieldMask mask) {
  return formatter->WriteTextAd(item, related, mask);
}
nsresult RyxExport::WriteToFormatter(RyxFormatter* formatter, RyxKeywordItem* item,
                                     RyxDbItem* related, FieldMask mask) {
  return formatter->WriteKeyword(item, related, mask);
}
nsresult RyxExport::WriteToFormatter(RyxFormatter* formatter, RyxWebsiteItem* item,
                                     RyxDbItem* related, FieldMask mask) {
  return formatter->WriteWebsite(item, related, mask);
}

// The defaults leave |info| as it was constructed and report success; an error from such a hook
// would end the export.
nsresult RyxExport::GetCampaignsInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetCampaignKeywordsInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetCampaignWebsitesInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetAdGroupsInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetTextAdsInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetKeywordsInfo(int32_t, ItemsInfo*) { return NS_OK; }
nsresult RyxExport::GetNegativeKeywordsInfo(int32_t parent, ItemsInfo* info) {
  // Negative keywords follow whatever GetKeywordsInfo sets, unless an exporter gives them a hook
  // of their own.
  return GetKeywordsInfo(parent, info);
}
nsresult RyxExport::GetWebsitesInfo(int32_t, ItemsInfo*) { return NS_OK; }
// By default an item goes to the formatter without further adjustment.
void RyxExport::AdjustCampaignItem(RyxCampaignItem*, RyxDbItem*) {}
void RyxExport::AdjustAdGroupItem(RyxAdGroupItem*, RyxDbItem*) {}
void RyxExport::AdjustTextAdItem(RyxCreativeItem*, RyxDbItem*) {}
void RyxExport::AdjustKeywordItem(RyxKeywordItem*, RyxDbItem*) {}
void RyxExport::AdjustWebsiteItem(RyxWebsiteItem*, RyxDbItem*) {}
