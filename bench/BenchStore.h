#pragma once
// What the benchmarks of the store share: the PostgreSQL database they may empty, and emptying
// it. For the benchmarks that link the server's library.

#include "Store.h"

#include <QString>

// ORE_BENCH_PG, else ORE_TEST_PG (`./ore bench` starts one); empty when neither is set.
inline QString BenchPostgresUrl()
{
    const QString bench = qEnvironmentVariable("ORE_BENCH_PG");
    return bench.isEmpty() ? qEnvironmentVariable("ORE_TEST_PG") : bench;
}

// The store's database as a new one: no table left.
inline void EmptyPostgres(TStore& store)
{
    QSqlDatabase db = store.connection();
    Run(db, QStringLiteral("SET client_min_messages = warning"));
    Run(db, QStringLiteral("DROP SCHEMA public CASCADE"));
    Run(db, QStringLiteral("CREATE SCHEMA public"));
}
