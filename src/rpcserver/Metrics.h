#pragma once
// A server's figures in Prometheus' text exposition format (version 0.0.4): counters, gauges
// and histograms, each a family of series told apart by their labels' values.
//
// Recording is cheap and safe from any thread: a series is found under its family's mutex (the
// only allocation being the key of its labels, and a new series the first time), and counted
// with atomics. Rendering takes each family's mutex in turn and reads the atomics as they stand.
// Label values are escaped as the format asks (backslash, double quote, line feed).

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TMetricFamily;

class TCounter {
public:
    void Add(double value = 1) { m_value.fetch_add(value, std::memory_order_relaxed); }
    double Value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_value{0};
};

class TGauge {
public:
    void Set(double value) { m_value.store(value, std::memory_order_relaxed); }
    void Add(double value) { m_value.fetch_add(value, std::memory_order_relaxed); }
    double Value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_value{0};
};

class THistogram {
public:
    explicit THistogram(const std::vector<double>& bounds) : m_bounds(bounds), m_buckets(bounds.size()) {}
    void Observe(double value);

private:
    friend class TMetricFamily;
    const std::vector<double>& m_bounds;                 // the family's upper bounds, ascending
    std::vector<std::atomic<quint64>> m_buckets;         // per bound, not cumulative
    std::atomic<quint64> m_count{0};
    std::atomic<double> m_sum{0};
};

class TMetrics;

// One family: its name, help, kind and label names, and its series by their labels' values.
class TMetricFamily {
public:
    enum Kind { CounterKind, GaugeKind, HistogramKind };

    // The series of these label values (as many as the family has label names), made at
    // first use. The reference stays valid as long as the registry.
    TCounter& Counter(const QStringList& values = {});
    TGauge& Gauge(const QStringList& values = {});
    THistogram& Histogram(const QStringList& values = {});

private:
    friend class TMetrics;
    struct Series;
    TMetricFamily(QByteArray name, QByteArray help, Kind kind, QStringList labels, std::vector<double> bounds);
    Series& find(const QStringList& values);
    void render(QByteArray& out);

    QByteArray m_name, m_help;
    Kind m_kind;
    QStringList m_labels;
    std::vector<double> m_bounds;
    QMutex m_mutex;
    std::vector<std::unique_ptr<Series>> m_series;   // in the order they were made
    QHash<QString, Series*> m_index;                 // by their values, joined
    // Read at rendering, for a gauge whose value is asked then (from any thread).
    std::function<double()> m_read;
};

class TMetrics {
public:
    TMetrics();
    ~TMetrics();
    TMetrics(const TMetrics&) = delete;
    TMetrics& operator=(const TMetrics&) = delete;

    // A family, registered once by its name (a name registered again answers the same family).
    // Names and label names follow Prometheus' rules ([a-zA-Z_:][a-zA-Z0-9_:]*); a counter's
    // name ends in "_total".
    TMetricFamily& Counter(const char* name, const char* help, const QStringList& labels = {});
    TMetricFamily& Gauge(const char* name, const char* help, const QStringList& labels = {});
    TMetricFamily& Histogram(const char* name, const char* help, const QStringList& labels, std::vector<double> bounds);
    // A gauge without labels whose value is read when the figures are rendered.
    void ReadGauge(const char* name, const char* help, std::function<double()> read);
    // A counter without labels whose value is read when the figures are rendered (a count kept
    // elsewhere).
    void ReadCounter(const char* name, const char* help, std::function<double()> read);

    // Every family, in the order registered, in the text format.
    QByteArray Render();
    static constexpr const char* ContentType = "text/plain; version=0.0.4; charset=utf-8";

    // Seconds, for calls: from a millisecond to ten seconds.
    static std::vector<double> CallBuckets();

private:
    TMetricFamily& family(const char* name, const char* help, TMetricFamily::Kind kind, const QStringList& labels, std::vector<double> bounds);
    QMutex m_mutex;
    std::vector<std::unique_ptr<TMetricFamily>> m_families;
};

// A label value or a help text as the format writes it.
QByteArray EscapeLabelValue(const QString& value);
// A number as the format writes it: the shortest text that reads back as the same double,
// "+Inf", "-Inf" or "NaN".
QByteArray MetricNumber(double value);
