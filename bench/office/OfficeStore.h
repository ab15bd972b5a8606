#pragma once
// The office of the bench: its store, its operators, and the "Aprovar, Fechar e Executar"
// chain as the module sends it, recorded once from a headless run of the real module.

#include <QByteArray>
#include <QString>

#include <vector>

inline constexpr int kBenchBranchWidth = 4;
inline const char* const kOperatorPassword = "senha-do-escritorio";
inline const char* const kSupervisorPassword = "sup1";   // the demo's supervisor

// The store: the demo's data, `operators` operators OP001… of branch 0001, each with every
// right, one in five a plain salesperson (V01, whose approvals ask for the supervisor's
// password) and the others supervisors (S01), and the halls' daily limits at one, so that two quotes
// of one hall on one day compete for its last place. `floorUrl` is an untouched copy of it as
// the day begins, for the floor.
struct TOfficeStore {
    QString url;
    QString floorUrl;
    bool postgres = false;
};
// `postgresUrl` empty: SQLite files in `dir`. Throws std::runtime_error with the reason.
TOfficeStore PrepareStore(const QString& postgresUrl, const QString& dir, int operators);
QString OperatorCode(int index);   // "OP001"
inline bool IsPlainSalesperson(int index) { return index % 5 == 0; }

// Hall bookings above their hall's daily limit (there must be none); SQL straight on the store.
int BookingsOverLimit(const QString& url);

// One call of the chain: its arguments in the wire's JSON, where the quote's number stands as
// @NR@, its event day as @DAY@ and the operator as @OP@.
struct TChainCall {
    QString object, method;
    QByteArray params;
    QString outcome;   // "ok", "fail" or "exception", as the recording saw it
};
struct TChainScript {
    QByteArray create;              // GravaOrcamento's arguments for a new quote like the template
    std::vector<TChainCall> calls;  // the module's calls, in order
    bool supervisor = false;        // the chain asks for the supervisor's password
};

// Records the chain twice over a demo store of its own, by running ore-host headless with the
// demo's script (ore-server and ore-host from `binDir`, the script from `scriptFile`): on a
// quote whose discount needs the supervisor's password, and on a copy without discount.
std::vector<TChainScript> RecordChains(const QString& binDir, const QString& scriptFile, const QString& dir);

// The chain's arguments for quote `number` on `day` ("YYYY-MM-DD") by `operatorCode`.
QByteArray ForQuote(const QByteArray& params, const QString& number, const QString& day, const QString& operatorCode);
