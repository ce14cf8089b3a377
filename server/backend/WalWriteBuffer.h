// A thin SQLite VFS over the default one that gathers a connection's writes to its WAL file and
// writes them out in one call, instead of SQLite's two small writes per page frame.
//
// SQLite appends a commit's frames to the WAL with a write for each frame's header and another
// for its page; on ext4 each costs a few microseconds, more than the rest of a small change.
// Here consecutive writes to the WAL are kept in memory and written out with one pwrite when
// anything else happens to the file (a read, a sync, a size check, a write elsewhere, closing)
// and, above all, before the frames become visible to other connections (SQLite publishes a
// commit in the WAL index only after the commit's sync, below; the index's memory barrier
// writes out anything left as a second guard). So a reader never finds a frame in the index that
// is not in the file, and what reaches the file is the same as without the buffer: only the
// number of system calls changes.
//
// The connection runs with `synchronous` FULL, so that SQLite syncs the WAL at the end of each
// commit, before it publishes the commit: that sync writes the gathered frames out and reports a
// failure to the commit. Inside CommitSyncLeftToCaller the sync itself is then left to the
// caller (the writer's sync thread syncs the WAL before any answer), except the sync of a WAL
// header just written, which SQLite wants before the frames that follow it.
//
// Used by the writer's connection only (sqlite3_open_v2 with this VFS name).
#pragma once

namespace korvala {

// Registers the VFS (once, not as the default) and returns its name; nullptr if it failed.
const char* WalWriteBufferVfs();

// While alive, the commits this thread makes on a connection of this VFS write their frames out
// but do not sync them: the caller does, before it answers for them.
class CommitSyncLeftToCaller {
 public:
  CommitSyncLeftToCaller();
  ~CommitSyncLeftToCaller();
  CommitSyncLeftToCaller(const CommitSyncLeftToCaller&) = delete;
  CommitSyncLeftToCaller& operator=(const CommitSyncLeftToCaller&) = delete;
};

}  // namespace korvala
