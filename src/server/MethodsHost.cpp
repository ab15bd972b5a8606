// CRV.rdmHost, and the methods about operators, rights and salespeople.
#include "Authorization.h"
#include "Proposals.h"
#include "ProductionByDate.h"
#include "ServerObjects.h"
#include "Sessions.h"
#include "Variants.h"

#include <QCryptographicHash>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kOperControle = "CDOPERADOR s12, CDPROCHABLANOPE s30, CDPROCHABAPROPE s30, CDPROCHABFECOPE s30";
constexpr const char* kParamControle = "CDPROCHABLANORE s30, CDPROCHABAPRORE s30, CDPROCHABFECORE s30";
constexpr const char* kQuoteList = "CDFILIAL s4, NRORCAEVENTO s10, NRSEQORCAEVE fs2, IDSITUORCEVE s1, DSTITUORCEVE s100, "
                                   "NMCLIEORCEVE s50, NMFANTCLIE s50, DTEVENTO t, VRTOTALORCA f, CDVENDEDOR s4, NMFANVEN s50";

// The check of the password in the call's second argument (checked and counted before the
// call's transaction), told to the journal when it was wrong or the operator or the caller's
// address is locked. When locked, `refusal` is the failed result to answer.
TPasswordVerdict CheckPasswordOfCall(TCall& c, QVariant& refusal)
{
    const TPasswordVerdict verdict = c.password.verdict;
    if (verdict == TPasswordVerdict::Locked) {
        c.journalOutcome = QStringLiteral("locked");
        refusal = FailResult(c.password.lockedText);
    } else if (verdict == TPasswordVerdict::Wrong) {
        c.journalOutcome = QStringLiteral("wrong-password");
    }
    return verdict;
}

// The location tables as the host's database module holds them, in the order of their keys.
struct TPlaceTable {
    const char* layout;
    const char* sql;
};
const TPlaceTable kPlaces[] = {
    {"CDPAIS s4, NMPAIS s30", "SELECT CDPAIS, NMPAIS FROM PAIS ORDER BY CDPAIS"},
    {"CDPAIS s4, SGESTADO s2, NMESTADO s30", "SELECT CDPAIS, SGESTADO, NMESTADO FROM ESTADO ORDER BY CDPAIS, SGESTADO"},
    {"CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, NMMUNICIPIO s30",
     "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO"},
    {"CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10, NMBAIRRO s50",
     "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, CDBAIRRO, NMBAIRRO FROM BAIRRO ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO, CDBAIRRO"},
};

} // namespace

QString QuoteListSql()
{
    return QStringLiteral("SELECT O.CDFILIAL, O.NRORCAEVENTO, O.NRSEQORCAEVE, O.IDSITUORCEVE, O.DSTITUORCEVE, O.NMCLIEORCEVE, "
                           "COALESCE(C.NMFANTCLIE, N.NMFANTCLIE, O.NMCLIEORCEVE) AS NMFANTCLIE, O.DTEVENTO, "
                           "(SELECT COALESCE(SUM(I.QTITEMORCEVE * I.VRITEMORCEVE + COALESCE(I.VRACREITOREV, 0) - COALESCE(I.VRDESCITOREV, 0)), 0) FROM ITEMORCA I "
                           " WHERE I.CDFILIAL = O.CDFILIAL AND I.NRORCAEVENTO = O.NRORCAEVENTO AND I.NRSEQORCAEVE = O.NRSEQORCAEVE) + "
                           "(SELECT COALESCE(SUM(L.QTPRODMOBRA * L.VRCOBRMOBRA), 0) FROM MAOOBRA L "
                           " WHERE L.CDFILIAL = O.CDFILIAL AND L.NRORCAEVENTO = O.NRORCAEVENTO AND L.NRSEQORCAEVE = O.NRSEQORCAEVE) + "
                           "(SELECT COALESCE(SUM(S.VRCOBAGENSALAO), 0) FROM SALAOORCA S "
                           " WHERE S.CDFILIAL = O.CDFILIAL AND S.NRORCAEVENTO = O.NRORCAEVENTO AND S.NRSEQORCAEVE = O.NRSEQORCAEVE) "
                           "- COALESCE(O.VRDESCORCEVE, 0) AS VRTOTALORCA, O.CDVENDEDOR, V.NMFANVEN "
                           "FROM ORCAEVENTO O LEFT JOIN CLIENTE C ON C.CDCLIENTE = O.CDCLIENTE "
                           "LEFT JOIN VENDEDOR V ON V.CDVENDEDOR = O.CDVENDEDOR "
                           "LEFT JOIN ENDENOVOCLIE N ON N.CDFILIAL = O.CDFILIAL AND N.NRORCAEVENTO = O.NRORCAEVENTO AND N.NRSEQORCAEVE = O.NRSEQORCAEVE "
                           "WHERE O.CDFILIAL = ? ORDER BY O.NRORCAEVENTO, O.NRSEQORCAEVE");
}

void RegisterHost(TServerObjects& o)
{
    TServerObjects::TObject host = o.Object(ServerObject::Host);
    TServerObjects::TObject proc = o.Object(ServerObject::ProcOrca);
    TServerObjects::TObject aprova = o.Object(ServerObject::AprovaOrca);
    
    // Opens a session for the operator on the branch; the answer is its token.
    host.Write(u"Login"_s, 3, u"Entrada no sistema"_s, {.secret = {1}, .checksPassword = true}, [](TCall& c) -> QVariant {
        const QString operatorCode = c.text(0).trimmed(), branch = c.text(2).trimmed();
        QVariant refusal;
        switch (CheckPasswordOfCall(c, refusal)) {
        case TPasswordVerdict::Locked: return refusal;
        case TPasswordVerdict::Wrong: return FailResult(QStringLiteral("Operador ou senha inválidos."));
        case TPasswordVerdict::Right: break;
        }
        if (Scalar(c.db, QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = ?"), {branch}).toInt() == 0)
            return FailResult(QStringLiteral("Filial %1 não cadastrada.").arg(branch));
        if (Scalar(c.db, QStringLiteral("SELECT COUNT(*) FROM OPERADORFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"), {operatorCode, branch}).toInt() == 0)
            return FailResult(QStringLiteral("O operador %1 não tem acesso à filial %2.").arg(operatorCode, branch));
        if (Scalar(c.db, QStringLiteral("SELECT IDATIVO FROM OPERADOR WHERE CDOPERADOR = ?"), {operatorCode}).toString() == QLatin1String("N"))
            return FailResult(QStringLiteral("O operador %1 está desativado.").arg(operatorCode));
        return Sessions::Open(c.db, operatorCode, branch, c.now, *c.policy);
    });
    host.Write(u"Logout"_s, 0, u"Saída do sistema"_s, {.changesSession = true}, [](TCall& c) -> QVariant {
        Sessions::Close(c.db, *c.session);
        return true;
    });

    // Whether the password is the operator's. A supervisor's or manager's confirmed password
    // is his word for the session's operator for a while (Authorization.h).
    host.Write(u"ConfSenha"_s, 2, u"Confirmação de senha"_s, {.secret = {1}, .checksPassword = true, .changesSession = true}, [](TCall& c) -> QVariant {
        const QString operatorCode = c.text(0).trimmed();
        QVariant refusal;
        switch (CheckPasswordOfCall(c, refusal)) {
        case TPasswordVerdict::Locked: return refusal;
        case TPasswordVerdict::Wrong:
            c.journalNote = QStringLiteral("senha de %1 não confirmada").arg(operatorCode);
            return false;
        case TPasswordVerdict::Right: break;
        }
        if (MayVouch(c.db, operatorCode, c.session->operatorCode)) {
            Sessions::RecordConfirmation(c.db, *c.session, operatorCode, c.now);
            c.journalNote = QStringLiteral("senha de %1 confirmada: autorização de gerente/supervisor").arg(operatorCode);
        } else {
            c.journalNote = QStringLiteral("senha de %1 confirmada").arg(operatorCode);
        }
        return true;
    });
    // The processing dialog has ended: the supervisor's word it asked for, and the discount its
    // approval measured, serve no other.
    host.Write(u"FimProcessamento"_s, 0, u"Fim do processamento"_s, {.changesSession = true}, [](TCall& c) -> QVariant {
        Sessions::EndApproval(c.db, *c.session);
        return true;
    });
    // A manager lifts the lock of an operator of his branch, and of the addresses the operator's
    // failures came from.
    host.Write(u"DesbloqueiaOperador"_s, 1, u"Desbloqueio de operador"_s, {.check = RequireManager}, [](TCall& c) -> QVariant {
        const QString target = c.text(0).trimmed();
        if (Scalar(c.db, QStringLiteral("SELECT COUNT(*) FROM OPERADORFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"), {target, c.session->branch}).toInt() == 0)
            throw ERefusal(QStringLiteral("O operador %1 não é da filial %2.").arg(target, c.session->branch));
        const bool lifted = Sessions::Unlock(c.db, target);
        c.journalNote = lifted ? QStringLiteral("tentativas de senha de %1 esquecidas e bloqueio retirado").arg(target)
                               : QStringLiteral("%1 não estava bloqueado").arg(target);
        return lifted;
    });
    // The location tables, for the host's database module on a PC without a database of its
    // own: [stamp, PAIS, ESTADO, MUNICIPIO, BAIRRO], or [stamp] alone when the caller already
    // holds the rows of `stamp` (its argument). The stamp is a digest of every row.
    host.Read(u"Localidades"_s, 1, u"Localidades"_s, {}, [](TCall& c) {
        QList<TDataPacket> tables;
        QCryptographicHash digest(QCryptographicHash::Sha256);
        for (const TPlaceTable& table : kPlaces) {
            tables << Select(c.db, table.layout, QString::fromLatin1(table.sql));
            for (const CellRow& row : tables.last().rows()) {
                for (const Cell& cell : row)
                    digest.addData((CellIsNull(cell) ? QString() : std::get<QString>(cell)).toUtf8() + '\x1f');
                digest.addData("\x1e");
            }
            digest.addData("\x1d");
        }
        const QString stamp = QString::fromLatin1(digest.result().toHex().left(32));
        if (c.text(0) == stamp)
            return VarArrayOf({stamp});
        return VarArrayOf({stamp, Pack(tables[0]), Pack(tables[1]), Pack(tables[2]), Pack(tables[3])});
    });
    host.Read(u"ListaOrcamentos"_s, 1, u"Lista de orçamentos"_s, {.branchArg = 0}, [](TCall& c) {
        // The total as GetGeral gives it: items, labour and halls, less the discounts.
        return Pack(Select(c.db, kQuoteList, QuoteListSql(), {c.text(0)}));
    });
    // The version of the branch's list, for a list that asks every few seconds whether to read
    // itself again: a text that moves whenever a quote of the branch is made, saved, versioned,
    // cancelled, approved, closed or executed (the count of its quotes, the sum of their saves
    // and of their situations, each only ever growing), read from the quotes' own rows.
    host.Read(u"VersaoLista"_s, 1, u"Versão da lista de orçamentos"_s, {.branchArg = 0}, [](TCall& c) -> QVariant {
        TRows row = Run(c.db, u"SELECT COUNT(*), COALESCE(SUM(NRVERSAOORC), 0), COALESCE(SUM(CAST(IDSITUORCEVE AS INTEGER)), 0) "
                               "FROM ORCAEVENTO WHERE CDFILIAL = ?"_s,
                        {c.text(0)});
        row.next();
        return u"%1.%2.%3"_s.arg(row.value(0).toLongLong()).arg(row.value(1).toLongLong()).arg(row.value(2).toLongLong());
    });
    // What each department must produce or buy for the events of a range of dates (at most
    // kProductionDays days and kProductionQuotes quotes): ProductionByDate.h.
    host.Read(u"ProducaoPorData"_s, 3, u"Produção por data"_s, {.branchArg = 0}, ProductionByDate);

    // The operator's own rights (no row when he has none) and the branch's default rights.
    proc.Read(u"GetOperControle"_s, 1, u"Permissões do operador"_s, {.operatorArg = 0}, [](TCall& c) {
        const TDataPacket own = Select(c.db, kOperControle,
                                       u"SELECT CDOPERADOR, CDPROCHABLANOPE, CDPROCHABAPROPE, CDPROCHABFECOPE FROM OPERCONTROLE WHERE CDOPERADOR = ?"_s,
                                       {c.text(0)});
        const TDataPacket defaults = Select(c.db, kParamControle,
                                            u"SELECT CDPROCHABLANORE, CDPROCHABAPRORE, CDPROCHABFECORE FROM PARAMORCA WHERE CDFILIAL = ?"_s,
                                            {c.request.branch});
        return VarArrayOf({Pack(own), Pack(defaults)});
    });
    proc.Read(u"GetOperCadProd"_s, 1, u"Cadastro de produtos pelo operador"_s, {.operatorArg = 0}, [](TCall& c) {
        return Pack(Select(c.db, "IDCADPRPROCEORE s1", u"SELECT IDCADPRPROCEORE FROM OPERADOR WHERE CDOPERADOR = ?"_s, {c.text(0)}));
    });

    // The salesperson record of an operator, and the supervisor of a salesperson.
    aprova.Read(u"GetOperadorAprov"_s, 1, u"Vendedor do operador"_s, {.operatorArg = 0}, [](TCall& c) {
        return Pack(Select(c.db, "CDVENDEDOR s4", u"SELECT CDVENDEDOR FROM OPERADOR WHERE CDOPERADOR = ? AND CDVENDEDOR IS NOT NULL"_s, {c.text(0)}));
    });
    aprova.Read(u"GetSupervisor"_s, 1, u"Supervisor do vendedor"_s, {}, [](TCall& c) {
        return Pack(Select(c.db, "CDVENDEDOR s4, CDOPERADOR s12",
                           u"SELECT S.CDVENDEDOR, O.CDOPERADOR FROM VENDEDOR V JOIN VENDEDOR S ON S.CDVENDEDOR = V.CDVENDEDORSUP "
                            "LEFT JOIN OPERADOR O ON O.CDVENDEDOR = S.CDVENDEDOR WHERE V.CDVENDEDOR = ?"_s,
                           {c.text(0)}));
    });
    aprova.Read(u"GetVerifCargoOper"_s, 1, u"Cargo do operador"_s, {.operatorArg = 0}, [](TCall& c) {
        return Pack(Select(c.db, "CDVENDEDOR s4, NMFANVEN s50, IDCARGOVEND s1, CDVENDEDORSUP s4",
                           u"SELECT V.CDVENDEDOR, V.NMFANVEN, V.IDCARGOVEND, V.CDVENDEDORSUP FROM OPERADOR O "
                            "JOIN VENDEDOR V ON V.CDVENDEDOR = O.CDVENDEDOR WHERE O.CDOPERADOR = ?"_s,
                           {c.text(0)}));
    });

    RegisterProposals(o);
}
