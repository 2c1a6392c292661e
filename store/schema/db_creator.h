// Creation, opening and migration of the store's two kinds of SQLite file.
//
// The main file lists the accounts, their logins and their saved upload
// states; each account file holds one account's items, change links,
// validation codes, statistics and duplicate groups. Both carry schema
// version kSchemaVersion in "pragma user_version". A file of a version from
// kFirstSteppedVersion on is upgraded in place, one step per version, in
// one transaction, so that unsent changes and proposals stay. Versions
// below that come before any release of this store: such a main file is
// ported into a new file (its accounts and logins); such an account file is
// dropped and created empty, to be filled by the next download.
//
// Every connection handed out has the "_UTF8_INSENSITIVE" collation
// registered and a busy timeout of kBusyTimeoutMs (unless a test set
// another). Failures are reported as single lines on standard error and by
// returning no connection (null); the caller owns a returned connection and
// closes it with sqlite3_close.
//
// The connections are opened without SQLite's own lock of each call
// (SQLITE_OPEN_NOMUTEX): a connection is used by one thread at a time, the
// thread of the Database that holds it, so that lock would only cost every
// bind and step of a download's writer.
//
// Threads: any thread may call these operations, each on its own files'
// connections; all of them only touch the path they are given. Migration
// moves the main file aside, so it runs only while no other connection on
// that main file is open (at start-up, from the Database constructor).
#ifndef STORE_DB_CREATOR_H_
#define STORE_DB_CREATOR_H_

#include "platform/nsString.h"

struct sqlite3;

class DbCreator {
 public:
  // The schema version that both kinds of file carry once ready.
  static constexpr int kSchemaVersion = 43;
  // The first version that files are upgraded from in place (see above).
  static constexpr int kFirstSteppedVersion = 42;

  // One upgrade step: |sql| (one or more statements: ALTER TABLE, or a new
  // table filled from the old one) takes a file at version |from| to
  // |from| + 1. Raising kSchemaVersion means adding the step from the old
  // version to both kMainSteps and kAccountSteps (with an empty text for
  // the kind of file whose schema did not change), besides the change in
  // the creation script; a version without its step fails the upgrade.
  struct SchemaStep {
    int from;
    const char* sql;
  };
  // The steps of each kind of file, in version order, each table ending
  // with {0, nullptr}. Empty while kSchemaVersion is kFirstSteppedVersion.
  static const SchemaStep kMainSteps[];
  static const SchemaStep kAccountSteps[];

  // The version files are brought to, with the steps that lead there.
  struct Schema {
    int version;
    const SchemaStep* main_steps;
    const SchemaStep* account_steps;
  };
  // The schema in force: kSchemaVersion with the tables above, unless a
  // test declared a later one. Any thread.
  static Schema CurrentSchema();
  static int CurrentVersion() { return CurrentSchema().version; }
  // Declares |schema| (a later version and its steps, which must outlive
  // its use) in place of the program's; null puts the program's back. Lets
  // tests upgrade files the current code wrote. Call while no store file
  // is being opened.
  static void SetSchemaForTesting(const Schema* schema);

  // How long a connection waits for another connection's lock before a
  // statement gives SQLITE_BUSY. Each thread of the store opens its own
  // connections on the same files, so brief contention is expected.
  static constexpr int kBusyTimeoutMs = 5000;

  // The page cache of each connection, in KiB ("pragma cache_size" with a
  // negative value). A full duplicate search or a long transaction of edits
  // over an account of a million keywords touches far more pages than
  // SQLite's default of 2 MiB; beyond the cache every page is read again and
  // dirty pages are spilled to the file before the commit. The cache grows
  // only as pages are used, so small files cost no more.
  static constexpr int kCacheSizeKib = 64 * 1024;
  // The page cache of a download's writer, which fills a whole account file
  // in one transaction: at a million keywords its dirty pages outgrow the
  // default cache and spill before the commit (the larger cache saves about
  // a seventh of the writer's time there).
  static constexpr int kDownloadCacheSizeKib = 256 * 1024;
  // The page cache while a grid's fill or a listing reads (see
  // Statements::BeginCacheBound): pages they read once, in file order or
  // not, so that a larger cache would only hold the file in memory.
  static constexpr int kListingCacheSizeKib = 8 * 1024;
  // Sets |db|'s page cache to |kib| KiB; false when SQLite refused.
  static bool SetCacheSizeKib(sqlite3* db, int kib);

  // For a load of a whole account into empty criterion tables, inside one
  // transaction: the criterion tables' look-up indexes are dropped before
  // the rows go in and built again, as the schema defines them, before the
  // commit. Building an index once from all rows costs less than keeping it
  // current row by row (the index on campaign and text, whose keys follow
  // no order of the load, several times less); a rollback brings the
  // indexes back with the old rows. Nothing may look criteria up in
  // between. Create builds whichever is missing. Each returns false when
  // SQLite refused (after a failed Create the caller rolls back: the file
  // must not be committed without them).
  static bool DropCriterionIndexes(sqlite3* db);
  static bool CreateCriterionIndexes(sqlite3* db);

  // An account file's indexes of its rows by state: of every item table's
  // rows in proposal states, and of its rows waiting for upload. They answer
  // whether the account holds proposals, and what an upload or its preview
  // sends, without reading every row. The schema makes them; an account
  // file of this version made before them gains them here, on opening (the
  // version stays: the rows are as they were).
  // True when all of them are there. False, changing nothing, when |db| is
  // read-only, when another connection holds the file's write lock or a
  // read lock the commit must wait for (nothing is waited for), or when
  // SQLite refused; the tables then answer alone, only slower.
  static constexpr int kStateIndexCount = 10;
  static bool AddStateIndexes(sqlite3* db);

  // The schema scripts. Both begin with "pragma auto_vacuum = 1;".
  static const char kCreateMainTables[];
  static const char kCreateAccountTables[];

  // The port scripts, by the old file's version: 36 or below, exactly 37,
  // 38 to 41. Each attaches the set-aside old file as "old" through the
  // bound parameter ":path", copies its accounts and logins into the new
  // main file and detaches it.
  static const char kDoPortUpTo36[];
  static const char kDoPortFrom37[];
  static const char kDoPortAbove37[];

  // The main file at |path|, ready at the current version: created when
  // missing, upgraded in place from kFirstSteppedVersion on, ported when
  // older. Returns null when the file cannot be opened, when its version
  // cannot be read for a reason other than its not being an SQLite database
  // (a busy or locked file, an I/O error: the file is then left alone), or
  // when creation, upgrade or port fails. A failed upgrade leaves the file
  // as it was, where it is: set aside, it would leave the next run a store
  // without accounts.
  static sqlite3* CreateOpenOrMigrateDb(const nsACString& path);

  // What CreateAccountDb did with the file it was given.
  enum class AccountFileFate {
    kOpened,     // at the current version, opened as it is
    kUpgraded,   // at an older stepped version, upgraded with its rows
    kCreated,    // missing, created empty
    kRecreated,  // an older version or a zero-length file: deleted and
                 // created empty; its data comes back with a full download
    kSetAside,   // damaged, or no upgrade step could read it: moved aside
                 // with its journal, nothing opened
    kFailed,     // could not be opened, read, created or set aside
  };
  struct AccountFileReport {
    AccountFileFate fate = AccountFileFate::kFailed;
    // Where a damaged file's bytes were kept (kSetAside).
    nsCString set_aside_path;
    // SQLite's result of the step that failed (kFailed, kSetAside), else
    // SQLITE_OK.
    int sqlite_result = 0;
  };

  // The account file at |path|, ready at the current version: created when
  // missing; upgraded in place, with its rows, from kFirstSteppedVersion
  // on; deleted and created empty when at an older version (1 to 41) or
  // zero-length. An upgrade that fails changes nothing (its transaction is
  // rolled back): when the file could not be written for now (busy, locked,
  // read-only, full, an I/O error) it is left where it is and null is
  // returned with SQLite's result; when a step fails on the file itself,
  // the file is set aside as a damaged one is (below), so that its bytes
  // and its unsent work are kept. A file that exists but is no readable database of ours
  // (SQLite says it is not a database, or it is a non-empty file at
  // version 0) may still hold the user's unsent changes: it is never
  // deleted but moved, with its "-journal", to the first free name of
  // |path| + "temp", "temp1" ... "temp99", and null is returned. Returns
  // null too when the file cannot be opened, set aside or created, or when
  // its version cannot be read for any other reason (the file is left
  // alone). |report|, when given, receives what was done.
  static sqlite3* CreateAccountDb(const nsACString& path, AccountFileReport* report = nullptr);

  // Moves the file at |path| and its "-journal" to the first free name of
  // |path| + "temp", "temp1" ... "temp99" (the journal beside it, so that
  // SQLite rolls it back into the copy), writing "set aside <path> as
  // <aside>\n" to standard error. Returns false, moving nothing, when no
  // name is free or the file cannot be moved; |*aside| receives the name.
  static bool SetAside(const nsACString& path, nsCString* aside);

  // The sign-ins a main file at |path| stores (its AccountLogins rows), read
  // without creating, migrating or changing anything; -1 when |path| is no
  // readable main file (missing, not a database, an account file). Any
  // thread.
  static int CountStoredLogins(const nsACString& path);

  // Deletes the main file at |path| and creates it empty at kSchemaVersion.
  // Returns null when the creation fails.
  static sqlite3* RecreateDb(const nsACString& path);

  // Deletes the file at |path| and then its rollback journal: a journal left
  // by a process that died in a transaction would otherwise be taken as hot
  // and rolled back into the next file of that name. Returns true when
  // neither remains (a missing file is no error).
  static bool DeleteDbFile(const nsACString& path);

  // Opens |path|, registers the collation, runs |script| and sets the user
  // version to |version|. Returns null on the first failure, after writing
  // "SQLite error %s (code %d)\n"; a failed creation leaves nothing behind.
  // The file is built under a private name and linked into place only when
  // complete, so a thread that opens |path| never sees a half-made file, and
  // when another thread creates |path| first its file is used instead. A
  // journal found beside a missing |path| belongs to an older file and is
  // deleted before the new file takes the name.
  static sqlite3* CreateTables(const nsACString& path, const char* script, int version);

  // Removes the leftovers of creations of |path| that were killed: files
  // "<path>.new-<pid>-<n>" and their "-journal" whose process is gone
  // (kill(pid, 0) fails with ESRCH) and which were last changed at least
  // kStaleBuildSeconds ago. This process's own names are left to it.
  // CreateTables calls it; any thread.
  static void RemoveStaleBuilds(const nsACString& path);
  static constexpr int kStaleBuildSeconds = 60;

  // Migrates the main file at |path|, whose version is |old_version|, into
  // a new main file at the same path. The old file is first moved aside to
  // |path| + "temp" (or, when that name is taken, the first free name
  // |path| + "temp1" ... "temp99"; with none free the file is left alone).
  // On success the set-aside file is deleted and the new connection
  // returned. When the port fails the new file is removed, the old one is
  // moved back and null returned, so no account is lost. A zero-length old
  // file stays under its set-aside name and the new, empty main file is
  // returned. Any other old file without accounts to copy (no SQLite
  // database, or one without an Accounts table) is damaged, not empty: it
  // stays under its set-aside name, the new file is removed and null is
  // returned (after "the main file <path> is damaged; its bytes were kept
  // in <aside>\n" on standard error), so that no run reads the damage as
  // a store without accounts. |old_version| -1 stands for a file that is no
  // SQLite database; it chooses the script of 36 and below.
  static sqlite3* PortDb(const nsACString& path, int old_version);

  // The connection's "pragma user_version", or -1 (after writing SQLite's
  // error text to standard error) when it cannot be read or |db| is null.
  static int GetVersion(sqlite3* db);

  // The UTF-8 form of a native path, as SQLite takes file names.
  static nsCString FileNameForSQLite(const nsACString& path);

  // Lets tests that hold locks on purpose see SQLITE_BUSY without waiting
  // for seconds. Returns the previous value. Any thread; takes effect for
  // connections opened afterwards.
  static int SetBusyTimeoutForTesting(int ms);

 private:
  DbCreator() = delete;
};

#endif  // STORE_DB_CREATOR_H_
