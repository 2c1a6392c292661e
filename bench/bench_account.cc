/*
 * Builds the account that the benchmarks work on and reads the machine facts they report. An
 * Account makes a temporary folder, opens a database there, stores one login and makes it current,
 * then fills it in a single transaction, noting each keyword's local id. The proposal code later
 * walks those ids to add edits beside the keywords. Each account enters itself in a list of live
 * ones, which an exit handler empties, so folders go away even for accounts that no caller
 * deletes.
 */
#include "bench/bench_account.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"

namespace bench {

namespace {

constexpr int kVocabulary = 3000;

// Accounts still alive, removed with their folders when the program exits:
// benchmarks keep theirs for the whole run.
std::vector<Account*>& LiveAccounts() {
  static std::vector<Account*>* live = new std::vector<Account*>();
  return *live;
}

// The loop ends because ~Account takes itself out of the list, so each delete shortens it by one.
void RemoveLiveAccounts() {
  while (!LiveAccounts().empty()) delete LiveAccounts().back();
}

}  // namespace

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.compare(0, 10, "model name") == 0) {
      size_t colon = line.find(':');
      // Skips the colon and the space after it: in "model name", a tab, then ": X", the colon is
      // at 11 and the text from 13 is "X".
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

void AddMachineContext() {
  benchmark::AddCustomContext("cpu_model", CpuModel());
  benchmark::AddCustomContext("hardware_threads",
                              std::to_string(std::thread::hardware_concurrency()));
}

double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives kB: stod skips the blanks after the label and stops at the unit, so "VmHWM:
    // 204800 kB" gives 200.
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

void ResetPeakRss() {
  // Trimming has to come first, since writing 5 sets the peak to what is resident at that moment.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// One account file with kCampaigns x kAdGroupsPerCampaign x
// kKeywordsPerAdGroup keywords of one to four words from a fixed
// vocabulary, in mixed case and word order, so that a share of them are
// duplicates of others under the looser options.
Account::Account(int campaigns) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ryx_bench_XXXXXX").string();
  if (!mkdtemp(&pattern[0])) {
    perror("mkdtemp");
    abort();
  }
  dir_ = pattern;
  db_.reset(new Database((dir_ + "/ryx.db").c_str()));
  AccountItem account;
  account.Init("bench@example.com");
  account.set_customer_id(1);
  db_->statements()->InsertAccount(&account);
  login_id_ = account.login_id();
  db_->SetCurrentAccount(login_id_);
  Fill(campaigns);
  if (LiveAccounts().empty()) std::atexit(RemoveLiveAccounts);
  LiveAccounts().push_back(this);
}

Account::~Account() {
  auto& live = LiveAccounts();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  db_.reset();
  std::string command = "rm -rf '" + dir_ + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

void Account::Fill(int campaigns) {
  std::mt19937 random(20061218);
  std::vector<std::string> words;
  // 100003 is prime and larger than kVocabulary, so the words all differ: i = 1 gives "w7919", i =
  // 13 gives "w2944".
  for (int i = 0; i < kVocabulary; ++i) words.push_back("w" + std::to_string(i * 7919 % 100003));
  std::uniform_int_distribution<int> word(0, kVocabulary - 1);
  std::uniform_int_distribution<int> length(1, 4);
  std::uniform_int_distribution<int> coin(0, 3);
  Statements* statements = db_->statements();
  db_->Begin();
  for (int c = 0; c < campaigns; ++c) {
    RyxCampaignItem campaign;
    campaign.set_name("campaign " + std::to_string(c));
    campaign.set_state(NORMAL);
    int32_t campaign_id = campaign.Insert(statements);
    for (int g = 0; g < kAdGroupsPerCampaign; ++g) {
      RyxAdGroupItem ad_group;
      ad_group.set_local_campaign_id(campaign_id);
      ad_group.set_name("ad group " + std::to_string(g));
      ad_group.set_state(NORMAL);
      int32_t ad_group_id = ad_group.Insert(statements);
      for (int k = 0; k < kKeywordsPerAdGroup; ++k) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
          if (!text.empty()) text += coin(random) == 0 ? "  " : " ";
          std::string w = words[word(random)];
          if (coin(random) == 0) w[0] = 'W';
          text += w;
        }
        RyxKeywordItem keyword;
        keyword.set_local_ad_group_id(ad_group_id);
        keyword.set_text(text);
        // The draw is 0 to 3 and 3 wraps to 0, so match type 0 comes up about half the time, 1 and
        // 2 a quarter each.
        keyword.set_match_type(coin(random) % 3);
        // About one keyword in 16 is negative. The second draw is made only when the first is 0,
        // so a change here shifts the random sequence for the keywords that follow.
        keyword.set_negative(coin(random) == 0 && coin(random) == 0);
        keyword.set_state(NORMAL);
        keyword_ids_.push_back(keyword.Insert(statements));
      }
    }
  }
  db_->TryEnd(false);
}

int Account::ProposeKeywordEdits(int every) {
  return bench::ProposeKeywordEdits(db_.get(), keyword_ids_, every);
}

int ProposeKeywordEdits(Database* db, const std::vector<int32_t>& keyword_ids, int every) {
  if (every <= 0) return 0;
  Statements* statements = db->statements();
  UpdateTracker tracker;
  int proposed = 0;
  db->Begin();
  // Ids are in insertion order, so with |every| 100 the loop takes indexes 0, 100, 200: the first
  // keyword of each ad group.
  for (size_t i = 0; i < keyword_ids.size(); i += static_cast<size_t>(every)) {
    RyxKeywordItem keyword;
    keyword.set_local_id(keyword_ids[i]);
    if (!statements->FillKeyword(&keyword) || keyword.state() != NORMAL) continue;
    RyxKeywordItem proposal = keyword;
    proposal.set_max_cpc(keyword.max_cpc() + 50000);
    proposal.set_state(PROPOSED_IS_EDIT);
    int32_t row = proposal.Insert(statements);
    // A proposal that was not stored must leave no delta and no parent count, so this check comes
    // before both.
    if (row < 0) continue;
    keyword.NoteUpdates(statements, &tracker);
    proposal.AddOrUpdateDelta(statements, keyword.local_id(), -1, row);
    ++proposed;
  }
  AccountItem* account = db->mutable_account();
  account->set_has_updates(UPDATES_PROPOSALS);
  statements->UpdateAccount(account);
  // The tracker gathered the parents during the loop; they are marked once here, inside the same
  // transaction.
  statements->MarkContainedUpdates(tracker.campaigns(), tracker.ad_groups());
  db->TryEnd(false);
  return proposed;
}

Account* SharedAccount() {
  static Account* account = new Account();
  return account;
}

std::unique_ptr<Database> CopyAccountFiles(const std::string& from, const std::string& to,
                                           int32_t login_id) {
  // The && chain stops at the first failure, which gives null. Only *.db files are copied, so the
  // journal of an open transaction would be left behind.
  std::string command =
      "rm -rf '" + to + "' && mkdir '" + to + "' && cp '" + from + "'/*.db '" + to + "'/";
  if (system(command.c_str()) != 0) return nullptr;
  auto db = std::make_unique<Database>((to + "/ryx.db").c_str());
  db->SetCurrentAccount(login_id);
  return db;
}

}  // namespace bench
