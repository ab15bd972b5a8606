#pragma once
// The operator's day in a window: the login, the branch's quotes, and the login again when he
// logs out ("Sair") or moves to another branch ("Trocar filial"), until he leaves the list.
// Each login is a session of its own on the server; the one left is ended first.

#include <QString>

// Returns when the operator leaves the list or cancels a login. With ORE_PASSWORD set, the
// first login is made at once.
void RunOperatorDay(const QString& server, const QString& operatorCode, const QString& branch);
