#include "db3/ChangeLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace ardelon {

namespace {

// The log lives in the connection's temporary database: it never reaches the file, and
// it goes with the transaction when the work fails.
constexpr const char* kLogName = "ardelon_change_log";

std::string quoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

bool withoutRowid(std::string sql) {
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string compact;
    for (char c : sql)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    return compact.find("WITHOUTROWID") != std::string::npos;
}

// The file's own tables with their columns (SQLite's internal tables are its business; a
// table without row ids cannot be addressed by one and is left alone, the template has none).
std::vector<ChangeLog::Table> fileTables(sqlite::Database& db) {
    std::vector<ChangeLog::Table> tables;
    {
        sqlite::Statement q(db, "select name, sql from main.sqlite_schema where type='table' and name not like "
                                "'sqlite\\_%' escape '\\' order by name");
        while (q.step())
            if (!withoutRowid(q.text(1)))
                tables.push_back({q.text(0), {}});
    }
    for (auto& t : tables) {
        sqlite::Statement q(db, "pragma main.table_info(" + quoteIdentifier(t.name) + ")");
        const int name = q.column("name");
        while (q.step())
            t.columns.push_back(q.text(name));
    }
    return tables;
}

std::size_t widest(const std::vector<ChangeLog::Table>& tables) {
    std::size_t n = 0;
    for (const auto& t : tables)
        n = std::max(n, t.columns.size());
    return n;
}

std::string triggerName(std::size_t table, char kind) {
    return "ardelon_log_" + std::to_string(table) + kind;
}

// The log table (its value columns carry no type, so every value is kept exactly as it
// was stored) and one trigger per table and kind of write.
void install(sqlite::Database& db, const std::vector<ChangeLog::Table>& tables) {
    std::string sql = "create temp table " + std::string(kLogName) +
                      " (seq integer primary key, tbl integer, op integer, rid integer, nrid integer";
    const std::size_t width = widest(tables);
    for (std::size_t i = 0; i < width; ++i)
        sql += ", v" + std::to_string(i);
    sql += ");\n";
    for (std::size_t k = 0; k < tables.size(); ++k) {
        const auto& t = tables[k];
        const std::string target = "main." + quoteIdentifier(t.name);
        std::string names, olds;
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            names += ", v" + std::to_string(i);
            olds += ", old." + quoteIdentifier(t.columns[i]);
        }
        const std::string table = std::to_string(k);
        const std::string log = "insert into " + std::string(kLogName); // a trigger names tables unqualified
        sql += "create temp trigger " + triggerName(k, 'i') + " after insert on " + target + " begin " + log +
               " (tbl, op, rid) values (" + table + ", 1, new.rowid); end;\n";
        sql += "create temp trigger " + triggerName(k, 'u') + " after update on " + target + " begin " + log +
               " (tbl, op, rid, nrid" + names + ") values (" + table + ", 2, old.rowid, new.rowid" + olds +
               "); end;\n";
        sql += "create temp trigger " + triggerName(k, 'd') + " before delete on " + target + " begin " + log +
               " (tbl, op, rid" + names + ") values (" + table + ", 3, old.rowid" + olds + "); end;\n";
    }
    db.exec(sql);
}

void uninstall(sqlite::Database& db, const std::vector<ChangeLog::Table>& tables) {
    std::string sql;
    for (std::size_t k = 0; k < tables.size(); ++k)
        for (char kind : {'i', 'u', 'd'})
            sql += "drop trigger if exists temp." + triggerName(k, kind) + ";\n";
    sql += "drop table if exists temp." + std::string(kLogName) + ";";
    db.exec(sql);
}

ChangeLog::Value readValue(const sqlite::Statement& q, int col) {
    ChangeLog::Value v;
    v.type = sqlite3_column_type(q.handle(), col);
    switch (v.type) {
    case SQLITE_INTEGER:
        v.integer = q.int64(col);
        break;
    case SQLITE_FLOAT:
        v.real = q.real(col);
        break;
    case SQLITE_TEXT:
        v.bytes = q.text(col);
        break;
    case SQLITE_BLOB:
        v.bytes = q.blob(col);
        break;
    default:
        break;
    }
    return v;
}

void bindValue(sqlite::Statement& st, int idx, const ChangeLog::Value& v) {
    switch (v.type) {
    case SQLITE_INTEGER:
        st.bindInt(idx, v.integer);
        break;
    case SQLITE_FLOAT:
        st.bindDouble(idx, v.real);
        break;
    case SQLITE_TEXT:
        st.bindText(idx, v.bytes);
        break;
    case SQLITE_BLOB:
        st.bindBlob(idx, v.bytes);
        break;
    default:
        st.bindNull(idx);
        break;
    }
}

} // namespace

ChangeLog ChangeLog::record(sqlite::Database& db, const std::function<void()>& work) {
    ChangeLog log;
    sqlite::Transaction transaction(db);
    log.m_tables = fileTables(db);
    uninstall(db, log.m_tables); // whatever an interrupted recording may have left
    install(db, log.m_tables);
    try {
        work();
        sqlite::Statement q(db, "select * from temp." + std::string(kLogName) + " order by seq");
        while (q.step()) {
            Entry e;
            e.table = q.int32(1);
            e.op = static_cast<Op>(q.int32(2));
            e.rowid = q.int64(3);
            e.newRowid = q.isNull(4) ? 0 : q.int64(4);
            if (e.op != Op::Inserted && e.table >= 0 && e.table < static_cast<int>(log.m_tables.size())) {
                const std::size_t n = log.m_tables[static_cast<std::size_t>(e.table)].columns.size();
                e.values.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    e.values.push_back(readValue(q, static_cast<int>(5 + i)));
            }
            log.m_entries.push_back(std::move(e));
        }
    } catch (...) {
        // Within a transaction someone else opened the triggers would outlive the failure.
        if (!transaction.owns()) {
            try {
                uninstall(db, log.m_tables);
            } catch (...) {
            }
        }
        throw;
    }
    uninstall(db, log.m_tables);
    transaction.commit();
    return log;
}

ChangeLog ChangeLog::revert(sqlite::Database& db) const {
    // Each statement is made once per table and kind: a category's POIs are many rows.
    std::vector<std::unique_ptr<sqlite::Statement>> inserts(m_tables.size()), updates(m_tables.size()),
        deletes(m_tables.size());
    auto deleteOf = [&](std::size_t k) -> sqlite::Statement& {
        if (!deletes[k])
            deletes[k] = std::make_unique<sqlite::Statement>(
                db, "delete from main." + quoteIdentifier(m_tables[k].name) + " where rowid=?1");
        return *deletes[k];
    };
    auto updateOf = [&](std::size_t k) -> sqlite::Statement& {
        if (!updates[k]) {
            const Table& t = m_tables[k];
            std::string sql = "update main." + quoteIdentifier(t.name) + " set rowid=?1";
            for (std::size_t i = 0; i < t.columns.size(); ++i)
                sql += ", " + quoteIdentifier(t.columns[i]) + "=?" + std::to_string(i + 2);
            sql += " where rowid=?" + std::to_string(t.columns.size() + 2);
            updates[k] = std::make_unique<sqlite::Statement>(db, sql);
        }
        return *updates[k];
    };
    auto insertOf = [&](std::size_t k) -> sqlite::Statement& {
        if (!inserts[k]) {
            const Table& t = m_tables[k];
            std::string names = "rowid", marks = "?1";
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                names += ", " + quoteIdentifier(t.columns[i]);
                marks += ", ?" + std::to_string(i + 2);
            }
            inserts[k] = std::make_unique<sqlite::Statement>(
                db, "insert into main." + quoteIdentifier(t.name) + " (" + names + ") values (" + marks + ")");
        }
        return *inserts[k];
    };
    auto apply = [&](const Entry& e) {
        if (e.table < 0 || e.table >= static_cast<int>(m_tables.size()))
            return;
        const std::size_t k = static_cast<std::size_t>(e.table);
        const std::size_t n = std::min(m_tables[k].columns.size(), e.values.size());
        switch (e.op) {
        case Op::Inserted: {
            auto& st = deleteOf(k);
            st.bindInt(1, e.rowid);
            st.exec();
            break;
        }
        case Op::Updated: {
            auto& st = updateOf(k);
            st.bindInt(1, e.rowid);
            for (std::size_t i = 0; i < n; ++i)
                bindValue(st, static_cast<int>(i + 2), e.values[i]);
            st.bindInt(static_cast<int>(m_tables[k].columns.size() + 2), e.newRowid);
            st.exec();
            break;
        }
        case Op::Deleted: {
            auto& st = insertOf(k);
            st.bindInt(1, e.rowid);
            for (std::size_t i = 0; i < n; ++i)
                bindValue(st, static_cast<int>(i + 2), e.values[i]);
            st.exec();
            break;
        }
        }
    };
    return record(db, [&] {
        // Newest first. A run of deleted rows (or of inserted ones) is put back oldest
        // first, though: the rows of such a run are distinct and coexisted, so their order
        // does not matter, and ascending ids append to the tables' trees instead of going
        // in before every row put back (a category's 100,000 POIs came back in a third of
        // the time). An update is taken back on its own: the same row may have changed twice.
        std::size_t end = m_entries.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            const Op op = m_entries[begin].op;
            if (op != Op::Updated)
                while (begin > 0 && m_entries[begin - 1].op == op)
                    --begin;
            for (std::size_t i = begin; i < end; ++i)
                apply(m_entries[i]);
            end = begin;
        }
        // The statements go before the triggers they ran through are dropped.
        inserts.clear();
        updates.clear();
        deletes.clear();
    });
}

} // namespace ardelon
