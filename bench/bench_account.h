// The account that the benchmarks share: one account file of 1,000,000
// keywords (100 campaigns of 100 ad groups of 100 keywords, one to four words
// each, mixed case and spacing), built once per run through the item model in
// a temporary folder and removed at exit. Building it is not measured.
#ifndef BENCH_BENCH_ACCOUNT_H_
#define BENCH_BENCH_ACCOUNT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"

namespace bench {

constexpr int kCampaigns = 100;
constexpr int kAdGroupsPerCampaign = 100;
constexpr int kKeywordsPerAdGroup = 100;  // 1,000,000 keywords in all

// The machine's CPU model from /proc/cpuinfo, or "unknown".
std::string CpuModel();

// Adds the machine's lines to a benchmark program's context: `cpu_model`
// and `hardware_threads`. Call before benchmark::Initialize.
void AddMachineContext();

// The peak resident set of the process, in MiB, since the last
// ResetPeakRss (or the start); -1 when it cannot be read.
double PeakRssMiB();
// Makes the peak resident set start again from what is resident now, once
// the heap has handed its free pages back, so that memory freed by earlier
// work does not hide what the next one needs.
void ResetPeakRss();

class Account {
 public:
  // |campaigns| campaigns of kAdGroupsPerCampaign ad groups of
  // kKeywordsPerAdGroup keywords.
  explicit Account(int campaigns = kCampaigns);
  ~Account();

  Database* db() { return db_.get(); }
  // The folder holding the main and the account file.
  const std::string& dir() const { return dir_; }
  // The stored login of the account.
  int32_t login_id() const { return login_id_; }
  const std::vector<int32_t>& keyword_ids() const { return keyword_ids_; }

  // Proposes an edit of every |every|-th keyword of keyword_ids() as an
  // archive import stores one (a higher bid): a PROPOSED_IS_EDIT row linked
  // to the keyword by its delta row, the parents' contains-update counts and
  // the account's proposals mark, in one transaction. Returns how many
  // keywords got a proposal. Not measured.
  int ProposeKeywordEdits(int every);

 private:
  void Fill(int campaigns);

  std::string dir_;
  int32_t login_id_ = -1;
  std::unique_ptr<Database> db_;
  std::vector<int32_t> keyword_ids_;
};

// Account::ProposeKeywordEdits over |db|, an account of the builder's (or a
// copy of one), for the keywords |keyword_ids| lists.
int ProposeKeywordEdits(Database* db, const std::vector<int32_t>& keyword_ids, int every);

// The one account of this run, built on first use.
Account* SharedAccount();

// Copies the main and account files in the folder |from| into the folder
// |to|, made anew, and opens the copy with the account of |login_id|
// current, so that a benchmark can change an account of its own. Returns
// null when the files cannot be copied. Set-up only, not measured; the
// files in |from| must have no transaction open.
std::unique_ptr<Database> CopyAccountFiles(const std::string& from, const std::string& to,
                                           int32_t login_id);

}  // namespace bench

#endif  // BENCH_BENCH_ACCOUNT_H_
