#pragma once

#include "db3/Sqlite.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ardelon {

// What a piece of work did to the rows of a database, kept so that it can be taken back
// exactly: every row it inserted, and every row it changed or deleted as it was before.
//
// Recording works for any statement the work runs (temporary triggers log each row as it
// is written), so a handler needs no undo code of its own, and taking a change back puts
// the very rows back, with the same ids, column for column: the file after an undo holds
// what it held before, table by table. Imports and rebuilds are not recorded (a log of
// 100,000 rows is no use to anyone, and the triggers would slow them down).
class ChangeLog {
public:
    // One value as SQLite stores it (the type is SQLite's own type code).
    struct Value {
        int type = 5; // SQLITE_NULL
        long long integer = 0;
        double real = 0;
        std::string bytes; // text or blob
    };
    enum class Op { Inserted = 1, Updated = 2, Deleted = 3 };
    struct Entry {
        int table = 0; // index into tables()
        Op op = Op::Inserted;
        long long rowid = 0;    // the row as it was (Updated, Deleted) or is (Inserted)
        long long newRowid = 0; // Updated: the row id after the update
        std::vector<Value> values; // Updated, Deleted: the columns before
    };
    struct Table {
        std::string name;
        std::vector<std::string> columns;
    };

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<Table>& tables() const { return m_tables; }

    // Runs `work` in one transaction (joining one that is open) and returns what it did.
    // When the work throws, nothing of it stays and the exception goes on.
    static ChangeLog record(sqlite::Database& db, const std::function<void()>& work);

    // Takes the change back, newest row first, in one transaction, and returns the log of
    // that: reverting the result does the change again (redo).
    ChangeLog revert(sqlite::Database& db) const;

private:
    std::vector<Table> m_tables;
    std::vector<Entry> m_entries;
};

} // namespace ardelon
