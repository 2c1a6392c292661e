// Tells the XML exports whether the children of a campaign or ad group were
// ever downloaded: only then is a container of them written as complete.
//
// Threads: the exporting thread.
#ifndef EXCHANGE_DOWNLOADED_PROBE_H_
#define EXCHANGE_DOWNLOADED_PROBE_H_

#include <cstdint>

#include "exchange/ryx_export.h"

class Database;
class Statements;

class DownloadedProbe {
 public:
  // Prepares both probes on |db|'s account connection, through its
  // statement catalogue (a failure of the file is kept as the store
  // failure); one that cannot be prepared answers "not downloaded".
  explicit DownloadedProbe(Database* db);
  ~DownloadedProbe();
  DownloadedProbe(const DownloadedProbe&) = delete;
  DownloadedProbe& operator=(const DownloadedProbe&) = delete;

  // The answer for the same id again is remembered.
  bool IsCampaignDownloaded(int32_t local_id);
  bool IsAdGroupDownloaded(int32_t local_id);

 private:
  template <class Item>
  bool ProbeCampaignAdGroup(int32_t local_id, RyxExport::SQLStatement* probe);

  RyxExport::SQLStatement campaign_probe_;
  RyxExport::SQLStatement ad_group_probe_;
  int32_t last_campaign_ = -1;
  bool last_campaign_answer_ = false;
  int32_t last_ad_group_ = -1;
  bool last_ad_group_answer_ = false;
  Statements* statements_;
};

#endif  // EXCHANGE_DOWNLOADED_PROBE_H_
