/*
 * Tests the sqlite wrapper: named binding, error messages taken from SQLite, transaction guards
 * and the per-connection statement cache. Each test builds its own Db fixture, a fresh file with
 * one table T, so no test sees another's rows.
 */
#include "TestDir.h"
#include "common/Error.h"
#include "db3/Sqlite.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::sqlite;

namespace {
// Fresh database file in its own TestDir with table T; count() returns -1 if the query yields no
// row.
struct Db {
    TestDir dir;
    Database db;
    Db() {
        db.create(dir.file("t.db"));
        db.exec("create table T (id INTEGER PRIMARY KEY, v BLOB, n INTEGER);");
    }
    long long count() {
        Statement q(db, "select count(*) from T");
        return q.step() ? q.int64(0) : -1;
    }
};
} // namespace

TEST(Sqlite, NamedParametersBindTextsAsBlobs) {
    Db t;
    const std::string bytes("Caf\xc3\xa9\0x", 7); // UTF-8 with an embedded NUL
    // Named parameters are accepted with or without the leading colon, as bindNull("n") shows.
    t.db.cached("insert into T (v, n) values (:v, :n)").bindBlob(":v", bytes).bindNull("n").exec();
    t.db.cached("insert into T (v, n) values (:v, :n)").bindBlob(":v", "").bindInt(":n", -5).exec();
    EXPECT_EQ(t.db.lastInsertRowId(), 2);

    Statement q(t.db, "select typeof(v), v, n from T order by id");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "blob");
    EXPECT_EQ(q.blob(1), bytes);
    EXPECT_TRUE(q.isNull(2));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "blob"); // an empty text is an empty BLOB, never NULL
    EXPECT_EQ(q.int64(2), -5);
    EXPECT_FALSE(q.step());

    // Binding a name the statement does not have throws Error instead of being ignored.
    EXPECT_THROW(t.db.cached("select :a").bindInt(":b", 1), Error);
}

TEST(Sqlite, ErrorsCarrySqlitesMessage) {
    Db t;
    try {
        t.db.exec("select * from Missing");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no such table: Missing");
    }
    EXPECT_THROW(Statement(t.db, "selec 1"), Error);
    Database none;
    // Opening a missing file throws and leaves no file behind, unlike create.
    EXPECT_THROW(none.open(t.dir.file("does-not-exist.db")), Error);
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("does-not-exist.db")));
}

TEST(Sqlite, TransactionGuardRollsBackOnErrorAndNestedGuardsJoin) {
    Db t;
    try {
        Transaction outer(t.db);
        t.db.exec("insert into T (n) values (1)");
        {
            Transaction inner(t.db);
            EXPECT_FALSE(inner.owns());
            t.db.exec("insert into T (n) values (2)");
            inner.commit(); // joins the outer transaction: nothing is committed yet
        }
        EXPECT_TRUE(t.db.inTransaction());
        // This insert throws out of the try before outer.commit, so the outer guard's destructor
        // rolls back both inserts, including the one the inner guard committed.
        t.db.exec("insert into Nope values (3)");
        outer.commit();
    } catch (const Error&) {
    }
    EXPECT_FALSE(t.db.inTransaction());
    EXPECT_EQ(t.count(), 0);

    {
        Transaction g(t.db);
        t.db.exec("insert into T (n) values (1)");
        g.commit();
    }
    { // left without commit: rolled back
        Transaction g(t.db);
        t.db.exec("insert into T (n) values (2)");
    }
    EXPECT_EQ(t.count(), 1);
}

TEST(Sqlite, CachedStatementsAreReusedResetAndCleared) {
    Db t;
    Statement& a = t.db.cached("select :x");
    a.bindInt(":x", 7);
    ASSERT_TRUE(a.step());
    Statement& b = t.db.cached("select :x"); // mid-row: comes back rewound, binding cleared
    EXPECT_EQ(&a, &b);
    ASSERT_TRUE(b.step());
    EXPECT_TRUE(b.isNull(0));
    // Closing drops the cached statements of the old connection.
    t.db.close();
    t.db.open(t.dir.file("t.db"));
    EXPECT_TRUE(t.db.cached("select 1").step()); // prepared again on the new connection
}
