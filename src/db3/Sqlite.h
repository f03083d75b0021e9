#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over the SQLite C API. It keeps the SQL texts visible at the call
// site (named parameters ":name"), turns every failure into an ardelon::Error carrying
// SQLite's own message, and lets callers keep prepared statements for reuse.
namespace ardelon::sqlite {

class Database;

class Statement {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Index of a named parameter (":name" or "name"); throws when the statement has none.
    int index(std::string_view name) const;
    int parameterCount() const;

    // By position (1-based, as SQLite counts), for loops that bind the same slot often.
    Statement& bindInt(int idx, long long value);
    Statement& bindDouble(int idx, double value);
    Statement& bindNull(int idx);
    Statement& bindBlob(int idx, std::string_view bytes);
    Statement& bindText(int idx, std::string_view text);

    // By name.
    Statement& bindInt(std::string_view name, long long value) { return bindInt(index(name), value); }
    Statement& bindDouble(std::string_view name, double value) { return bindDouble(index(name), value); }
    Statement& bindNull(std::string_view name) { return bindNull(index(name)); }
    // Texts of the data model go in as their UTF-8 bytes, stored as a BLOB.
    Statement& bindBlob(std::string_view name, std::string_view bytes) { return bindBlob(index(name), bytes); }
    Statement& bindText(std::string_view name, std::string_view text) { return bindText(index(name), text); }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows to its end, then resets it for the next use.
    void exec();
    // Rewinds for another run; bindings stay until clearBindings().
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int col) const;
    // Position of a result column by name; throws when there is none.
    int column(std::string_view name) const;
    bool isNull(int col) const;
    long long int64(int col) const;
    int int32(int col) const { return static_cast<int>(int64(col)); }
    double real(int col) const;
    // The column's bytes as SQLite returns them for text (TEXT and BLOB alike).
    std::string text(int col) const;
    std::string blob(int col) const;

    sqlite3_stmt* handle() const { return m_stmt; }
    const std::string& sql() const { return m_sql; }

private:
    Database* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_sql;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file for reading and writing; a missing file is an error, never
    // a new empty database.
    void open(const std::string& path);
    // Opens or creates (for tools and package databases).
    void create(const std::string& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const std::string& path() const { return m_path; }

    // Runs a text of several statements separated by ";" in order.
    void exec(std::string_view sql);
    long long lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    // "begin transaction" only when none is open; commit and rollback only when one is.
    void begin();
    void commit();
    void rollback();

    // A statement prepared once per connection and kept until the connection closes:
    // returned reset, with its previous bindings cleared.
    Statement& cached(std::string_view sql);

    [[noreturn]] void fail() const;
    sqlite3* handle() const { return m_db; }

private:
    void openWith(const std::string& path, int flags);
    sqlite3* m_db = nullptr;
    std::string m_path;
    // Looked up by string_view without building a string: hot loops call cached() per row.
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::unique_ptr<Statement>, SqlHash, std::equal_to<>> m_cache;
};

// Commits at commit(), rolls back when left by an exception (or without commit).
// Nested guards join the transaction that is already open: only the outermost one
// begins, commits or rolls back.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    bool owns() const { return m_owns; }

private:
    Database& m_db;
    bool m_owns = false;
    bool m_done = false;
};

} // namespace ardelon::sqlite
