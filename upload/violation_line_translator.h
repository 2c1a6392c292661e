// Translates the service's findings on one kind of item into local
// validation codes and writes them to the item, one subclass per kind.
//
// Translators hold no state: the same input always gives the same result.
// They run on the thread that owns the Statements they are given, inside
// the caller's transaction; the results of the store writes are ignored.
#ifndef UPLOAD_VIOLATION_LINE_TRANSLATOR_H_
#define UPLOAD_VIOLATION_LINE_TRANSLATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "upload/violation_info.h"

class RyxDbItem;
class Statements;

// The index of the first entry of |table| that is a prefix of |field| and
// either is as long as |field| or ends with '.', so "geoTargeting." matches
// every field below it and other entries only their exact name; |length|
// when none matches or |field| is null.
int FindIndexOf(const char* const* table, int length, const char* field);

class ViolationLineTranslator {
 public:
  // (local code, text).
  using Details = std::pair<int32_t, std::string>;

  // The result of every untranslatable finding: {-1, ""}.
  static const Details& unrecognized_error();

  virtual ~ViolationLineTranslator() = default;

  // The local code and text of a finding with the canonical service |code|
  // on |field| (null when the finding names none) with the service's
  // |detail| (null when none). Untranslatable findings give
  // unrecognized_error(); field problems also write a warning line to
  // standard error.
  virtual Details GetDetails(int32_t code, const std::string* field,
                             const std::string* detail) const = 0;
  // Writes |finding| to the item |local_id| and returns whether the item
  // counts as failed. A missing item still counts as failed.
  virtual bool SplatFailure(int32_t local_id, const ViolationInfo& finding,
                            Statements* statements) const = 0;
  // Marks the item as having passed the policy check; nothing by default.
  virtual void SplatSuccess(int32_t local_id, Statements* statements) const;
  // Writes to the item |local_id| the kind's code for a call the service
  // refused whole without naming any of its items, with the call's |error|
  // as its detail where the kind keeps one. A missing item gets nothing.
  virtual void SplatRefusedCall(int32_t local_id, const std::string& error,
                                Statements* statements) const = 0;
  // Writes to the item |local_id| the kind's warning that it was not sent
  // because its parent is not on the service (the parent's add failed),
  // naming the parent where the kind keeps a detail. Nothing by default: a
  // campaign has no parent. A missing item gets nothing.
  virtual void SplatParentNotAdded(int32_t local_id, Statements* statements) const;

 protected:
  // The detail of a parent-not-added warning on an item under the ad
  // group |local_ad_group|, or on a negative of the campaign
  // |local_campaign|: what it waits for.
  static std::string AdGroupNamed(int32_t local_ad_group);
  static std::string CampaignNamed(int32_t local_campaign);
  // Where a criterion's "not on the service" finding goes.
  enum class NotFound {
    kDone,     // what was asked has happened already: no code, no failure
    kPartner,  // the old half of a move: its moved row carries the code
    kSelf,     // the item carries the code and fails
  };
  // Settles a "not on the service" finding on |item| (a keyword or website
  // row, filled). A deletion (DELETED) is done: the row goes, with the link
  // of the old half of a move to its copy. The old version of a
  // replacement (EDITED) is taken as removed, as its removal would have
  // left it: the edited row becomes NEW, to be added. For the old half of a
  // move |partner| receives the moved row (null when there is none).
  static NotFound SettleNotFound(RyxDbItem* item, Statements* statements,
                                 std::unique_ptr<RyxDbItem>* partner);
};

#endif  // UPLOAD_VIOLATION_LINE_TRANSLATOR_H_
