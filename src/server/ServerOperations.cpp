// What the people who keep the server running see of it: its figures (GET /metrics), whether
// it is alive and ready (GET /healthz, /readyz), and the access log's line of each call.
#include "AccessLog.h"
#include "ServerObjects.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include <openssl/crypto.h>

namespace {

// A label for a name a caller sent that names no method: callers cannot grow the figures
// without bound.
const QString kUnknown = QStringLiteral("(desconhecido)");

// Whether `given` is the token, in a time that does not tell how much of it was right: both
// are hashed, and the hashes compared in constant time.
bool SameToken(const QString& given, const QByteArray& token)
{
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(token, QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

TRpcPlainAnswer Plain(int status, const QString& text) { return {status, (text + QLatin1Char('\n')).toUtf8(), "text/plain; charset=utf-8"}; }

} // namespace

void TServerObjects::registerMetrics()
{
    m_calls = &m_metrics.Counter("ore_calls_total",
                                 "Chamadas atendidas, por objeto, método e resultado (ok; fail: recusa ao operador; error: exceção ou chamada malformada; "
                                 "refused: sem sessão válida, ou cabeçalhos que não são os da sessão).",
                                 {QStringLiteral("object"), QStringLiteral("method"), QStringLiteral("outcome")});
    m_durations = &m_metrics.Histogram("ore_call_duration_seconds", "Duração das chamadas, do último byte do pedido à resposta entregue, por objeto e método.",
                                       {QStringLiteral("object"), QStringLiteral("method")}, TMetrics::CallBuckets());
    m_logins = &m_metrics.Counter("ore_logins_total", "Entradas no sistema (Login), por resultado (ok, wrong_password, locked, refused, error).",
                                  {QStringLiteral("result")});
    m_passwordChecks = &m_metrics.Counter("ore_password_checks_total", "Verificações de senha julgadas, por método (Login, ConfSenha) e resultado (right, wrong, locked).",
                                          {QStringLiteral("method"), QStringLiteral("result")});
    m_lockouts = &m_metrics.Counter("ore_lockouts_total", "Bloqueios por senhas erradas, de um endereço (address) ou de um operador (operator).",
                                    {QStringLiteral("kind")});
    m_sessionsAlive = &m_metrics.Gauge("ore_sessions_alive", "Sessões vivas no banco (de todos os servidores dele), contadas a cada 10 s e a cada entrada ou saída.").Gauge();
    m_storeErrors = &m_metrics.Counter("ore_store_errors_total",
                                       "Falhas do banco que chegaram a uma chamada: unavailable (o banco não respondeu), error (um comando falhou).",
                                       {QStringLiteral("kind")});
    // Shown at zero from the start, so that a rate has its first point.
    for (const char* kind : {"unavailable", "error"})
        m_storeErrors->Counter({QString::fromLatin1(kind)});
    m_metrics.ReadCounter("ore_store_reconnections_total", "Conexões com o banco encontradas perdidas e abertas de novo.",
                          [this] { return double(m_store.reconnections()); });
}

void TServerObjects::storeFailed(const std::exception& e)
{
    m_storeErrors->Counter({dynamic_cast<const EStoreUnavailable*>(&e) ? QStringLiteral("unavailable") : QStringLiteral("error")}).Add();
}

void TServerObjects::callEnded(const TRpcCallRecord& call)
{
    if (qstrcmp(call.outcome, "rejected") != 0) {
        const bool known = m_methods.count(call.object + QLatin1Char('.') + call.method) > 0;
        const QString& object = known ? call.object : kUnknown;
        const QString& method = known ? call.method : kUnknown;
        m_calls->Counter({object, method, QString::fromLatin1(call.outcome)}).Add();
        m_durations->Histogram({object, method}).Observe(double(call.micros) / 1e6);
    }
    if (m_operations.accessLog) {
        const bool slow = m_operations.slowMs >= 0 && call.micros >= qint64(m_operations.slowMs) * 1000;
        m_operations.accessLog->Write(TAccessLog::Line(call, slow, QDateTime::currentDateTimeUtc()));
    }
}

void TServerObjects::CountSessions()
{
    const QDateTime now = QDateTime::currentDateTime().addSecs(m_clockAhead.load(std::memory_order_relaxed));
    try {
        qint64 alive = 0;
        m_store.readTransaction([&](QSqlDatabase& db) {
            alive = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM SESSAO WHERE DTULTUSO >= ?"),
                           {PreciseStamp(now.addSecs(-qint64(m_policy.idleMinutes) * 60))})
                        .toLongLong();
        });
        m_sessionsAlive->Set(double(alive));
    } catch (const EStoreError& e) {
        storeFailed(e);   // the figure keeps its last value
    }
}

QString TServerObjects::NotReady()
{
    QString reason;
    int version = 0;
    try {
        m_store.readTransaction([&](QSqlDatabase& db) { version = StoredSchemaVersion(db); });
        if (version != SchemaVersion())
            reason = QStringLiteral("o banco está na versão %1 do esquema, e este ore-server usa a %2").arg(version).arg(SchemaVersion());
    } catch (const std::exception& e) {
        reason = QStringLiteral("o banco de dados não responde");
        // The database's words go to the server's log, once per change of state.
        if (m_ready.exchange(0) != 0)
            qWarning("ore-server: não está pronto: %s: %s", qPrintable(reason), e.what());
        return reason;
    }
    const int ready = reason.isEmpty() ? 1 : 0;
    const int was = m_ready.exchange(ready);
    if (was != ready && (was >= 0 || !ready))
        qWarning("ore-server: %s", ready ? "pronto de novo" : qPrintable(QStringLiteral("não está pronto: ") + reason));
    return reason;
}

std::vector<TRpcGetRoute> TServerObjects::routes()
{
    return {
        // Alive: answered by the accepting thread itself, without the store.
        {"/healthz", false, [](const TRpcGetRequest&) { return Plain(200, QStringLiteral("ok")); }},
        // Ready: the store answers, at this program's schema. On a worker, since it waits for
        // the store.
        {"/readyz", true,
         [this](const TRpcGetRequest&) {
             const QString reason = NotReady();
             return reason.isEmpty() ? Plain(200, QStringLiteral("pronto: esquema na versão %1").arg(SchemaVersion()))
                                     : Plain(503, QStringLiteral("não está pronto: ") + reason);
         }},
        {"/metrics", false,
         [this](const TRpcGetRequest& get) {
             if (!get.loopbackOnly) {
                 if (!m_operations.metricsToken)
                     return Plain(403, QStringLiteral("GET /metrics num endereço que não é o local exige um token (--metrics-token-file)."));
                 if (!SameToken(get.token, *m_operations.metricsToken))
                     return Plain(401, QStringLiteral("GET /metrics exige Authorization: Bearer com o token de --metrics-token-file."));
             }
             return TRpcPlainAnswer{200, m_metrics.Render(), TMetrics::ContentType};
         }},
    };
}
