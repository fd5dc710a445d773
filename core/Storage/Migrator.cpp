/*
 * Brings a database up to date by comparing the registered steps with the names recorded in the
 * database itself. The recorded names are read once, then each registered step not among them runs
 * and is recorded. A step's name is its identity: renaming one that was already applied makes it
 * run again.
 */
#include "core/Storage/Migrator.hpp"

#include <algorithm>
#include <stdexcept>

namespace zuno::sql {

namespace {
void ensureBookkeeping(Database& db) {
    db.execute(std::string("CREATE TABLE IF NOT EXISTS ") + Migrator::bookkeepingTable +
               " (identifier TEXT NOT NULL PRIMARY KEY)");
}
} // namespace

void Migrator::registerStep(std::string name, Step body) {
    // A duplicate must be refused here: `migrate` reads the applied names only once, so a second
    // step of the same name would run too and then break the primary key.
    for (const auto& [n, s] : steps_)
        if (n == name) throw std::logic_error("migration step registered twice: " + name);
    steps_.emplace_back(std::move(name), std::move(body));
}

std::vector<std::string> Migrator::appliedSteps(Database& db) {
    // A write even though it answers a question, because on a new database the table has to be
    // created before it can be read; the answer is then an empty list.
    return db.write([&] {
        ensureBookkeeping(db);
        std::vector<std::string> names;
        Statement& st = db.prepared(std::string("SELECT identifier FROM ") + bookkeepingTable + " ORDER BY rowid");
        while (st.step()) names.push_back(st.textAt(0));
        st.reset();
        return names;
    });
}

void Migrator::migrate(Database& db, std::optional<std::string> through) const {
    auto applied = appliedSteps(db);
    for (const auto& step : steps_) {
        const std::string& name = step.first;
        if (std::find(applied.begin(), applied.end(), name) == applied.end()) {
            db.write([&] {
                step.second(db);
                db.run(std::string("INSERT INTO ") + bookkeepingTable + " (identifier) VALUES (?)", {text(name)});
            });
        }
        // Tested for steps applied earlier as well, so the stop still holds when nothing was
        // pending. A name that matches no step stops nothing.
        if (through && *through == name) return;
    }
}

} // namespace zuno::sql
