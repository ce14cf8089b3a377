#include "WalWriteBuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace korvala {

namespace {

constexpr std::size_t kMaxGathered = 4u << 20;  // written out at this size at the latest
constexpr std::size_t kWriteBytes = 64u << 10;  // one write to the file at most
constexpr sqlite3_int64 kWalHeaderBytes = 32;

thread_local bool tCommitSyncLeftToCaller = false;

struct ShimFile;

struct FileState {
  bool wal = false;
  std::string name;
  std::vector<char> gathered;   // consecutive writes not yet in the file (WAL only)
  sqlite3_int64 gatheredAt = 0; // file offset of gathered[0]
  ShimFile* partner = nullptr;  // the main file's WAL, or the WAL's main file
  bool headerWritten = false;   // the WAL's header was written since its last sync
};

struct ShimFile {
  sqlite3_file base;
  FileState* state;
  sqlite3_file* real;  // the default VFS's file, allocated right after this record
};

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
ShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
const sqlite3_io_methods* Real(ShimFile* f) { return f->real->pMethods; }

// Open main files of this VFS, so that a WAL finds the main file it belongs to.
std::mutex gOpenMutex;
std::vector<ShimFile*> gOpenMain;

int WriteOut(ShimFile* f) {
  FileState& s = *f->state;
  int rc = SQLITE_OK;
  // The default VFS writes at most 128 KB in one call.
  for (std::size_t done = 0; done < s.gathered.size() && rc == SQLITE_OK; done += kWriteBytes) {
    std::size_t n = std::min(kWriteBytes, s.gathered.size() - done);
    rc = Real(f)->xWrite(f->real, s.gathered.data() + done, static_cast<int>(n),
                         s.gatheredAt + static_cast<sqlite3_int64>(done));
  }
  s.gathered.clear();
  return rc;
}

int WriteOutPartnerWal(ShimFile* f) {
  ShimFile* wal = f->state->partner;
  return (!f->state->wal && wal) ? WriteOut(wal) : SQLITE_OK;
}

int Close(sqlite3_file* file) {
  ShimFile* f = Shim(file);
  int rc = f->state->wal ? WriteOut(f) : SQLITE_OK;
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    if (ShimFile* other = f->state->partner) other->state->partner = nullptr;
    gOpenMain.erase(std::remove(gOpenMain.begin(), gOpenMain.end(), f), gOpenMain.end());
  }
  int closed = Real(f)->xClose(f->real);
  delete f->state;
  f->state = nullptr;
  return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  return Real(f)->xRead(f->real, out, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  ShimFile* f = Shim(file);
  FileState& s = *f->state;
  if (!s.wal) return Real(f)->xWrite(f->real, data, amount, offset);
  auto size = static_cast<std::size_t>(amount);
  bool follows = !s.gathered.empty() && offset == s.gatheredAt + static_cast<sqlite3_int64>(s.gathered.size());
  // A write anywhere else than right after the gathered ones (SQLite rewriting a frame of the
  // same transaction) goes after them, in order.
  if ((!follows && !s.gathered.empty()) || s.gathered.size() + size > kMaxGathered) {
    if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  }
  if (size > kWriteBytes) {
    // Larger than SQLite ever writes here (a frame header or a page); passed on as it is.
    if (offset < kWalHeaderBytes) s.headerWritten = true;
    return Real(f)->xWrite(f->real, data, amount, offset);
  }
  if (offset < kWalHeaderBytes) s.headerWritten = true;
  if (s.gathered.empty()) s.gatheredAt = offset;
  const char* bytes = static_cast<const char*>(data);
  s.gathered.insert(s.gathered.end(), bytes, bytes + size);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  return Real(f)->xTruncate(f->real, size);
}

int Sync(sqlite3_file* file, int flags) {
  ShimFile* f = Shim(file);
  FileState& s = *f->state;
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  // The sync that ends a commit, inside CommitSyncLeftToCaller: the frames are in the file now
  // and the caller syncs it before it tells anyone. The sync of a WAL header just written (the
  // WAL starting again from its beginning) happens here and now, as SQLite orders it.
  if (s.wal && tCommitSyncLeftToCaller && !s.headerWritten) return SQLITE_OK;
  s.headerWritten = false;
  return Real(f)->xSync(f->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  return Real(f)->xFileSize(f->real, size);
}

int Lock(sqlite3_file* file, int level) { return Real(Shim(file))->xLock(Shim(file)->real, level); }
int Unlock(sqlite3_file* file, int level) { return Real(Shim(file))->xUnlock(Shim(file)->real, level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(Shim(file))->xCheckReservedLock(Shim(file)->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  return Real(f)->xFileControl(f->real, op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(Shim(file))->xSectorSize(Shim(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(Shim(file))->xDeviceCharacteristics(Shim(file)->real);
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(Shim(file))->xShmMap(Shim(file)->real, region, size, extend, out);
}

// SQLite makes a commit visible by writing the WAL index header around this barrier (and takes
// or drops the index's locks around it): the frames go to the file before.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOutPartnerWal(f); rc != SQLITE_OK) return rc;
  return Real(f)->xShmLock(f->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
  ShimFile* f = Shim(file);
  // The writer's connection runs with `synchronous` FULL, so a commit's sync has written its
  // frames out already and nothing is left here. Should frames still wait, they go out now; if
  // the file refuses them, the index must not be published over frames that are not there, and
  // there is no way to report it from here: stop, and let recovery find the WAL as it is.
  ShimFile* wal = f->state->partner;
  if (!f->state->wal && wal && WriteOut(wal) != SQLITE_OK) std::abort();
  Real(f)->xShmBarrier(f->real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOutPartnerWal(f); rc != SQLITE_OK) return rc;
  return Real(f)->xShmUnmap(f->real, deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  ShimFile* f = Shim(file);
  if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  if (Real(f)->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return Real(f)->xFetch(f->real, offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  ShimFile* f = Shim(file);
  if (Real(f)->iVersion < 3) return SQLITE_OK;
  return Real(f)->xUnfetch(f->real, offset, p);
}

const sqlite3_io_methods kMethods = {
    3,          Close,        Read,          Write,  Truncate,  Sync,       FileSize,  Lock,       Unlock,
    CheckReservedLock,        FileControl,   SectorSize,        DeviceCharacteristics, ShmMap,    ShmLock,
    ShmBarrier, ShmUnmap,     Fetch,         Unfetch,
};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  ShimFile* f = Shim(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  std::memset(f->real, 0, static_cast<std::size_t>(RealVfs(vfs)->szOsFile));
  int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, f->real, flags, outFlags);
  if (rc != SQLITE_OK || !f->real->pMethods) {
    f->base.pMethods = nullptr;  // SQLite does not close a file that failed to open
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  f->state = new FileState;
  f->state->wal = (flags & SQLITE_OPEN_WAL) != 0;
  f->state->name = name ? name : "";
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    if (flags & SQLITE_OPEN_MAIN_DB) gOpenMain.push_back(f);
    if (f->state->wal)
      for (ShimFile* main : gOpenMain)
        if (!main->state->partner && main->state->name + "-wal" == f->state->name) {
          main->state->partner = f;
          f->state->partner = main;
          break;
        }
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { RealVfs(vfs)->xDlError(RealVfs(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { RealVfs(vfs)->xDlClose(RealVfs(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out); }
int Sleep(sqlite3_vfs* vfs, int micros) { return RealVfs(vfs)->xSleep(RealVfs(vfs), micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}

}  // namespace

const char* WalWriteBufferVfs() {
  static sqlite3_vfs vfs{};
  static const bool registered = [] {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "korvala-wal-buffer";
    vfs.pAppData = real;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = real->iVersion >= 2 ? CurrentTimeInt64 : nullptr;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return registered ? vfs.zName : nullptr;
}

CommitSyncLeftToCaller::CommitSyncLeftToCaller() { tCommitSyncLeftToCaller = true; }
CommitSyncLeftToCaller::~CommitSyncLeftToCaller() { tCommitSyncLeftToCaller = false; }

}  // namespace korvala
