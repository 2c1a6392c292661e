// The two sides of what an update grid marks in a row: this copy's value
// of a field and the value a waiting proposal or the service's refresh
// gives it, read from the grid's cell explanations (the tooltips the
// window shows) of the cells the grid marks as proposed, recent or in
// conflict. What grid --updates shows beside the row, and what an accept
// tells it replaces of this copy's unsent work.
//
// Main thread only (the grids' thread); nothing is written.
#ifndef HOST_PROPOSAL_SIDES_H_
#define HOST_PROPOSAL_SIDES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/account_grid.h"
#include "interfaces/WIRyxApplication.h"
#include "platform/nsITreeView.h"

// One field of a row that the other side changes.
struct FieldSides {
  std::string field;  // the column's name, as --columns takes it
  std::string here;   // this copy's value
  std::string other;  // the proposal's or the service's
  bool own_edit;      // |here| is this copy's unsent edit
  bool proposed;      // |other| is a proposal's, not the service's
};

// The fields of grid row |row| among |columns| (column ids of |tab|) that a
// proposal or the refresh changes, with both sides; empty when none, and
// for a row that is itself a proposal (a proposed new or moved item: all
// of it is the other side's) or one this copy holds as the service does
// now.
std::vector<FieldSides> RowSides(nsITreeView* grid, int32_t row, const AccountGrid::Tab& tab,
                                 const std::vector<std::string>& columns);

// |sides| as one cell: `maxcpc "0.60" here, "0.50" proposed; ...` (the
// service's side "on the service"); empty for none.
std::string SidesText(const std::vector<FieldSides>& sides);

// The lines an accept prints of what it replaces of this copy's unsent
// edits, gathered before it from |tab|'s update grid: of the row of the
// stored item |id|, or of every row when |id| is -1; one line a row,
// `keyword 2: maxcpc "0.60" by "0.50"`. Empty when it replaces none or
// the grid cannot be read.
std::vector<std::string> ReplacedOwnValues(WIRyxApplication* application,
                                           const AccountGrid::Tab& tab, int32_t id);

#endif  // HOST_PROPOSAL_SIDES_H_
