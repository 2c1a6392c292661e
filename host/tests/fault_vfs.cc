// A shim over SQLite's default file system layer that fails a chosen I/O
// call, so that the host's fault sweeps can run every store write of the
// real program over every point where the disk may let it down.
//
// It is a shared object for LD_PRELOAD. Loaded into a process whose
// environment holds RYX_FAULT_VFS=COUNT_FILE, it registers itself as the
// default file system layer (under the name "ryx-fault"), so that every
// connection the process opens goes through it with no change to the
// program; without that variable it does nothing.
//
//   RYX_FAULT_VFS=FILE           count the calls; at exit FILE receives one
//                                line "KIND COUNT" per kind (read, write,
//                                sync, truncate, open, journal) and
//                                "failed COUNT", the
//                                calls that were made to fail
//   RYX_FAULT_VFS_AT=KIND:N      fail the N-th call (from 1) of KIND (read,
//                                write, sync, truncate, or any: the N-th
//                                call of those four kinds together; or
//                                open, of a database file, or journal, of
//                                a rollback journal, which fail with
//                                SQLITE_CANTOPEN as a folder that takes no
//                                new file, or a file gone, would)
//   RYX_FAULT_VFS_ERROR=E        ioerr (SQLITE_IOERR_READ, _WRITE, _FSYNC,
//                                _TRUNCATE by the call's kind; the default)
//                                or full (SQLITE_FULL for a write, the I/O
//                                error for the other kinds)
//   RYX_FAULT_VFS_PERSIST=1      fail every later call of KIND too, as a
//                                disk that stays full or gone would
//   RYX_FAULT_VFS_LOG=1          write SQLite's error log to standard
//                                error, to find the statement that met a
//                                fault
//
// A failed call does nothing to the file. Reads of mapped memory are
// refused (xFetch hands out no pages), so that every read of the files
// comes through xRead and can fail. The counters are shared by every
// thread of the process.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The opens come after the four calls "any" counts.
enum Kind { kRead, kWrite, kSync, kTruncate, kOpen, kJournal, kKinds };
constexpr int kAny = kKinds;
constexpr int kCallKinds = kOpen;
const char* const kKindNames[] = {"read", "write", "sync", "truncate", "open", "journal"};

struct Plan {
  const char* count_file = nullptr;
  int kind = kAny;
  long at = 0;  // 0: count only
  bool full = false;
  bool persist = false;
};

Plan plan;
std::atomic<long> counts[kKinds + 1];
std::atomic<long> failed{0};

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs fault_vfs;

// The file as SQLite sees it: our methods, and the real file behind.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

// The result a call of |kind| gets: SQLITE_OK to go ahead, else the fault.
int Decide(Kind kind) {
  const long nth = ++counts[kind];
  const long nth_any = kind < kCallKinds ? ++counts[kAny] : 0;
  if (plan.at <= 0) return SQLITE_OK;
  const long index = plan.kind == kAny ? nth_any : (plan.kind == kind ? nth : 0);
  if (index == 0 || index < plan.at || (!plan.persist && index != plan.at)) {
    return SQLITE_OK;
  }
  ++failed;
  switch (kind) {
    case kRead: return SQLITE_IOERR_READ;
    case kWrite: return plan.full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    case kSync: return SQLITE_IOERR_FSYNC;
    case kOpen:
    case kJournal: return SQLITE_CANTOPEN;
    default: return SQLITE_IOERR_TRUNCATE;
  }
}

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = Decide(kRead);
  if (rc != SQLITE_OK) return rc;
  sqlite3_file* real = Real(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = Decide(kWrite);
  if (rc != SQLITE_OK) return rc;
  sqlite3_file* real = Real(file);
  return real->pMethods->xWrite(real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  const int rc = Decide(kTruncate);
  if (rc != SQLITE_OK) return rc;
  sqlite3_file* real = Real(file);
  return real->pMethods->xTruncate(real, size);
}

int Sync(sqlite3_file* file, int flags) {
  const int rc = Decide(kSync);
  if (rc != SQLITE_OK) return rc;
  sqlite3_file* real = Real(file);
  return real->pMethods->xSync(real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xFileSize(real, size);
}

int Lock(sqlite3_file* file, int level) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xLock(real, level);
}

int Unlock(sqlite3_file* file, int level) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xUnlock(real, level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xCheckReservedLock(real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = Real(file);
  // The name SQLite reports for the layer stack ("pragma vfs_list" and
  // error texts) stays the real layer's.
  return real->pMethods->xFileControl(real, op, arg);
}

int SectorSize(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xSectorSize(real);
}

int DeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods->xDeviceCharacteristics(real);
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return real->pMethods->xShmMap(real, region, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return real->pMethods->xShmLock(real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion >= 2) real->pMethods->xShmBarrier(real);
}

int ShmUnmap(sqlite3_file* file, int delete_flag) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2) return SQLITE_OK;
  return real->pMethods->xShmUnmap(real, delete_flag);
}

int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}

int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  FaultFile* fault = reinterpret_cast<FaultFile*>(file);
  fault->base.pMethods = nullptr;
  fault->real = reinterpret_cast<sqlite3_file*>(fault + 1);
  fault->real->pMethods = nullptr;
  const int kind = (flags & SQLITE_OPEN_MAIN_DB)        ? kOpen
                   : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? kJournal
                                                        : -1;
  // A refused open makes no file, as the folder would refuse it.
  if (kind >= 0) {
    const int refused = Decide(static_cast<Kind>(kind));
    if (refused != SQLITE_OK) return refused;
  }
  const int rc = real_vfs->xOpen(real_vfs, name, fault->real, flags, out_flags);
  // SQLite closes a file whose methods are set even when the open failed.
  if (fault->real->pMethods) fault->base.pMethods = &kMethods;
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void DlError(sqlite3_vfs*, int size, char* out) { real_vfs->xDlError(real_vfs, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) {
  return real_vfs->xRandomness(real_vfs, size, out);
}
int Sleep(sqlite3_vfs*, int micros) { return real_vfs->xSleep(real_vfs, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return real_vfs->xGetLastError(real_vfs, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

bool ReadPlan() {
  plan.count_file = getenv("RYX_FAULT_VFS");
  if (!plan.count_file || !*plan.count_file) return false;
  if (const char* at = getenv("RYX_FAULT_VFS_AT")) {
    const char* colon = strchr(at, ':');
    if (!colon) return false;
    plan.kind = -1;
    for (int kind = 0; kind < kKinds; ++kind) {
      if (strncmp(at, kKindNames[kind], colon - at) == 0 &&
          strlen(kKindNames[kind]) == static_cast<size_t>(colon - at)) {
        plan.kind = kind;
      }
    }
    if (strncmp(at, "any:", 4) == 0) plan.kind = kAny;
    plan.at = strtol(colon + 1, nullptr, 10);
    if (plan.kind < 0 || plan.at <= 0) return false;
  }
  const char* error = getenv("RYX_FAULT_VFS_ERROR");
  plan.full = error && strcmp(error, "full") == 0;
  const char* persist = getenv("RYX_FAULT_VFS_PERSIST");
  plan.persist = persist && strcmp(persist, "1") == 0;
  return true;
}

void Log(void*, int code, const char* message) {
  fprintf(stderr, "sqlite log %d: %s\n", code, message);
}

__attribute__((constructor)) void Install() {
  if (!ReadPlan()) return;
  const char* log = getenv("RYX_FAULT_VFS_LOG");
  if (log && strcmp(log, "1") == 0) sqlite3_config(SQLITE_CONFIG_LOG, Log, nullptr);
  real_vfs = sqlite3_vfs_find(nullptr);
  if (!real_vfs || real_vfs->iVersion < 2) return;
  fault_vfs = sqlite3_vfs();
  fault_vfs.iVersion = 2;
  fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
  fault_vfs.mxPathname = real_vfs->mxPathname;
  fault_vfs.zName = "ryx-fault";
  fault_vfs.xOpen = Open;
  fault_vfs.xDelete = Delete;
  fault_vfs.xAccess = Access;
  fault_vfs.xFullPathname = FullPathname;
  fault_vfs.xDlOpen = DlOpen;
  fault_vfs.xDlError = DlError;
  fault_vfs.xDlSym = DlSym;
  fault_vfs.xDlClose = DlClose;
  fault_vfs.xRandomness = Randomness;
  fault_vfs.xSleep = Sleep;
  fault_vfs.xCurrentTime = CurrentTime;
  fault_vfs.xGetLastError = GetLastError;
  fault_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  sqlite3_vfs_register(&fault_vfs, 1);
}

__attribute__((destructor)) void Report() {
  if (!real_vfs) return;
  FILE* out = fopen(plan.count_file, "w");
  if (!out) return;
  for (int kind = 0; kind < kKinds; ++kind) {
    fprintf(out, "%s %ld\n", kKindNames[kind], counts[kind].load());
  }
  fprintf(out, "failed %ld\n", failed.load());
  fclose(out);
}

}  // namespace
