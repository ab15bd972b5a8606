#pragma once
// The floor of the office's day: every transaction the servers ran (their
// --record-statements files), with the same statements and values, sent straight to the
// database through its own interface (SQLite's, libpq) by as many clients as there were
// operators, each session's transactions in the order they ran, on a copy of the store as the
// day began. What the servers add to the database's own work shows as the distance to it.

#include <QString>
#include <QStringList>

#include <vector>

struct TFloorFigures {
    qsizetype transactions = 0;
    double seconds = 0;
    int failed = 0;          // transactions the database refused on the floor
    QString firstFailure;
    std::vector<double> readMilliseconds;   // each reading transaction's time, from its BEGIN to its end
};

TFloorFigures ReplayFloor(const QString& floorUrl, const QStringList& recordFiles, int clients);
