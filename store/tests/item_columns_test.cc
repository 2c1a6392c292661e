// The kinds' column tables against a real account file: each table names
// the schema's columns with their declared types, every query a reader
// reads has the reader's width and then its own trailing columns, every
// writer binds the table's columns, a row written through the table reads
// back whole through each reader, and the grid's field masks are the
// kinds' bits. The main file's account rows are held the same way.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/account_columns.h"
#include "store/items/account_item.h"
#include "store/items/ad_group_columns.h"
#include "store/items/campaign_columns.h"
#include "store/items/creative_columns.h"
#include "store/items/criterion_columns.h"
#include "store/items/item_columns.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/column_map_entry.h"

namespace {

// The id is part of the account file's name: TearDown expects Attach(5151) to have made
// ryx_5151.db beside ryx.db, and unlinks it by the same constant.
constexpr int64_t kCustomerId = 5151;

// Schema names and table names both pass through here before they are compared, as SQLite ignores
// the case of column names. The cast to unsigned char is needed because tolower is undefined for a
// negative char, which any byte above 0x7F can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives each test a database in a temporary directory of its own, with one account file attached,
// so local ids and row counts start afresh. The helpers prepare their statements on the raw
// connections, which lets a check look at the file without going through the store's readers.
class ItemColumnsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "item_columns_XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and the path may be
    // kept only after it has returned.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    s_ = db_->statements();
  }

  void TearDown() override {
    // The database goes first so that its connections are closed before their files are unlinked.
    // rmdir removes only an empty directory, so both files have to be gone by then.
    db_.reset();
    unlink((dir_ + "/ryx.db").c_str());
    unlink((dir_ + "/ryx_" + std::to_string(kCustomerId) + ".db").c_str());
    rmdir(dir_.c_str());
  }

  // The declared type of each column of |table| (of the account file, or
  // with |main| of the main file), by its name in lower case.
  std::map<std::string, std::string> SchemaColumns(const std::string& table, bool main = false) {
    std::map<std::string, std::string> columns;
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "pragma table_info(" + table + ");";
    sqlite3* file = main ? RawConnections::Main(*db_) : RawConnections::Account(*db_);
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(file, sql.c_str(), -1, &stmt, nullptr));
    // A failed prepare leaves stmt null and EXPECT does not stop the helper, hence the test of
    // stmt. The finalize below does nothing on null.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(stmt, 1);
      const unsigned char* type = sqlite3_column_text(stmt, 2);
      // Lower copies the text at once, as SQLite's pointers last only until the next step. The
      // types are lowered too, while ExpectSchemaHolds compares them with column.type as it
      // stands, so the column tables must spell their types in lower case.
      columns[Lower(reinterpret_cast<const char*>(name))] =
          Lower(type ? reinterpret_cast<const char*>(type) : "");
    }
    sqlite3_finalize(stmt);
    return columns;
  }

  // A fixed text prepared on the account file as the store prepares it,
  // its tokens substituted; owned by the caller.
  sqlite3_stmt* PrepareFixed(const char* text) {
    // The catalogue's texts hold tokens that SQLite would not parse, so the substitution has to
    // come before the prepare. After a failure the caller gets null and must check for it.
    std::string sql = Statements::DoSubstitution(text);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(RawConnections::Account(*db_), sql.c_str(), -1, &stmt, nullptr))
        << sql << ": " << sqlite3_errmsg(RawConnections::Account(*db_));
    return stmt;
  }

  // Whether |a| and |b| bind the same value for |column|.
  template <class Item>
  bool SameStored(const ItemColumn<Item>& column, const Item& a, const Item& b) {
    // SQLite itself does the comparing. "is" counts two nulls as equal where "=" would give null,
    // and bare parameters have no affinity, so the integer 1 and the text '1' count as different.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(RawConnections::Account(*db_), "select ?1 is ?2;", -1,
                                            &stmt, nullptr));
    // Both values go through the column's own bind, so what is compared is what a writer would
    // store, not what the getters return. A difference that bind drops is therefore not seen here;
    // the tests add checks on the items for that.
    column.bind(stmt, 1, a);
    column.bind(stmt, 2, b);
    bool same = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
    sqlite3_finalize(stmt);
    return same;
  }

  std::string dir_;
  std::unique_ptr<Database> db_;
  // Belongs to db_ and is valid only until TearDown resets it.
  Statements* s_ = nullptr;
};

// A table's columns and the schema's: each column of the table is in the
// schema with its declared type, and the schema's other columns are only
// those the row statements leave alone.
template <class Item, size_t N>
void ExpectSchemaHolds(const std::map<std::string, std::string>& schema,
                       const ItemColumn<Item> (&columns)[N], const std::set<std::string>& others) {
  // The check runs both ways: the loop finds a table column that the schema lacks or types
  // otherwise, and the set difference after it finds a schema column that the table forgot.
  std::set<std::string> listed;
  for (const ItemColumn<Item>& column : columns) {
    std::string name = Lower(column.name);
    listed.insert(name);
    auto found = schema.find(name);
    // ASSERT is needed because the next line reads through the iterator. It returns from this
    // helper only, so the calling test still goes on to its other tables.
    ASSERT_NE(found, schema.end()) << column.name << " is not in the schema";
    EXPECT_EQ(found->second, column.type) << column.name;
  }
  // The names in others must be in lower case, like the schema's keys. A column added to the
  // schema alone lands in rest and fails until it gets a row in the table or is named in others.
  std::set<std::string> rest;
  for (const auto& entry : schema) {
    if (!listed.count(entry.first)) rest.insert(entry.first);
  }
  EXPECT_EQ(rest, others) << "a column of the schema has no row in the table";
}

TEST_F(ItemColumnsTest, EachTableNamesItsSchemaColumnsWithTheirTypes) {
  ExpectSchemaHolds(SchemaColumns("Keywords"), criterion_columns::kKeywordColumns,
                    {"localid", "found", "originid"});
  ExpectSchemaHolds(SchemaColumns("Websites"), criterion_columns::kWebsiteColumns,
                    {"localid", "found", "originid"});
  ExpectSchemaHolds(SchemaColumns("Creatives"), creative_columns::kCreativeColumns,
                    {"localid", "originid"});
  ExpectSchemaHolds(SchemaColumns("AdGroups"), ad_group_columns::kAdGroupColumns,
                    {"localid", "changecount", "containsupdate"});
  ExpectSchemaHolds(SchemaColumns("Campaigns"), campaign_columns::kCampaignColumns,
                    {"localid", "changecount", "containsupdate"});
  // Accounts is the one table here that lives in the main file, hence the flag.
  ExpectSchemaHolds(SchemaColumns("Accounts", true), account_columns::kAccountColumns, {"localid"});
}

// Each query a reader reads: its result columns are the reader's, then the
// query's own; each writer's parameters are the table's written columns,
// then the update's local id.
TEST_F(ItemColumnsTest, EveryReadersQueriesHaveTheReadersWidth) {
  using item_columns::WrittenCount;
  namespace cc = criterion_columns;
  // The widths are taken from the tables themselves, so a new column moves the expected count
  // along with it, and a query text that was not extended is what fails.
  constexpr int kKeywordWidth = static_cast<int>(std::size(cc::kKeywordColumns));
  constexpr int kWebsiteWidth = static_cast<int>(std::size(cc::kWebsiteColumns));
  constexpr auto& kCreativeColumns = creative_columns::kCreativeColumns;
  constexpr int kCreativeWidth = static_cast<int>(std::size(kCreativeColumns));
  constexpr auto& kAdGroupColumns = ad_group_columns::kAdGroupColumns;
  constexpr int kAdGroupWidth = static_cast<int>(std::size(kAdGroupColumns));
  constexpr auto& kCampaignColumns = campaign_columns::kCampaignColumns;
  constexpr int kCampaignWidth = static_cast<int>(std::size(kCampaignColumns));
  constexpr auto& kAccountColumns = account_columns::kAccountColumns;
  // An account fill's own columns: local id, login id and two e-mails.
  constexpr int kAccountFillWidth = static_cast<int>(std::size(kAccountColumns)) + 4;
  // A case with a fixed text carries kEntryListEnd as a filler that the loop never prepares, since
  // it looks at fixed first. Writers expect 0 columns because an insert or update returns no rows.
  struct Case {
    const char* what;
    Statements::Entry entry;  // a catalogue entry, or
    const char* fixed;        // a fixed text
    int columns;              // result columns
    int parameters;
  } const cases[] = {
      {"keyword fill", Statements::kFillKeyword, nullptr, kKeywordWidth, 1},
      {"keyword insert", Statements::kInsertKeyword, nullptr, 0,
       WrittenCount(cc::kKeywordColumns, false)},
      {"keyword update", Statements::kUpdateKeyword, nullptr, 0,
       WrittenCount(cc::kKeywordColumns, true) + 1},
      {"base keywords of an ad group", Statements::kEntryListEnd,
       cc::kBaseKeywordsOfAdGroupSql.c_str(), kKeywordWidth + 1, 2},
      {"base keywords of an ad group in its span", Statements::kEntryListEnd,
       cc::kBaseKeywordsOfAdGroupInSpanSql.c_str(), kKeywordWidth + 1, 4},
      {"website fill", Statements::kFillWebsite, nullptr, kWebsiteWidth, 1},
      {"website insert", Statements::kInsertWebsite, nullptr, 0,
       WrittenCount(cc::kWebsiteColumns, false)},
      {"website update", Statements::kUpdateWebsite, nullptr, 0,
       WrittenCount(cc::kWebsiteColumns, true) + 1},
      {"creative fill", Statements::kFillCreative, nullptr, kCreativeWidth, 1},
      {"creative insert", Statements::kInsertCreative, nullptr, 0,
       WrittenCount(kCreativeColumns, false)},
      {"creative update", Statements::kUpdateCreative, nullptr, 0,
       WrittenCount(kCreativeColumns, true) + 1},
      {"ad group fill", Statements::kFillAdGroup, nullptr, kAdGroupWidth, 1},
      {"ad group insert", Statements::kInsertAdGroup, nullptr, 0,
       WrittenCount(kAdGroupColumns, false)},
      {"ad group update", Statements::kUpdateAdGroup, nullptr, 0,
       WrittenCount(kAdGroupColumns, true) + 1},
      {"campaign fill", Statements::kFillCampaign, nullptr, kCampaignWidth, 1},
      {"campaign insert", Statements::kInsertCampaign, nullptr, 0,
       WrittenCount(kCampaignColumns, false)},
      {"campaign update", Statements::kUpdateCampaign, nullptr, 0,
       WrittenCount(kCampaignColumns, true) + 1},
      {"account fill by login id", Statements::kFillAccountFromLoginId, nullptr, kAccountFillWidth,
       1},
      {"account fill by login", Statements::kFillAccountFromLogin, nullptr, kAccountFillWidth, 1},
      {"account fill by customer id", Statements::kFillAccountFromCustomerId, nullptr,
       kAccountFillWidth, 1},
      {"account insert", Statements::kInsertAccount, nullptr, 0,
       WrittenCount(kAccountColumns, false)},
      {"account update", Statements::kUpdateAccount, nullptr, 0,
       WrittenCount(kAccountColumns, true) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqlite3_stmt* stmt = nullptr;
    if (c.fixed) {
      stmt = PrepareFixed(c.fixed);
    } else {
      // A catalogue statement is prepared by the store and only borrowed here, whereas
      // PrepareFixed hands over a statement that this loop must finalize.
      ASSERT_EQ(SQLITE_OK, s_->PrepEntry(c.entry));
      stmt = s_->statement(c.entry);
    }
    ASSERT_NE(nullptr, stmt);
    // Both counts are known once a statement is prepared, so nothing is bound or stepped and the
    // tables may be empty. The parameter count is the highest parameter index, so a number used
    // twice, such as ?1, counts once.
    EXPECT_EQ(c.columns, sqlite3_column_count(stmt));
    EXPECT_EQ(c.parameters, sqlite3_bind_parameter_count(stmt));
    if (c.fixed) sqlite3_finalize(stmt);
  }
}

// Sets values that an untouched item would hardly have, so a column lost on the way shows up.
// Related ids differ, such as local ad group 3 and ad group 303, so that a swap shows too. A
// campaign negative hangs on the campaign, with -1 for both ad group ids, and an ad group keyword
// the other way round.
RyxKeywordItem KeywordOfEveryField(bool campaign_negative) {
  RyxKeywordItem keyword;
  // More than 32 bits hold: a column bound or read as a 32-bit number would keep only the low
  // part, 2705032705, and fail the comparison.
  keyword.set_criterion_id(7000000001LL);
  keyword.set_campaign_negative(campaign_negative);
  keyword.set_local_ad_group_id(campaign_negative ? -1 : 3);
  keyword.set_ad_group_id(campaign_negative ? -1 : 303);
  keyword.set_local_campaign_id(campaign_negative ? 2 : -1);
  keyword.set_campaign_id(campaign_negative ? 202 : -1);
  keyword.set_destination_url("http://shop.example/kw");
  keyword.set_max_cpc(1230000);
  keyword.set_match_type(RyxKeywordItem::MATCH_EXACT);
  keyword.set_negative(true);
  keyword.set_paused(true);
  keyword.set_status(AbstractCriterionItem::STATUS_IN_TRIAL);
  // The two escaped bytes are one UTF-8 letter, so the text has more bytes than letters and a
  // wrong length in bind or read would cut it.
  keyword.set_text("red \xC3\xA9 shoes");
  keyword.set_state(EDITED);
  keyword.set_exemption_request("a reason");
  keyword.set_min_cpc(40000);
  return keyword;
}

// A row written through the table reads back with every column, its
// comment and its local id, through each reader of its kind: a keyword's
// fill and the base rows of its ad group, a campaign negative's fill.
TEST_F(ItemColumnsTest, AKeywordRowReadsBackWholeThroughEachReader) {
  for (bool campaign_negative : {false, true}) {
    SCOPED_TRACE(campaign_negative ? "campaign negative" : "ad group keyword");
    RyxKeywordItem written = KeywordOfEveryField(campaign_negative);
    int32_t id = s_->InsertKeyword(&written);
    ASSERT_GT(id, 0);
    // The insert's return value is the row's id; the item needs it before the comment's own
    // statement can find the row. The other kinds' tests follow the same order: insert, local id,
    // comment.
    written.set_local_id(id);
    written.set_comment("a note");
    ASSERT_EQ(SQLITE_OK, s_->UpdateKeywordComment(&written));

    std::vector<std::unique_ptr<RyxKeywordItem>> read;
    auto filled = std::make_unique<RyxKeywordItem>();
    filled->set_local_id(id);
    ASSERT_TRUE(s_->FillKeyword(filled.get()));
    read.push_back(std::move(filled));
    if (!campaign_negative) {
      // SQLITE_DONE means that the walk reached its end rather than stopping on an error. The
      // callback takes over each row it is given, so the items outlive the statement they were
      // read from.
      EXPECT_EQ(SQLITE_DONE, s_->ForEachBaseKeywordOfAdGroup(
                                 3, true, [&](std::unique_ptr<RyxKeywordItem> row, bool exact) {
                                   EXPECT_TRUE(exact);
                                   read.push_back(std::move(row));
                                 }));
      // One item from the fill and one from the walk: ad group 3 holds just the keyword inserted
      // in this pass. Without this check a walk that found nothing would pass the loop below
      // unnoticed.
      ASSERT_EQ(2u, read.size());
    }
    for (const auto& item : read) {
      for (const ItemColumn<RyxKeywordItem>& column : criterion_columns::kKeywordColumns) {
        EXPECT_TRUE(SameStored(column, written, *item)) << column.name;
      }
      EXPECT_EQ(item->local_id(), id);
      EXPECT_EQ(item->comment(), "a note");
      EXPECT_EQ(item->is_campaign_negative(), campaign_negative);
      // Filling an item must not mark its fields as changed, or a freshly read row would look
      // edited. The mask of differing fields on the next line is a second comparison, made by the
      // item instead of through the column table.
      EXPECT_EQ(item->field_mask(), 0u);
      EXPECT_EQ(item->DifferingFieldsMask(&written), 0u);
    }
  }
}

// The website's counterpart of KeywordOfEveryField, with the same parent rule for a campaign
// negative. It has a CPM bid and a URL where the keyword has CPC bids, a text and a match type.
RyxWebsiteItem WebsiteOfEveryField(bool campaign_negative) {
  RyxWebsiteItem website;
  website.set_criterion_id(7100000001LL);
  website.set_campaign_negative(campaign_negative);
  website.set_local_ad_group_id(campaign_negative ? -1 : 3);
  website.set_ad_group_id(campaign_negative ? -1 : 303);
  website.set_local_campaign_id(campaign_negative ? 2 : -1);
  website.set_campaign_id(campaign_negative ? 202 : -1);
  website.set_destination_url("http://shop.example/site");
  website.set_max_cpm(2340000);
  website.set_negative(true);
  website.set_paused(true);
  website.set_status(AbstractCriterionItem::STATUS_ON_HOLD);
  website.set_url("news.example/sport");
  website.set_state(MOVED_FROM);
  website.set_exemption_request("a reason");
  return website;
}

TEST_F(ItemColumnsTest, AWebsiteRowReadsBackWholeThroughItsFill) {
  for (bool campaign_negative : {false, true}) {
    SCOPED_TRACE(campaign_negative ? "campaign negative" : "ad group website");
    RyxWebsiteItem written = WebsiteOfEveryField(campaign_negative);
    int32_t id = s_->InsertWebsite(&written);
    ASSERT_GT(id, 0);
    written.set_local_id(id);
    written.set_comment("a note");
    ASSERT_EQ(SQLITE_OK, s_->UpdateWebsiteComment(&written));

    // A fresh item with nothing but its local id, so whatever matches afterwards came from the
    // row.
    RyxWebsiteItem read;
    read.set_local_id(id);
    ASSERT_TRUE(s_->FillWebsite(&read));
    for (const ItemColumn<RyxWebsiteItem>& column : criterion_columns::kWebsiteColumns) {
      EXPECT_TRUE(SameStored(column, written, read)) << column.name;
    }
    EXPECT_EQ(read.comment(), "a note");
    EXPECT_EQ(read.is_campaign_negative(), campaign_negative);
    EXPECT_EQ(read.field_mask(), 0u);
    EXPECT_EQ(read.DifferingFieldsMask(&written), 0u);
  }
}

// A creative's exemption request is written by an update only: the insert
// leaves the column's default.
TEST_F(ItemColumnsTest, ACreativeRowReadsBackWholeThroughItsFill) {
  RyxCreativeItem written;
  written.set_creative_id(81);
  written.set_local_ad_group_id(3);
  written.set_ad_group_id(303);
  written.set_status(RyxCreativeItem::STATUS_PAUSED);
  written.set_disapproved(true);
  written.set_headline("Red shoes");
  written.set_description1("Light and");
  written.set_description2("quick \xC3\xA9");
  written.set_display_url("shop.example");
  written.set_destination_url("http://shop.example/red");
  written.set_state(IS_EDIT);
  written.set_exemption_request("a reason");
  int32_t id = s_->InsertCreative(&written);
  ASSERT_GT(id, 0);
  written.set_local_id(id);
  RyxCreativeItem inserted;
  inserted.set_local_id(id);
  ASSERT_TRUE(s_->FillCreative(&inserted));
  EXPECT_EQ(inserted.exemption_request(), "");
  // Equality, not a mere test of the bit: the exemption request must differ, and every other field
  // that the mask covers must already have survived the insert.
  EXPECT_EQ(inserted.DifferingFieldsMask(&written), RyxCreativeItem::kExemptionRequestField);

  ASSERT_TRUE(s_->UpdateCreative(&written));
  // Set after the update on purpose of the check below: the update ran while the item had no
  // comment, so the note read back can only have come from the comment's own statement.
  written.set_comment("a note");
  ASSERT_EQ(SQLITE_OK, s_->UpdateCreativeComment(&written));
  RyxCreativeItem read;
  read.set_local_id(id);
  ASSERT_TRUE(s_->FillCreative(&read));
  for (const ItemColumn<RyxCreativeItem>& column : creative_columns::kCreativeColumns) {
    EXPECT_TRUE(SameStored(column, written, read)) << column.name;
  }
  EXPECT_EQ(read.comment(), "a note");
  EXPECT_EQ(read.field_mask(), 0u);
  EXPECT_EQ(read.DifferingFieldsMask(&written), 0u);
}

TEST_F(ItemColumnsTest, AnAdGroupRowReadsBackWholeThroughItsFill) {
  RyxAdGroupItem written;
  written.set_ad_group_id(404);
  written.set_local_campaign_id(2);
  written.set_campaign_id(202);
  // The three bids have different amounts, 110000, 220000 and 330000, so two bid columns bound or
  // read in each other's place would show.
  written.set_max_cpc(110000);
  written.set_max_cpm(220000);
  written.set_name("Gr\xC3\xBCn");
  written.set_status(RyxAdGroupItem::kStatusPaused);
  written.set_state(PROPOSED_IS_EDIT);
  written.set_max_content_cpc(330000);
  int32_t id = s_->InsertAdGroup(&written);
  ASSERT_GT(id, 0);
  written.set_local_id(id);
  written.set_comment("a note");
  ASSERT_EQ(SQLITE_OK, s_->UpdateAdGroupComment(&written));
  RyxAdGroupItem read;
  read.set_local_id(id);
  ASSERT_TRUE(s_->FillAdGroup(&read));
  for (const ItemColumn<RyxAdGroupItem>& column : ad_group_columns::kAdGroupColumns) {
    EXPECT_TRUE(SameStored(column, written, read)) << column.name;
  }
  EXPECT_EQ(read.comment(), "a note");
  EXPECT_EQ(read.field_mask(), 0u);
  EXPECT_EQ(read.DifferingFieldsMask(&written), 0u);
}

// A campaign's targeting is written by the insert and by its own
// statement, never by the update.
TEST_F(ItemColumnsTest, ACampaignRowReadsBackWholeThroughItsFill) {
  RyxCampaignItem written;
  written.set_campaign_id(505);
  written.set_name("Summer");
  written.set_daily_budget(5000000);
  written.set_start_date(20300101);
  written.set_end_date(20301231);
  written.set_opt_in_content(true);
  // A 2 rather than a 1 shows that the column keeps a number: stored as a plain yes or no it would
  // come back as 1.
  written.set_opt_in_search(2);
  written.set_status(RyxCampaignItem::kStatusPaused);
  written.set_state(NEW);
  written.set_languages("de fr");
  written.set_countries("DE FR");
  written.set_complex_geo_target(true);
  written.set_enable_content_bids(true);
  written.set_targeting(1);
  int32_t id = s_->InsertCampaign(&written);
  ASSERT_GT(id, 0);
  written.set_local_id(id);
  written.set_comment("a note");
  ASSERT_EQ(SQLITE_OK, s_->UpdateCampaignComment(&written));
  // The update gets a copy with targeting 0 while written keeps the 1 as the expected value. Were
  // targeting among the update's columns, the row would read 0, and both the column loop and the
  // check of targeting would fail.
  RyxCampaignItem edited = written;
  edited.set_targeting(0);
  ASSERT_TRUE(s_->UpdateCampaign(&edited));

  RyxCampaignItem read;
  read.set_local_id(id);
  ASSERT_TRUE(s_->FillCampaign(&read));
  for (const ItemColumn<RyxCampaignItem>& column : campaign_columns::kCampaignColumns) {
    EXPECT_TRUE(SameStored(column, written, read)) << column.name;
  }
  EXPECT_EQ(read.targeting(), 1);
  EXPECT_EQ(read.comment(), "a note");
  EXPECT_EQ(read.field_mask(), 0u);
  EXPECT_EQ(read.DifferingFieldsMask(&written), 0u);
}

// An account row written through the table reads back whole through each
// of its fills, with the fill's own columns: a fill by customer id reads no
// login and leaves the record's e-mails. A last download past 2038 stays
// positive in the file.
TEST_F(ItemColumnsTest, AnAccountRowReadsBackWholeThroughEachFill) {
  AccountItem written;
  written.Init("buyer@shop.example");
  written.set_customer_id(6262626262LL);
  written.set_lun_email("manager@agency.example");
  written.set_language_preference("de");
  written.set_currency_code("EUR");
  written.set_opt_in_content(false);
  written.set_opt_in_search(true);
  // The h after the escape is not a hex digit, so \xBC ends there; a letter from a to f in its
  // place would be taken into the escape.
  written.set_description("Sch\xC3\xBChe");
  written.set_promotions_enabled(true);
  written.set_primary_business_category("Shoes");
  written.set_company_name("Shop");
  written.set_time_zone_id("Europe/Berlin");
  written.set_time_zone_effective_date(1234567890123LL);
  written.set_has_updates(UPDATES_PROPOSALS);
  // As a signed 32-bit number this would be -268435456; as stored it must stay 4026531840.
  written.set_last_download(0xF0000000u);
  auto* interval = new StatsIntervalItem();
  interval->set_interval_id(17);
  written.set_current_interval(interval);
  int32_t id = s_->InsertAccount(&written);
  ASSERT_GT(id, 0);
  // Reads the column straight from the main file. A writer and a reader that both took the value
  // for signed could cancel each other out, and the round trip below would not notice.
  sqlite3_stmt* stored = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(RawConnections::Main(*db_),
                                          "select lastDownload from Accounts where localId = ?;",
                                          -1, &stored, nullptr));
  sqlite3_bind_int(stored, 1, id);
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(stored));
  EXPECT_EQ(sqlite3_column_int64(stored, 0), 0xF0000000LL);
  sqlite3_finalize(stored);

  struct Fill {
    const char* what;
    std::function<bool(AccountItem*)> fill;
    bool reads_login;
  } const fills[] = {
      {"by login id", [this](AccountItem* a) { return s_->FillAccountFromLoginId(a); }, true},
      {"by login", [this](AccountItem* a) { return s_->FillAccountFromLogin(a); }, true},
      {"by customer id", [this](AccountItem* a) { return s_->FillAccountFromCustomerId(a); },
       false},
  };
  for (const Fill& f : fills) {
    SCOPED_TRACE(f.what);
    AccountItem read;
    // The item carries all three keys, so one setup serves every fill. For the fill by customer id
    // the e-mail is deliberately another one, to show that the fill leaves it alone.
    read.set_login_id(written.login_id());
    read.set_account_email(f.reads_login ? written.account_email() : "kept@shop.example");
    read.set_customer_id(written.customer_id());
    ASSERT_TRUE(f.fill(&read));
    for (const ItemColumn<AccountItem>& column : account_columns::kAccountColumns) {
      EXPECT_TRUE(SameStored(column, written, read)) << column.name;
    }
    EXPECT_EQ(read.local_id(), id);
    EXPECT_EQ(read.last_download(), 0xF0000000u);
    ASSERT_NE(nullptr, read.current_interval());
    EXPECT_EQ(read.current_interval()->interval_id(), 17);
    // The interval was given no account id above; the one read back carries the account row's
    // local id.
    EXPECT_EQ(read.current_interval()->account_id(), id);
    EXPECT_TRUE(read.in_db());
    if (f.reads_login) {
      EXPECT_EQ(read.login_id(), written.login_id());
      EXPECT_EQ(read.account_email(), "buyer@shop.example");
      EXPECT_EQ(read.lun_email(), "manager@agency.example");
    } else {
      // The login id was set before the fill, so -1 shows that this fill resets it rather than
      // leaving it untouched.
      EXPECT_EQ(read.login_id(), -1);
      EXPECT_EQ(read.account_email(), "kept@shop.example");
      EXPECT_EQ(read.lun_email(), "");
    }
  }

  // An update writes every column back; no interval reads as none.
  written.set_currency_code("USD");
  written.set_has_updates(UPDATES_NONE);
  // The row held interval 17 until now, so the update has to clear the stored value, not just skip
  // it.
  written.set_current_interval(nullptr);
  ASSERT_EQ(SQLITE_OK, s_->UpdateAccount(&written));
  AccountItem read;
  read.set_login_id(written.login_id());
  ASSERT_TRUE(s_->FillAccountFromLoginId(&read));
  for (const ItemColumn<AccountItem>& column : account_columns::kAccountColumns) {
    EXPECT_TRUE(SameStored(column, written, read)) << column.name;
  }
  EXPECT_EQ(nullptr, read.current_interval());
}

// The grid's field masks: a column's mask is the icon's, the comment's, or
// bits of the kind its level names.
TEST_F(ItemColumnsTest, GridFieldMasksAreTheKindsBits) {
  // The keys are the grid's level numbers. Level 3 has no kind here, so rows of that level, like
  // those of any other level not listed, are passed over below.
  const std::map<int, FieldMask> kKindBits = {
      {0, item_columns::ColumnBits(criterion_columns::kKeywordColumns)},
      {1, item_columns::ColumnBits(criterion_columns::kWebsiteColumns)},
      {2, item_columns::ColumnBits(creative_columns::kCreativeColumns)},
      {4, item_columns::ColumnBits(ad_group_columns::kAdGroupColumns)},
      {5, item_columns::ColumnBits(campaign_columns::kCampaignColumns)},
  };
  const ColumnMapInitRow* rows = Statements::map_init_table();
  for (int r = 0; r < Statements::kMapEntryCount; ++r) {
    const ColumnMapInitRow& row = rows[r];
    FieldMask mask = row.field_mask;
    // A row without a mask has nothing to check, and the state and comment bits are shared by the
    // kinds instead of belonging to a column table. The test is for equality, so a mask that mixes
    // one of them with other bits is still checked.
    if (mask == 0 || mask == kStateFieldBit || mask == kCommentFieldBit) continue;
    auto kind = kKindBits.find(row.level);
    if (kind == kKindBits.end()) continue;
    // What is left are the bits that no column of the kind has. With kind bits 0011, a mask of
    // 0010 leaves 0 and passes, while 0110 leaves 0100 and fails.
    EXPECT_EQ(mask & ~kind->second, 0u) << "grid row " << r << " of level " << row.level;
  }
}

}  // namespace
