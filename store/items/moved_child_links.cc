/*
 * Chooses statement texts by the item's dynamic type and runs one of them to write or follow the
 * link between a copied row and its origin. An item of a kind without texts gets false or -1, and
 * no statement is run.
 */
#include "store/items/moved_child_links.h"

#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_db_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

struct LinkSql {
  const char* link;
  const char* copy_of;
  const char* origin_of;
};

// The texts of |item|'s table; null for a kind without the link.
const LinkSql* SqlOf(const RyxDbItem& item) {
  static const LinkSql kKeyword = {kLinkKeywordOrigin, kCopyOfKeyword, kOriginOfKeyword};
  static const LinkSql kWebsite = {kLinkWebsiteOrigin, kCopyOfWebsite, kOriginOfWebsite};
  static const LinkSql kCreative = {kLinkCreativeOrigin, kCopyOfCreative, kOriginOfCreative};
  // The pointers lead to function statics, so callers may keep them without owning them.
  if (dynamic_cast<const RyxKeywordItem*>(&item)) return &kKeyword;
  if (dynamic_cast<const RyxWebsiteItem*>(&item)) return &kWebsite;
  if (dynamic_cast<const RyxCreativeItem*>(&item)) return &kCreative;
  return nullptr;
}

int32_t IdFrom(Statements* statements, const char* sql, int32_t id) {
  // A negative id belongs to an item without a row, so nothing is looked up.
  if (!statements || !sql || id < 0) return -1;
  Statement query(statements, sql);
  query.BindInt(1, id);
  return query.Step() ? query.ColumnInt(0) : -1;
}

}  // namespace

bool MovedChildLinks::Links(const RyxDbItem& item) { return SqlOf(item) != nullptr; }

bool MovedChildLinks::Link(Statements* statements, const RyxDbItem& copy, int32_t origin) {
  const LinkSql* sql = SqlOf(copy);
  if (!statements || !sql || copy.local_id() < 0) return false;
  Statement link(statements, sql->link);
  // The copy's id goes first and the origin's second; swapped, the link would be written the wrong
  // way round.
  link.BindInt(1, copy.local_id());
  link.BindInt(2, origin);
  return link.Run() == sql_result::kOk;
}

int32_t MovedChildLinks::CopyOf(Statements* statements, const RyxDbItem& origin) {
  const LinkSql* sql = SqlOf(origin);
  return sql ? IdFrom(statements, sql->copy_of, origin.local_id()) : -1;
}

int32_t MovedChildLinks::OriginOf(Statements* statements, const RyxDbItem& copy) {
  const LinkSql* sql = SqlOf(copy);
  return sql ? IdFrom(statements, sql->origin_of, copy.local_id()) : -1;
}
