// One statistics row fetched from the service, handed from a statistics
// thread to the user-interface thread, which stores it in the account file.
//
// Plain data, owned by whoever holds it; any thread may use its own copy.
#ifndef STORE_STATS_RECORD_H_
#define STORE_STATS_RECORD_H_

#include <cstdint>

struct StatsRecord {
  // For keyword and website records the service id of the criterion's ad
  // group, which finds the row together with |id|; not read for the others.
  int32_t parent_id = 0;
  // Set with the request: the average cost is per thousand impressions, so
  // the stored average CPC is NULL and the average CPM is computed; when
  // clear, the reverse.
  bool cost_per_thousand = false;
  // The service's values.
  double average_position = 0;
  int64_t clicks = 0;
  double conversion_rate = 0;
  int64_t conversions = 0;
  int64_t cost = 0;  // micros
  int64_t id = 0;    // service id of the item the row is about
  int64_t impressions = 0;
};

#endif  // STORE_STATS_RECORD_H_
