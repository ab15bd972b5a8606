#pragma once
// An ore-server process of the bench, on a free loopback port, with what /proc says of it.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <stdexcept>

class TOfficeServer {
public:
    // `log`: where its standard error goes (the detail of an internal error is there, under its
    // number); empty: kept by the bench.
    TOfficeServer(const QString& binDir, const QStringList& arguments, const QString& log = {})
    {
        if (!log.isEmpty())
            m_process.setStandardErrorFile(log);
        m_process.start(binDir + QStringLiteral("/ore-server"), arguments + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QByteArray banner;
        while (!banner.contains('\n') && m_process.waitForReadyRead(120000))
            banner += m_process.readAllStandardOutput();
        const qsizetype at = banner.lastIndexOf("127.0.0.1:");   // the listening address comes after the store's
        m_port = at < 0 ? 0 : quint16(banner.mid(at + 10).split(',').value(0).toInt());
        if (m_port == 0)
            throw std::runtime_error("ore-server did not start: " + (banner + m_process.readAllStandardError()).toStdString());
    }
    ~TOfficeServer() { stop(); }
    TOfficeServer(const TOfficeServer&) = delete;
    TOfficeServer& operator=(const TOfficeServer&) = delete;

    quint16 port() const { return m_port; }

    // The processor time it has used, user and system, in seconds.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    // Its resident memory now and at its peak, in MB.
    double memoryMegabytes(const char* which = "VmRSS:") const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(which))
                return line.mid(qsizetype(qstrlen(which))).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }

    // The clean stop (SIGTERM); true when it ended with status 0.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode() == 0;
        m_process.terminate();
        if (!m_process.waitForFinished(120000)) {
            m_process.kill();
            m_process.waitForFinished();
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
