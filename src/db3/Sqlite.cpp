#include "db3/Sqlite.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace ardelon::sqlite {

namespace {

// SQLite's message for the connection's last error. For failures of the file system
// ("disk I/O error", "unable to open database file") the system's reason follows in
// brackets, so a person learns that the disk is full or the folder is read-only.
std::string errorText(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    const int extended = sqlite3_extended_errcode(db);
    // SQLite calls the file read-only, while the cause is its folder: the journal that
    // every change needs cannot be created beside the file.
    if (extended == SQLITE_READONLY_DIRECTORY)
        return message + " (" + tr("no permission to create files in the database's folder") + ")";
    const int code = extended & 0xFF;
    const int sys = sqlite3_system_errno(db);
    if ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_FULL) &&
        sys != 0) {
        const std::string reason = std::strerror(sys);
        if (message.find(reason) == std::string::npos)
            message += " (" + reason + ")";
    }
    return message;
}

} // namespace

// ---- Statement ---------------------------------------------------------------------

Statement::Statement(Database& db, std::string_view sql) : m_db(&db), m_sql(sql) {
    if (!db.isOpen())
        throw Error("database is not open");
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.handle(), m_sql.data(), static_cast<int>(m_sql.size()), &m_stmt, &tail) !=
        SQLITE_OK)
        db.fail();
    if (!m_stmt)
        throw Error("empty SQL statement");
}

Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_sql(std::move(other.m_sql)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

int Statement::index(std::string_view name) const {
    // Called for every bound value of every row: the terminated key is built on the
    // stack, not in a heap string.
    char key[128];
    size_t n = 0;
    if (name.empty() || (name[0] != ':' && name[0] != '@' && name[0] != '$'))
        key[n++] = ':';
    if (name.size() + n >= sizeof key)
        throw Error("SQL parameter name too long: " + std::string(name));
    name.copy(key + n, name.size());
    key[n + name.size()] = '\0';
    int idx = sqlite3_bind_parameter_index(m_stmt, key);
    if (idx == 0)
        throw Error("SQL parameter " + std::string(key) + " not found");
    return idx;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

Statement& Statement::bindInt(int idx, long long value) {
    if (sqlite3_bind_int64(m_stmt, idx, value) != SQLITE_OK)
        m_db->fail();
    return *this;
}

Statement& Statement::bindDouble(int idx, double value) {
    if (sqlite3_bind_double(m_stmt, idx, value) != SQLITE_OK)
        m_db->fail();
    return *this;
}

Statement& Statement::bindNull(int idx) {
    if (sqlite3_bind_null(m_stmt, idx) != SQLITE_OK)
        m_db->fail();
    return *this;
}

Statement& Statement::bindBlob(int idx, std::string_view bytes) {
    // An empty text is still a value (a zero-length BLOB), never NULL.
    static const char kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    if (sqlite3_bind_blob64(m_stmt, idx, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        m_db->fail();
    return *this;
}

Statement& Statement::bindText(int idx, std::string_view text) {
    if (sqlite3_bind_text64(m_stmt, idx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        m_db->fail();
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's error is the connection's last error; reset so it can run again.
    std::string message = errorText(m_db->handle());
    sqlite3_reset(m_stmt);
    throw Error(message);
}

void Statement::exec() {
    while (step()) {
    }
    sqlite3_reset(m_stmt);
}

void Statement::reset() { sqlite3_reset(m_stmt); }

void Statement::clearBindings() { sqlite3_clear_bindings(m_stmt); }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

std::string Statement::columnName(int col) const {
    const char* n = sqlite3_column_name(m_stmt, col);
    return n ? n : "";
}

int Statement::column(std::string_view name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(m_stmt, i), std::string(name).c_str()) == 0)
            return i;
    throw Error("SQL column " + std::string(name) + " not found");
}

bool Statement::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

long long Statement::int64(int col) const { return sqlite3_column_int64(m_stmt, col); }

double Statement::real(int col) const { return sqlite3_column_double(m_stmt, col); }

std::string Statement::text(int col) const {
    const unsigned char* t = sqlite3_column_text(m_stmt, col);
    int n = sqlite3_column_bytes(m_stmt, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

std::string Statement::blob(int col) const {
    const void* b = sqlite3_column_blob(m_stmt, col);
    int n = sqlite3_column_bytes(m_stmt, col);
    return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(n)) : std::string();
}

// ---- Database ----------------------------------------------------------------------

Database::~Database() { close(); }

void Database::openWith(const std::string& path, int flags) {
    close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? errorText(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw Error(message);
    }
    // Another process (the GUI and the command line on one file) may hold a lock for a
    // moment: wait for it rather than fail at once.
    sqlite3_busy_timeout(db, 3000);
    m_db = db;
    m_path = path;
}

void Database::open(const std::string& path) { openWith(path, SQLITE_OPEN_READWRITE); }

void Database::create(const std::string& path) { openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

void Database::close() {
    m_cache.clear();
    if (m_db) {
        // close_v2: statements somebody still holds finalize later without leaking.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

void Database::exec(std::string_view sql) {
    if (!m_db)
        throw Error("database is not open");
    char* err = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The connection's text adds the system's reason to the same message.
        std::string message = errorText(m_db);
        if (err && message.rfind(err, 0) != 0)
            message = err;
        sqlite3_free(err);
        throw Error(message);
    }
}

long long Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

bool Database::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

void Database::begin() {
    if (!inTransaction())
        exec("begin transaction");
}

void Database::commit() {
    if (inTransaction())
        exec("commit transaction");
}

void Database::rollback() {
    if (inTransaction())
        exec("rollback transaction");
}

Statement& Database::cached(std::string_view sql) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(std::string(sql), std::make_unique<Statement>(*this, sql)).first;
    Statement& st = *it->second;
    st.reset();
    st.clearBindings();
    return st;
}

void Database::fail() const { throw Error(m_db ? errorText(m_db) : "database is not open"); }

// ---- Transaction -------------------------------------------------------------------

Transaction::Transaction(Database& db) : m_db(db) {
    if (!db.inTransaction()) {
        db.begin();
        m_owns = true;
    }
}

Transaction::~Transaction() {
    if (m_owns && !m_done) {
        try {
            m_db.rollback();
        } catch (...) {
            // Nothing sensible to do in a destructor; SQLite has rolled back already when
            // the failure was severe enough to stop the rollback itself.
        }
    }
}

void Transaction::commit() {
    if (m_owns && !m_done)
        m_db.commit();
    m_done = true;
}

} // namespace ardelon::sqlite
