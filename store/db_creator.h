// Creation, opening and migration of the store's two kinds of SQLite file.
//
// The main file lists the accounts, their logins and their saved upload
// states; each account file holds one account's items, change links,
// validation codes, statistics and duplicate groups. Both carry schema
// version kSchemaVersion in "pragma user_version". An older main file is
// migrated into a new file; an older account file is dropped and created
// empty, to be filled by the next download.
//
// Every connection handed out has the "_UTF8_INSENSITIVE" collation
// registered and a busy timeout of kBusyTimeoutMs (unless a test set
// another). Failures are reported as single lines on standard error and by
// returning no connection (null); the caller owns a returned connection and
// closes it with sqlite3_close.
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
  static constexpr int kSchemaVersion = 42;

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

  // The main file at |path|, ready at kSchemaVersion: created when missing,
  // migrated when older. Returns null when the file cannot be opened, when
  // its version cannot be read for a reason other than its not being an
  // SQLite database (a busy or locked file, an I/O error: the file is then
  // left alone), or when creation or migration fails.
  static sqlite3* CreateOpenOrMigrateDb(const nsACString& path);

  // What CreateAccountDb did with the file it was given.
  enum class AccountFileFate {
    kOpened,     // at the current version, opened as it is
    kCreated,    // missing, created empty
    kRecreated,  // an older version or a zero-length file: deleted and
                 // created empty; its data comes back with a full download
    kSetAside,   // damaged: moved aside with its journal, nothing opened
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

  // The account file at |path|, ready at kSchemaVersion: created when
  // missing; deleted and created empty when at an older version (1 to 41)
  // or zero-length. A file that exists but is no readable database of ours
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
