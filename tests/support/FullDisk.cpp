/*
 * Puts a thin VFS in front of the platform's own and makes it SQLite's default, so databases
 * opened without naming a VFS run through it. Each open file is a small header carrying the shim's
 * method table, with the real file placed right behind it. Most calls unwrap the header and pass
 * straight on; writes first consult one flag shared by the whole process. The constructor
 * registers the shim, and the destructor makes the real VFS the default again and clears the flag.
 */
#include "tests/support/FullDisk.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace zuno::test {

namespace {

// Atomic, since one thread may flip it while another is writing through SQLite.
std::atomic<bool> full{false};
// Both outlive the FullDisk that registered them: a database opened through it may still be
// open, and open its journal, when the FullDisk is gone.
sqlite3_vfs* real = nullptr;
sqlite3_vfs shim{};
bool registered = false;

// The real file follows this header in the space SQLite gives each open file.
struct File {
    // Must stay the first member: SQLite only knows the sqlite3_file pointer, and `of` casts it
    // back to the whole header.
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods* methods(sqlite3_file* f) { return of(f)->real()->pMethods; }

int fileClose(sqlite3_file* f) { return methods(f)->xClose(of(f)->real()); }
int fileRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return methods(f)->xRead(of(f)->real(), out, n, at); }
// Refuses before the real file is touched, so a failed write leaves no partial data behind.
int fileWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
    if (full) return SQLITE_FULL;
    return methods(f)->xWrite(of(f)->real(), in, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(of(f)->real(), size); }
int fileSync(sqlite3_file* f, int flags) { return methods(f)->xSync(of(f)->real(), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(of(f)->real(), size); }
int fileLock(sqlite3_file* f, int level) { return methods(f)->xLock(of(f)->real(), level); }
int fileUnlock(sqlite3_file* f, int level) { return methods(f)->xUnlock(of(f)->real(), level); }
int fileCheckLock(sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(of(f)->real(), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(of(f)->real(), op, arg); }
int fileSectorSize(sqlite3_file* f) { return methods(f)->xSectorSize(of(f)->real()); }
int fileCharacteristics(sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(of(f)->real()); }
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return methods(f)->xShmMap(of(f)->real(), page, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return methods(f)->xShmLock(of(f)->real(), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { methods(f)->xShmBarrier(of(f)->real()); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return methods(f)->xShmUnmap(of(f)->real(), deleteFlag); }
// No memory-mapped reads: every page goes through xRead.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int fileUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// The leading 3 is the interface version, which tells SQLite that the shared-memory and fetch
// entries are there to call. The rest follow the order in which SQLite declares them.
const sqlite3_io_methods shimMethods = {3,           fileClose,     fileRead,       fileWrite,         fileTruncate,
                                        fileSync,    fileSize,      fileLock,       fileUnlock,        fileCheckLock,
                                        fileControl, fileSectorSize, fileCharacteristics, fileShmMap,  fileShmLock,
                                        fileShmBarrier, fileShmUnmap, fileFetch,    fileUnfetch};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = of(f);
    std::memset(file, 0, sizeof(File));
    // The real VFS is handed itself, not the shim, and SQLite's name pointer unchanged, since URI
    // parameters are looked up through that pointer.
    const int rc = real->xOpen(real, name, file->real(), flags, outFlags);
    // A file the real system could not open has nothing to close.
    file->base.pMethods = file->real()->pMethods ? &shimMethods : nullptr;
    return rc;
}

} // namespace

FullDisk::FullDisk() {
    if (registered) throw std::logic_error("one full disk at a time");
    // Looked up once and kept: while the shim is registered, the default VFS is the shim itself.
    if (!real) real = sqlite3_vfs_find(nullptr);
    // Copying the real VFS keeps its other entries, such as delete and access, working as they
    // are; only the fields below differ.
    shim = *real;
    shim.zName = "zuno-full-disk";
    // SQLite allocates this much per open file: with an 8-byte header and a real file of 120
    // bytes, 128.
    shim.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    shim.xOpen = open;
    shim.pNext = nullptr;
    if (sqlite3_vfs_register(&shim, 1) != SQLITE_OK) throw std::runtime_error("full disk: cannot register");
    registered = true;
}

FullDisk::~FullDisk() {
    sqlite3_vfs_unregister(&shim);
    // Named as default explicitly, because SQLite promises no particular successor when the
    // default is unregistered.
    sqlite3_vfs_register(real, 1);
    registered = false;
    full = false;
}

void FullDisk::fill() { full = true; }
void FullDisk::empty() { full = false; }

} // namespace zuno::test
