// An office's day under load (`./ore bench office`): simulated operators, each logged in to one
// of K ore-server processes over one store, who list the branch's quotes, read the pending
// panel of a few, enter a quote (GravaOrcamento) and carry it through the whole "Aprovar,
// Fechar e Executar" call sequence as the module sends it (recorded once from a headless run
// of the real module, replayed over the wire); one operator in five is a plain salesperson,
// whose approvals ask for the supervisor's password; the first chains of two operators compete for one hall's last place on one day.
// It prints chains per minute, p50 and p99 per kind of call, errors (none but the business
// rules' refusals), hall bookings over their limit (none), the servers' CPU and memory; and
// then the floor: the same statements in the same transactions, recorded by the servers, sent
// straight to the database by as many in-process clients, on a copy of the store as the day
// began, with the time each of its reading transactions took.
// With --think-ms T each operator pauses before each own action (the list, each panel, the
// entry and its chain) for T ms on average, at random; without, the operators act back to back
// and the machine is saturated.
//
//   bench_office [--operators N] [--minutes M] [--db sqlite|postgresql] [--servers K] [--think-ms T] [--workers W]
//
// PostgreSQL is the database ORE_TEST_PG names, emptied (`./ore bench office` starts one).
#include "MethodDeclaration.h"
#include "OfficeClient.h"
#include "OfficeFloor.h"
#include "OfficeServer.h"
#include "OfficeStore.h"
#include "ServerObjects.h"
#include "Store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct TOptions {
    int operators = 20;
    double minutes = 1;
    bool postgres = false;
    int servers = 1;
    int thinkMs = 0;
    int workers = 0;   // each server's; 0: its own default
};

// What the operators saw, gathered from every thread.
struct TDay {
    std::mutex mutex;
    std::map<QString, std::vector<double>> latencies;   // "object.method" -> milliseconds
    int chains = 0, supervised = 0, refused = 0, errors = 0;
    QStringList refusals, errorTexts;

    void add(std::map<QString, std::vector<double>>& mine, int done, int withSupervisor, int refusedHere, int failed, const QStringList& refusedTexts,
             const QStringList& failedTexts)
    {
        const std::lock_guard lock(mutex);
        for (auto& [name, times] : mine)
            latencies[name].insert(latencies[name].end(), times.begin(), times.end());
        chains += done;
        supervised += withSupervisor;
        refused += refusedHere;
        errors += failed;
        for (const QString& t : refusedTexts)
            if (refusals.size() < 3)
                refusals << t;
        for (const QString& t : failedTexts)
            if (errorTexts.size() < 5)
                errorTexts << t;
    }
};

// A business rule's refusal, as the operator would read it (a hall without a place, a
// blocked operation); anything else is an error.
bool IsRefusal(const QString& text)
{
    return text.contains(QLatin1String("bloqueada"), Qt::CaseInsensitive) || text.contains(QLatin1String("Limite de agendamentos"))
           || text.startsWith(QLatin1String("N_"));
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

QString EventDay(int chain) { return QDate(2028, 1, 1).addDays(chain).toString(Qt::ISODate); }

// An operator's pauses between own actions: none at full speed; otherwise drawn at random
// around the mean (exponentially, as the moments people act at are), the first one too, so that
// the operators do not act in step. A pause never runs past the end of the day.
class TPace {
public:
    TPace(int operatorIndex, int meanMs, std::chrono::steady_clock::time_point end) : m_random(quint32(operatorIndex) + 1), m_meanMs(meanMs), m_end(end) {}
    void pause()
    {
        if (m_meanMs <= 0)
            return;
        const auto wanted = std::chrono::steady_clock::now() + std::chrono::microseconds(qint64(m_pause(m_random) * m_meanMs * 1000));
        std::this_thread::sleep_until(std::min(wanted, m_end));
    }

private:
    std::mt19937 m_random;
    std::exponential_distribution<double> m_pause{1.0};
    int m_meanMs;
    std::chrono::steady_clock::time_point m_end;
};

// One operator's day: logged in, then list, panel, entry and chain, until the end; between
// these actions, the operator's pauses (the chain's own calls follow one another as the module
// sends them).
void OperatorDay(int index, quint16 port, const std::vector<TChainScript>& chains, std::atomic<int>& chainNumber,
                 std::chrono::steady_clock::time_point end, const TOptions& options, TDay& day)
{
    TOfficeClient client(port);
    std::map<QString, std::vector<double>> mine;
    int done = 0, supervised = 0, refused = 0, failed = 0;
    QStringList refusedTexts, failedTexts;
    const auto call = [&](const QString& object, const QString& method, const QByteArray& params) {
        TOfficeClient::TAnswer answer = client.call(object, method, params);
        mine[object + QLatin1Char('.') + method].push_back(answer.milliseconds);
        return answer;
    };
    const auto error = [&](const QString& where, const TOfficeClient::TAnswer& answer) {
        ++failed;
        failedTexts << where + QStringLiteral(": ") + answer.problem();
    };

    const QString code = OperatorCode(index);
    const TOfficeClient::TAnswer login
        = call(QStringLiteral("CRV.rdmHost"), QStringLiteral("Login"), QByteArray("[\"") + code.toUtf8() + "\",\"" + kOperatorPassword + "\",\"0001\"]");
    if (!login.ok()) {
        error(QStringLiteral("Login"), login);
        day.add(mine, 0, 0, 0, failed, {}, failedTexts);
        return;
    }
    client.setToken(login.body().value(QLatin1String("result")).toString());
    QString lastQuote = QStringLiteral("0000000101");
    TPace pace(index, options.thinkMs, end);
    for (int round = 0;; ++round) {
        pace.pause();
        if (std::chrono::steady_clock::now() >= end)
            break;
        if (const auto list = call(QStringLiteral("CRV.rdmHost"), QStringLiteral("ListaOrcamentos"), R"(["0001"])"); !list.ok())
            error(QStringLiteral("ListaOrcamentos"), list);
        for (const QString& quote : {lastQuote, QStringLiteral("0000000102")}) {
            pace.pause();
            const auto panel = call(QStringLiteral("CRV.rdmHost"), QStringLiteral("VerificaOrcamento"), QByteArray("[\"0001\",\"") + quote.toUtf8() + "\",\"01\"]");
            if (!panel.ok())
                error(QStringLiteral("VerificaOrcamento"), panel);
        }

        // The two first operators' first chains fall on one day, for the hall's one place.
        pace.pause();
        const int n = chainNumber++;
        const bool competing = round == 0 && index < 2;
        const QString eventDay = competing ? QStringLiteral("2027-12-31") : EventDay(n);
        const TChainScript& chain = chains[IsPlainSalesperson(index) ? 0 : 1];
        const TOfficeClient::TAnswer created
            = call(QStringLiteral("ORE00100.rdmOrcamento"), QStringLiteral("GravaOrcamento"), ForQuote(chain.create, QString(), eventDay, code));
        if (!created.ok()) {
            error(QStringLiteral("GravaOrcamento"), created);
            continue;
        }
        const QString number = created.body().value(QLatin1String("result")).toArray().at(0).toString();
        lastQuote = number;
        bool whole = true;
        for (const TChainCall& step : chain.calls) {
            const TOfficeClient::TAnswer answer = call(step.object, step.method, ForQuote(step.params, number, eventDay, code));
            const QString outcome = answer.status != 200 ? QStringLiteral("transport")
                                    : answer.isFail()    ? QStringLiteral("fail")
                                    : answer.ok()        ? QStringLiteral("ok")
                                                         : QStringLiteral("exception");
            if (outcome == step.outcome)
                continue;
            whole = false;
            if (outcome != QLatin1String("transport") && IsRefusal(answer.problem())) {
                ++refused;
                refusedTexts << step.method + QStringLiteral(": ") + answer.problem();
            } else {
                error(step.object + QLatin1Char('.') + step.method, answer);
            }
            break;   // the module stops at the first refusal or error
        }
        if (whole) {
            ++done;
            supervised += chain.supervisor ? 1 : 0;
        }
    }
    day.add(mine, done, supervised, refused, failed, refusedTexts, failedTexts);
}

std::optional<TOptions> ReadOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("operators"), QStringLiteral("simulated operators"), QStringLiteral("N"), QStringLiteral("20")},
                       {QStringLiteral("minutes"), QStringLiteral("length of the day"), QStringLiteral("M"), QStringLiteral("1")},
                       {QStringLiteral("db"), QStringLiteral("sqlite or postgresql"), QStringLiteral("KIND"), QStringLiteral("sqlite")},
                       {QStringLiteral("servers"), QStringLiteral("ore-server processes over the store"), QStringLiteral("K"), QStringLiteral("1")},
                       {QStringLiteral("think-ms"), QStringLiteral("an operator's mean pause before each own action (list, each panel, entry and chain); 0: none"), QStringLiteral("MS"), QStringLiteral("0")},
                       {QStringLiteral("workers"), QStringLiteral("each server's --workers (default: its own)"), QStringLiteral("W"), QStringLiteral("0")}});
    parser.addHelpOption();
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "bench_office: %s\n", qPrintable(parser.errorText().isEmpty() ? QStringLiteral("unexpected arguments") : parser.errorText()));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return std::nullopt;
    }
    TOptions o;
    bool ok[5];
    o.operators = parser.value(QStringLiteral("operators")).toInt(&ok[0]);
    o.minutes = parser.value(QStringLiteral("minutes")).toDouble(&ok[1]);
    o.servers = parser.value(QStringLiteral("servers")).toInt(&ok[2]);
    o.thinkMs = parser.value(QStringLiteral("think-ms")).toInt(&ok[3]);
    o.workers = parser.value(QStringLiteral("workers")).toInt(&ok[4]);
    const QString db = parser.value(QStringLiteral("db"));
    o.postgres = db == QLatin1String("postgresql");
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] || o.operators < 2 || o.minutes <= 0 || o.servers < 1 || o.thinkMs < 0 || o.workers < 0
        || (!o.postgres && db != QLatin1String("sqlite"))) {
        std::fprintf(stderr, "bench_office: --operators N (2 or more), --minutes M (> 0), --db sqlite|postgresql, --servers K (1 or more), --think-ms T, --workers W\n");
        return std::nullopt;
    }
    return o;
}

// Each declared method's kind: the figures put reads apart.
QHash<QString, TMethodKind> KindsOf(const QString& url)
{
    TStore store(url);
    TServerObjects objects(store);
    RegisterAll(objects);
    QHash<QString, TMethodKind> kinds;
    for (const auto& [name, declaration] : objects.Methods())
        kinds.insert(declaration.object + QLatin1Char('.') + declaration.method, declaration.kind);
    return kinds;
}

void Report(const TOptions& options, TDay& day, double seconds, const QHash<QString, TMethodKind>& kinds)
{
    std::printf("  chains per minute: %.1f (%d whole chains in %.1f s, %d with the supervisor's password; %d refused by the business rules)\n",
                day.chains * 60.0 / seconds, day.chains, seconds, day.supervised, day.refused);
    for (const QString& text : day.refusals)
        std::printf("    refused: %s\n", qPrintable(text));
    std::printf("  %-46s %8s %9s %9s\n", "call", "calls", "p50 ms", "p99 ms");
    std::vector<double> reads, writes;
    for (const auto& [name, times] : day.latencies) {
        std::printf("  %-46s %8zu %9.1f %9.1f\n", qPrintable(name), times.size(), Percentile(times, 0.5), Percentile(times, 0.99));
        std::vector<double>& kind = kinds.value(name) == TMethodKind::Read ? reads : writes;
        kind.insert(kind.end(), times.begin(), times.end());
    }
    std::printf("  %-46s %8zu %9.1f %9.1f%s\n", "all reads", reads.size(), Percentile(reads, 0.5), Percentile(reads, 0.99),
                options.operators == 100 ? (Percentile(reads, 0.99) < 50 ? "   target < 50 ms met" : "   target < 50 ms NOT MET") : "");
    std::printf("  %-46s %8zu %9.1f %9.1f\n", "all writes and password checks", writes.size(), Percentile(writes, 0.5), Percentile(writes, 0.99));
    std::printf("  errors: %d%s\n", day.errors, day.errors == 0 ? " (target: none) met" : " (target: none) NOT MET");
    for (const QString& text : day.errorTexts)
        std::printf("    error: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<TOptions> read = ReadOptions(app.arguments());
    if (!read)
        return app.arguments().contains(QStringLiteral("--help")) ? 0 : 2;
    const TOptions options = *read;
    const QString pg = qEnvironmentVariable("ORE_TEST_PG");
    if (options.postgres && pg.isEmpty()) {
        std::fprintf(stderr, "bench_office: --db postgresql needs ORE_TEST_PG, a database that may be emptied (./ore bench office starts one)\n");
        return 2;
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("ORE_BENCH_KEEP")) {   // the recordings and the stores, for a look afterwards
        dir.setAutoRemove(false);
        std::printf("  work folder: %s\n", qPrintable(dir.path()));
    }
    try {
        std::printf("An office's day: %d operators, %.1f min, %s, %d server(s) with %d workers each, %s\n", options.operators,
                    options.minutes, options.postgres ? "PostgreSQL" : "SQLite", options.servers,
                    options.workers > 0 ? options.workers : std::max(2, int(std::thread::hardware_concurrency())),
                    options.thinkMs > 0 ? qPrintable(QStringLiteral("operators pausing %1 ms on average before each action").arg(options.thinkMs))
                                        : "no pause (full speed)");
        std::fflush(stdout);
        const QString script = QStringLiteral(ORE_SOURCE_DIR "/demo/demo.json");
        const std::vector<TChainScript> chains = RecordChains(binDir, script, dir.path());
        std::printf("  the chain as the module sends it: %zu calls, %zu with the supervisor's password\n", chains[1].calls.size(), chains[0].calls.size());
        const TOfficeStore office = PrepareStore(options.postgres ? pg : QString(), dir.path(), options.operators);
        const QHash<QString, TMethodKind> kinds = KindsOf(office.url);

        std::vector<std::unique_ptr<TOfficeServer>> servers;
        QStringList records;
        for (int k = 0; k < options.servers; ++k) {
            records << dir.filePath(QStringLiteral("comandos-%1.jsonl").arg(k));
            QStringList arguments{QStringLiteral("--db"), office.url, QStringLiteral("--no-migrate"), QStringLiteral("--record-statements"), records.last(),
                                  // every simulated operator comes from loopback, as through one proxy
                                  QStringLiteral("--max-connections-per-peer"), QStringLiteral("0")};
            if (options.workers > 0)
                arguments << QStringLiteral("--workers") << QString::number(options.workers);
            servers.push_back(std::make_unique<TOfficeServer>(binDir, arguments, dir.filePath(QStringLiteral("servidor-%1.log").arg(k))));
        }
        std::vector<double> cpuBefore;
        for (const auto& s : servers)
            cpuBefore.push_back(s->cpuSeconds());

        TDay day;
        std::atomic<int> chainNumber{0};
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(qint64(options.minutes * 60000));
        std::vector<std::thread> operators;
        for (int i = 0; i < options.operators; ++i)
            operators.emplace_back([&, i] { OperatorDay(i, servers[size_t(i % options.servers)]->port(), chains, chainNumber, end, options, day); });
        for (std::thread& t : operators)
            t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        Report(options, day, seconds, kinds);
        for (size_t k = 0; k < servers.size(); ++k)
            std::printf("  server %zu: CPU %.2f cores (%.1f s in %.1f s), memory %.0f MB, at most %.0f MB\n", k + 1,
                        (servers[k]->cpuSeconds() - cpuBefore[k]) / seconds, servers[k]->cpuSeconds() - cpuBefore[k], seconds,
                        servers[k]->memoryMegabytes(), servers[k]->memoryMegabytes("VmHWM:"));
        for (const auto& s : servers)
            if (!s->stop())
                std::fprintf(stderr, "bench_office: a server did not stop cleanly: %s\n", s->errors().constData());
        const int over = BookingsOverLimit(office.url);
        std::printf("  hall bookings over their daily limit: %d (target: none) %s\n", over, over == 0 ? "met" : "NOT MET");

        const TFloorFigures floor = ReplayFloor(office.floorUrl, records, options.operators);
        const double floorChains = day.chains * 60.0 / floor.seconds, served = day.chains * 60.0 / seconds;
        std::printf("  floor: the same %lld transactions sent straight to the database by %d clients in %.1f s: %.1f chains per minute%s\n",
                    qlonglong(floor.transactions), options.operators, floor.seconds, floorChains,
                    floor.failed > 0 ? qPrintable(QStringLiteral(" (%1 refused there: %2)").arg(floor.failed).arg(floor.firstFailure)) : "");
        std::printf("  floor's reading transactions: p50 %.1f ms, p99 %.1f ms\n", Percentile(floor.readMilliseconds, 0.5), Percentile(floor.readMilliseconds, 0.99));
        // The floor has no pauses: with them, the day carried this share of what the database
        // alone does flat out.
        std::printf("  %-62s %8.2f   target %-10s %s\n", options.thinkMs > 0 ? "throughput at this pace against the floor at full speed" : "throughput against the floor",
                    served / floorChains, ">= 0.5", served / floorChains >= 0.5 ? "met" : "NOT MET");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_office: %s\n", e.what());
        return 1;
    }
}
