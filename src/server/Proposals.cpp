// CRV.rdmHost.RegistraProposta: a proposal handed to the client, recorded with the quote's
// version and the SHA-256 of what the client reads in it. CRV.rdmHost.PropostasEntregues: the
// branch's name for the document's heading, and the proposals of a quote issued so far.
#include "Proposals.h"

#include "ServerObjects.h"
#include "Variants.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kIssued = "NRVERSAOORC i, DSHASHPROPOSTA s64, CDOPERADOR s12, DTEMISSAO s19, IDATUAL s1";

// The rows a proposal is made from, in a fixed order, each statement taking the quote's key.
const char* const kFingerprinted[] = {
    "SELECT DSTITUORCEVE, CDTIPOEVENTO, NMTIPOEVENTO, NMTPSERVEVEN, DTEVENTO, QTHREVENTO, QTADULORCEVE, QTCRIAORCEVE, QTCONVORCEVE,"
    " DTVALIORCEVE, IDSITCLIOREV, CDCLIENTE, NMCLIEORCEVE, VRDESCORCEVE, VRPEACREOREV, NRVERSAOORC FROM ORCAEVENTO",
    "SELECT NROPCAITOREV, NRITEMORCEVE, CDPRODUTO, NMPRODUTO, QTITEMORCEVE, VRITEMORCEVE, VRDESCITOREV, VRACREITOREV FROM ITEMORCA",
    "SELECT NRTURNO, DSTURNO, CDPRODUTO, QTPRODMOBRA, VRCOBRMOBRA FROM MAOOBRA",
    "SELECT CDSALAOEVEN, HRINIUTILSALAO, QTHRDURASALEVEN, VRCOBAGENSALAO FROM SALAOORCA",
    "SELECT NRPROPOSTAPGTO, VRPERCJUROSORCA, QTPARCELASORCA, VRPARCELAORCA, VRPARCELAENTR, DTPRIMVENCPARC FROM PROPOSTAPGTO",
};
const char* const kFingerprintOrder[] = {"", " ORDER BY NROPCAITOREV, NRITEMORCEVE", " ORDER BY NRTURNO, CDPRODUTO", " ORDER BY CDSALAOEVEN",
                                         " ORDER BY NRPROPOSTAPGTO"};

// A value as the fingerprint takes it: numbers by their value, whatever type the database
// gives them in, text as it is, null apart from any text.
QByteArray Canonical(const QVariant& value)
{
    if (value.isNull())
        return QByteArrayLiteral("\x01");
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        return value.toString().toUtf8();
    }
}

bool IsSha256(const QString& text)
{
    static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
    return hex.match(text).hasMatch();
}

} // namespace

QString QuoteFingerprint(QSqlDatabase& db, const TQuoteKey& key)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (size_t part = 0; part < std::size(kFingerprinted); ++part) {
        TRows rows = Run(db, QString::fromLatin1(kFingerprinted[part]) + kWhereKey + QString::fromLatin1(kFingerprintOrder[part]), key.params());
        const QString select = QString::fromLatin1(kFingerprinted[part]);
        const qsizetype columns = select.left(select.indexOf(u" FROM "_s)).count(QLatin1Char(',')) + 1;
        while (rows.next()) {
            for (int i = 0; i < int(columns); ++i)
                digest.addData(Canonical(rows.value(i)) + '\x1f');
            digest.addData("\x1e");
        }
        digest.addData("\x1d");
    }
    return QString::fromLatin1(digest.result().toHex());
}

std::optional<TIssuedProposal> LastIssuedProposal(QSqlDatabase& db, const TQuoteKey& key)
{
    TRows last = Run(db, u"SELECT NRVERSAOORC, DSHASHPROPOSTA, DSMARCAORCA, CDOPERADOR, DTEMISSAO FROM PROPOSTAENTREGUE"_s + kWhereKey
                             + u" ORDER BY NRPROPENTREGUE DESC LIMIT 1"_s,
                         key.params());
    if (!last.next())
        return std::nullopt;
    return TIssuedProposal{last.value(0).toInt(), last.value(1).toString(), last.value(2).toString(), last.value(3).toString(), last.value(4).toString()};
}

bool ChangedSince(QSqlDatabase& db, const TQuoteKey& key, const TIssuedProposal& last)
{
    const QVariant version = Scalar(db, u"SELECT NRVERSAOORC FROM ORCAEVENTO"_s + kWhereKey, key.params());
    return version.toInt() != last.version || QuoteFingerprint(db, key) != last.fingerprint;
}

void RegisterProposals(TServerObjects& o)
{
    TServerObjects::TObject host = o.Object(ServerObject::Host);

    // The proposal of the quote at `version`, whose content's SHA-256 is `sha256` (64 hex
    // digits), handed to the client. Refused for a version the quote has left behind (the
    // client would hold figures it no longer has) and for a cancelled quote.
    host.Write(u"RegistraProposta"_s, 5, u"Entrega de proposta ao cliente"_s, {.branchArg = 0, .quote = kQuoteFirst}, [](TCall& c) -> QVariant {
        const TQuoteKey key = KeyOf(c);
        const double requested = c.number(3);
        const QString hash = c.text(4).trimmed().toLower();
        if (requested < 1 || requested != std::floor(requested) || requested > 2147483647.0)
            throw ERefusal(u"A versão da proposta deve ser um número inteiro maior que zero."_s);
        if (!IsSha256(hash))
            throw ERefusal(u"O resumo da proposta deve ter 64 dígitos hexadecimais (SHA-256)."_s);
        const QString situation = HoldQuote(c.db, key);
        if (situation == QLatin1String("8"))
            throw ERefusal(u"O orçamento %1/%2 está cancelado: sua proposta não pode ser entregue."_s.arg(key.number, key.sequence));
        const int version = int(requested);
        const int current = Scalar(c.db, u"SELECT NRVERSAOORC FROM ORCAEVENTO"_s + kWhereKey, key.params()).toInt();
        if (version != current)
            throw ERefusal(u"A proposta foi feita da versão %1 do orçamento %2/%3, que agora está na versão %4: imprima-a de novo."_s.arg(version)
                               .arg(key.number, key.sequence)
                               .arg(current));
        Run(c.db, u"INSERT INTO PROPOSTAENTREGUE (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRVERSAOORC, DSHASHPROPOSTA, DSMARCAORCA, CDOPERADOR, DTEMISSAO) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {key.branch, key.number, key.sequence, version, hash, QuoteFingerprint(c.db, key), c.session->operatorCode, Stamp(c.now)});
        c.journalNote = u"Proposta entregue ao cliente (versão %1)"_s.arg(version);
        return true;
    });

    // [the branch's name, the quote's proposals issued so far (oldest first; IDATUAL "S" on
    // the last when the quote has not changed since)].
    host.Read(u"PropostasEntregues"_s, 3, u"Propostas entregues"_s, {.branchArg = 0, .quote = kQuoteFirst}, [](TCall& c) -> QVariant {
        const TQuoteKey key = KeyOf(c);
        RequireQuote(c.db, key);
        const QString branchName = Scalar(c.db, u"SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?"_s, {key.branch}).toString();
        const std::optional<TIssuedProposal> last = LastIssuedProposal(c.db, key);
        const bool current = last && !ChangedSince(c.db, key, *last);
        TRows issued = Run(c.db, u"SELECT NRVERSAOORC, DSHASHPROPOSTA, CDOPERADOR, DTEMISSAO FROM PROPOSTAENTREGUE"_s + kWhereKey + u" ORDER BY NRPROPENTREGUE"_s,
                           key.params());
        std::vector<CellRow> rows;
        while (issued.next())
            rows.push_back({qint64(issued.value(0).toInt()), issued.value(1).toString(), issued.value(2).toString(), issued.value(3).toString(), u"N"_s});
        if (!rows.empty() && current)
            rows.back()[4] = u"S"_s;
        return VarArrayOf({branchName, Pack(TDataPacket(Layout(kIssued), std::move(rows)))});
    });
}
