/*
 * Turns one journal entry about a quote into a single history sentence, plus a separate technical
 * line. HistorySentence looks first at the outcome: a wrong supervisor password and a locked
 * password have fixed sentences, "ok" goes to Done, and any other outcome becomes an attempt
 * sentence saying it was refused, interrupted or not carried out. Done checks, in order, messages
 * the server wrote itself, a few methods with special wording, the kDone table, and finally a
 * generic "label by operator" sentence. AuthorisedBy and FirstArgument pull names out of the
 * message and the journalled arguments, and callers fall back to other wording when either returns
 * empty.
 */
#include "HistorySentences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// "autorizado por SUP1 (senha confirmada em ...)": who gave his word for the change.
QString AuthorisedBy(const QString& message)
{
    // Compiled once on first use; it matches only at the start of the message and captures the
    // first run of non-space characters after "autorizado por ".
    static const QRegularExpression by(QStringLiteral("^autorizado por (\\S+)"));
    const QRegularExpressionMatch m = by.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The first argument as the journal kept it (the operator whose password was checked).
QString FirstArgument(const QString& arguments)
{
    // Text that is not a JSON array, or an empty array, gives an empty result, and each caller
    // then uses its own fallback wording.
    const QJsonArray array = QJsonDocument::fromJson(arguments.toUtf8()).array();
    return array.isEmpty() ? QString() : array.first().toString();
}

QString LowerFirst(QString text)
{
    // Only the first character is lowered, so a label such as "Aprovação" reads as "Tentativa de
    // aprovação por OPER1".
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Changes that read as a sentence of their own; %1 is who made them.
struct TDone {
    const char* method;
    const char* sentence;
};
// Searched in order by exact method name; entries without %1, such as the fixed-cost one, ignore
// the operator.
constexpr TDone kDone[] = {
    {"SetEscolhaSalao", "Salões escolhidos por %1"},
    {"SetOpcao", "Opções escolhidas por %1"},
    {"SetVdCustoFixo", "Custo fixo calculado"},
    {"SetModPgto", "Forma de pagamento gravada por %1"},
    {"SetEndCliente", "Endereço de entrega gravado por %1"},
    {"SetClieContratante", "Contratante informado por %1"},
    {"CadastraCliente", "Cliente cadastrado por %1"},
    {"GravaProposta", "Proposta de pagamento gravada por %1"},
    {"GravaContratante", "Contratante gravado por %1"},
    {"ExcluiContratante", "Contratante excluído por %1"},
    {"VinculaProduto", "Produto vinculado por %1"},
    {"NovaVersao", "Nova versão criada por %1"},
    {"GravaOrcamento", "Orçamento gravado por %1"},
    {"CancelaOrcamento", "Orçamento cancelado por %1"},
    {"GeraReqOrcaEve", "Requisição de produção gerada por %1"},
};

QString Done(const THistoryEntry& e)
{
    // The server's own work (a hold released at its validity date) says itself in its message.
    if (e.object == QLatin1String("ore-server") && !e.message.isEmpty())
        return e.message;
    // An entry with no operator code shows "?" in place of a name.
    const QString who = e.operatorCode.isEmpty() ? QStringLiteral("?") : e.operatorCode;
    if (e.method == QLatin1String("SetAprova")) {
        const QString by = AuthorisedBy(e.message);
        return by.isEmpty() ? QStringLiteral("Aprovado por %1").arg(who) : QStringLiteral("Aprovado por %1, desconto autorizado por %2").arg(who, by);
    }
    if (e.method == QLatin1String("SetAprovComercial")) {
        const QString by = AuthorisedBy(e.message);
        return by.isEmpty() ? QStringLiteral("Aprovação comercial de %1").arg(who) : QStringLiteral("Aprovação comercial de %1 autorizada por %2").arg(who, by);
    }
    if (e.method == QLatin1String("SetSalao"))   // the halls and their day, while the bookings last
        return !e.message.isEmpty() ? e.message : !e.bookings.isEmpty() ? e.bookings : QStringLiteral("Salões agendados por %1").arg(who);
    if (e.method == QLatin1String("RegistraProposta"))   // "Proposta entregue ao cliente (versão 3)"
        return (e.message.isEmpty() ? QStringLiteral("Proposta entregue ao cliente") : e.message) + QStringLiteral(" por %1").arg(who);
    // FecharOrca gets this wording only when it comes from this object; under any other object it
    // falls through to the generic sentence.
    if (e.object == QLatin1String("ORE00800.rdmFechaOrca") && e.method == QLatin1String("FecharOrca"))
        return QStringLiteral("Fechado por %1").arg(who);
    if (e.method == QLatin1String("ConfSenha")) {
        const QString whose = FirstArgument(e.arguments);
        return QStringLiteral("Senha de %1 confirmada").arg(whose.isEmpty() ? QStringLiteral("supervisor") : whose);
    }
    for (const TDone& done : kDone)
        if (e.method == QLatin1String(done.method)) {
            QString sentence = QString::fromUtf8(done.sentence);
            // The operator is filled in only where the sentence has a placeholder, because
            // QString::arg on text without %1 only issues a warning.
            if (sentence.contains(QLatin1String("%1")))
                sentence = sentence.arg(who);
            // Creation, change, version and cancellation say what they were.
            return e.object == QLatin1String("ORE00100.rdmOrcamento") && !e.message.isEmpty() ? sentence + QStringLiteral(": ") + e.message : sentence;
        }
    // Fallback for methods that are not listed: e.g. label "Consulta" and operator OPER1 give
    // "Consulta por OPER1".
    return QStringLiteral("%1 por %2").arg(e.label, who);
}

} // namespace

QString HistorySentence(const THistoryEntry& e)
{
    // Checked before any other outcome, so a rejected supervisor password never falls into the
    // attempt sentences below.
    if (e.method == QLatin1String("ConfSenha") && e.outcome == QLatin1String("wrong-password")) {
        const QString whose = FirstArgument(e.arguments);
        return whose.isEmpty() ? QStringLiteral("Senha do supervisor recusada") : QStringLiteral("Senha do supervisor recusada (%1)").arg(whose);
    }
    if (e.outcome == QLatin1String("locked"))
        return QStringLiteral("Senha bloqueada: %1").arg(e.message);
    if (e.outcome == QLatin1String("ok"))
        return Done(e);
    // Shared opening for every outcome that is not ok, locked or a wrong password; the ending
    // chosen below depends on the outcome.
    const QString attempt = QStringLiteral("Tentativa de %1 por %2").arg(LowerFirst(e.label), e.operatorCode.isEmpty() ? QStringLiteral("?") : e.operatorCode);
    const QString why = e.message.isEmpty() ? QString() : QStringLiteral(": ") + e.message;
    if (e.outcome == QLatin1String("refused"))
        return attempt + QStringLiteral(" recusada") + why;
    if (e.outcome == QLatin1String("exception"))
        return attempt + QStringLiteral(" interrompida por um erro") + why;
    // Any other outcome, such as "fail", ends up here.
    return attempt + QStringLiteral(" não realizada") + why;
}

QString HistoryDetail(const THistoryEntry& e)
{
    // Always object.method: outcome, with the message appended after a dash only when it is
    // present.
    QString detail = QStringLiteral("%1.%2: %3").arg(e.object, e.method, e.outcome);
    if (!e.message.isEmpty())
        detail += QStringLiteral(" – ") + e.message;
    return detail;
}
