// The scriptable wrapper of a formatter (the bulk sheet's, as the
// application component makes it). It owns the formatter; destroying it
// closes a stream the caller did not close.
#ifndef EXCHANGE_WRYX_FORMATTER_H_
#define EXCHANGE_WRYX_FORMATTER_H_

#include <memory>

#include "exchange/ryx_formatter.h"
#include "interfaces/WIRyxFormatter.h"

// The user-interface thread only (plain reference count).
class WRyxFormatter : public WIRyxFormatter {
  NS_DECL_ISUPPORTS

 public:
  // Takes ownership of |formatter| (may be null: every call then fails).
  explicit WRyxFormatter(RyxFormatter* formatter) : formatter_(formatter) {}

  NS_IMETHOD Init(nsIUnicharOutputStream* stream, int32_t flags) override;
  NS_IMETHOD WriteItem(WIRyxDbItem* item) override;
  NS_IMETHOD SetParentFields(WIRyxDbItem* item) override;
  NS_IMETHOD Close() override;

 private:
  ~WRyxFormatter() override = default;

  std::unique_ptr<RyxFormatter> formatter_;
  bool has_stream_ = false;
};

#endif  // EXCHANGE_WRYX_FORMATTER_H_
