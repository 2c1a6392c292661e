// A column of the host's tree widgets: only its id, which the grid's views
// look their cell queries up by.
//
// GetId always succeeds. Main thread only.
#ifndef HOST_HOST_TREE_COLUMN_H_
#define HOST_HOST_TREE_COLUMN_H_

#include "platform/nsITreeColumn.h"
#include "platform/nsString.h"

class HostTreeColumn : public nsITreeColumn {
  NS_DECL_ISUPPORTS

 public:
  explicit HostTreeColumn(const nsAString& id) : id_(id) {}

  NS_IMETHOD GetId(nsAString& id) override;

 private:
  ~HostTreeColumn() override = default;

  nsString id_;
};

#endif  // HOST_HOST_TREE_COLUMN_H_
