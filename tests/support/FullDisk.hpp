#pragma once
// A disk that fills up on demand, for SQLite: while one of these lives, databases opened after it
// was made write through it, and once `fill()` is called every write fails as on a full disk
// (SQLITE_FULL, "database or disk is full"). Reads, locks and syncs go on as before.
namespace zuno::test {

class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void fill();
    void empty();
};

} // namespace zuno::test
