/*
 * Keeps counters, gauges and histograms in named families and writes them as Prometheus text.
 * TMetrics::family checks a name and its label names, then returns the family already known by
 * that name or registers a new one. Each family's find keys its series by the joined label values
 * and creates a series on first use; updates then go straight to that series' atomics. Render
 * copies the family list under the registry mutex and renders each family under its own mutex,
 * with series sorted by key. A family given a read function writes one sample from it instead of
 * its series.
 */
#include "Metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

// One series: its label values, their joined key, and the value for the family's kind. Only a
// histogram family fills `histogram`; in counter and gauge families it stays null.
struct TMetricFamily::Series {
    QStringList values;
    QString key;
    TCounter counter;
    TGauge gauge;
    std::unique_ptr<THistogram> histogram;
};

void THistogram::Observe(double value)
{
    // The first bound at or above the value; above them all, only the count and the sum.
    const auto at = std::lower_bound(m_bounds.begin(), m_bounds.end(), value);
    if (at != m_bounds.end())
        m_buckets[size_t(at - m_bounds.begin())].fetch_add(1, std::memory_order_relaxed);
    m_sum.fetch_add(value, std::memory_order_relaxed);
    m_count.fetch_add(1, std::memory_order_relaxed);
}

QByteArray EscapeLabelValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    // Works on UTF-8 bytes; the three escaped characters are ASCII, so multi-byte sequences pass
    // through unchanged.
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// A help text: backslash and line feed escaped (a double quote stands as it is).
QByteArray EscapeHelp(const QByteArray& help)
{
    QByteArray out;
    for (const char c : help) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

bool ValidName(const QByteArray& name)
{
    // Checked byte by byte, so a name with any non-ASCII byte fails; label names reach here
    // through toLatin1.
    if (name.isEmpty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'; });
}

} // namespace

QByteArray MetricNumber(double value)
{
    // NaN and the infinities are spelled the way the format expects, which differs from what
    // to_chars writes.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars without a precision gives the shortest text that reads back as the same double; the
    // 17-digit fallback also reads back exactly.
    return error == std::errc() ? QByteArray(buffer, end - buffer) : QByteArray::number(value, 'g', 17);
}

TMetricFamily::TMetricFamily(QByteArray name, QByteArray help, Kind kind, QStringList labels, std::vector<double> bounds)
    : m_name(std::move(name)), m_help(std::move(help)), m_kind(kind), m_labels(std::move(labels)), m_bounds(std::move(bounds))
{
}

TMetricFamily::Series& TMetricFamily::find(const QStringList& values)
{
    // A wrong count of values throws logic_error naming the family, before the mutex is taken.
    if (values.size() != m_labels.size())
        throw std::logic_error("a metric's series named with the wrong number of labels: " + m_name.toStdString());
    // With the 0x1f separator, values {"ab","c"} and {"a","bc"} get different keys, where a plain
    // join would give "abc" for both.
    const QString key = values.join(QChar(0x1f));
    QMutexLocker lock(&m_mutex);
    if (Series* found = m_index.value(key))
        return *found;
    // Created under the lock, so two threads asking for the same new values get one series. Each
    // series sits behind a unique_ptr, so references already handed out stay valid when m_series
    // grows.
    auto series = std::make_unique<Series>();
    series->values = values;
    series->key = key;
    if (m_kind == HistogramKind)
        series->histogram = std::make_unique<THistogram>(m_bounds);
    m_index.insert(key, series.get());
    m_series.push_back(std::move(series));
    return *m_series.back();
}

TCounter& TMetricFamily::Counter(const QStringList& values) { return find(values).counter; }
TGauge& TMetricFamily::Gauge(const QStringList& values) { return find(values).gauge; }
THistogram& TMetricFamily::Histogram(const QStringList& values) { return *find(values).histogram; }

void TMetricFamily::render(QByteArray& out)
{
    out += "# HELP " + m_name + ' ' + EscapeHelp(m_help) + '\n';
    out += "# TYPE " + m_name + (m_kind == CounterKind ? " counter\n" : m_kind == GaugeKind ? " gauge\n" : " histogram\n");
    QMutexLocker lock(&m_mutex);
    // A read function takes the place of the series: one unlabelled sample, read under the mutex,
    // and any series made through Counter or Gauge are left out.
    if (m_read) {
        out += m_name + ' ' + MetricNumber(m_read()) + '\n';
        return;
    }
    // The label pairs of a series, with one more pair (a bucket's bound) when given.
    const auto labels = [&](const Series& series, const QByteArray& extra = {}) {
        QByteArray text;
        for (qsizetype i = 0; i < m_labels.size(); ++i) {
            text += text.isEmpty() ? "{" : ",";
            text += m_labels[i].toLatin1() + "=\"" + EscapeLabelValue(series.values[i]) + '"';
        }
        if (!extra.isEmpty())
            text += (text.isEmpty() ? "{" : ",") + extra;
        return text.isEmpty() ? text : text + '}';
    };
    std::vector<const Series*> sorted;
    for (const auto& series : m_series)
        sorted.push_back(series.get());
    // Sorted by key, so the output order does not depend on which series was recorded first.
    std::sort(sorted.begin(), sorted.end(), [](const Series* a, const Series* b) { return a->key < b->key; });
    for (const Series* series : sorted) {
        switch (m_kind) {
        case CounterKind: out += m_name + labels(*series) + ' ' + MetricNumber(series->counter.Value()) + '\n'; break;
        case GaugeKind: out += m_name + labels(*series) + ' ' + MetricNumber(series->gauge.Value()) + '\n'; break;
        case HistogramKind: {
            const THistogram& h = *series->histogram;
            // The count first, and no bucket above it: an observation that lands meanwhile
            // shows in the next rendering.
            const quint64 count = h.m_count.load(std::memory_order_relaxed);
            // Buckets are stored per bound and summed here into the cumulative counts the format
            // uses: stored 2, 3 and 1 render as 2, 5 and 6.
            quint64 cumulative = 0;
            for (size_t b = 0; b < m_bounds.size(); ++b) {
                cumulative += h.m_buckets[b].load(std::memory_order_relaxed);
                out += m_name + "_bucket" + labels(*series, "le=\"" + MetricNumber(m_bounds[b]) + '"') + ' '
                       + QByteArray::number(std::min(cumulative, count)) + '\n';
            }
            out += m_name + "_bucket" + labels(*series, "le=\"+Inf\"") + ' ' + QByteArray::number(count) + '\n';
            out += m_name + "_sum" + labels(*series) + ' ' + MetricNumber(h.m_sum.load(std::memory_order_relaxed)) + '\n';
            out += m_name + "_count" + labels(*series) + ' ' + QByteArray::number(count) + '\n';
            break;
        }
        }
    }
}

TMetrics::TMetrics() = default;
TMetrics::~TMetrics() = default;

TMetricFamily& TMetrics::family(const char* name, const char* help, TMetricFamily::Kind kind, const QStringList& labels, std::vector<double> bounds)
{
    const QByteArray n(name);
    // A counter's name must end in "_total": a counter named "calls" throws, "calls_total" passes.
    if (!ValidName(n) || (kind == TMetricFamily::CounterKind && !n.endsWith("_total")))
        throw std::logic_error("a metric's name that the format does not take: " + n.toStdString());
    for (const QString& label : labels)
        if (!ValidName(label.toLatin1()) || label == QLatin1String("le"))
            throw std::logic_error("a metric's label name that the format does not take: " + label.toStdString());
    QMutexLocker lock(&m_mutex);
    // A name registered again returns the first family as it was made, and the new help, kind,
    // labels and bounds are dropped.
    for (const auto& known : m_families)
        if (known->m_name == n)
            return *known;
    // Sorted here because Observe's lower_bound and the cumulative bucket rendering both need
    // ascending bounds.
    std::sort(bounds.begin(), bounds.end());
    // Built with new because the constructor is private and reachable only from TMetrics as a
    // friend.
    m_families.push_back(std::unique_ptr<TMetricFamily>(new TMetricFamily(n, QByteArray(help), kind, labels, std::move(bounds))));
    return *m_families.back();
}

TMetricFamily& TMetrics::Counter(const char* name, const char* help, const QStringList& labels)
{
    return family(name, help, TMetricFamily::CounterKind, labels, {});
}

TMetricFamily& TMetrics::Gauge(const char* name, const char* help, const QStringList& labels)
{
    return family(name, help, TMetricFamily::GaugeKind, labels, {});
}

TMetricFamily& TMetrics::Histogram(const char* name, const char* help, const QStringList& labels, std::vector<double> bounds)
{
    return family(name, help, TMetricFamily::HistogramKind, labels, std::move(bounds));
}

void TMetrics::ReadGauge(const char* name, const char* help, std::function<double()> read)
{
    TMetricFamily& f = family(name, help, TMetricFamily::GaugeKind, {}, {});
    // Set under the family's mutex, which render also holds while it reads m_read.
    QMutexLocker lock(&f.m_mutex);
    f.m_read = std::move(read);
}

void TMetrics::ReadCounter(const char* name, const char* help, std::function<double()> read)
{
    // Goes through the same checks as Counter, so the name must end in "_total".
    TMetricFamily& f = family(name, help, TMetricFamily::CounterKind, {}, {});
    QMutexLocker lock(&f.m_mutex);
    f.m_read = std::move(read);
}

QByteArray TMetrics::Render()
{
    // Pointers are copied under the registry lock and the families rendered after it is released,
    // so registering a family never waits for a render; families are never removed, so the
    // pointers stay valid.
    std::vector<TMetricFamily*> families;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& known : m_families)
            families.push_back(known.get());
    }
    QByteArray out;
    out.reserve(16 * 1024);
    for (TMetricFamily* each : families)
        each->render(out);
    return out;
}

// Thirteen ascending bounds; a histogram using them writes 14 bucket lines per series, the +Inf
// bucket included.
std::vector<double> TMetrics::CallBuckets() { return {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10}; }
