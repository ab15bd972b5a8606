/*
 * Builds a PostgreSQL cluster in a temporary directory from the newest installed binaries, serves
 * it on a loopback port and lets a test stop and start it again. Start must come first: it picks
 * the binaries, gives the directory to the user postgres when run as root, runs initdb with trust
 * authentication for the user ore, then calls Up. Down and Up wrap pg_ctl with -w, so each returns
 * once the server has stopped or answers. Every tool runs through Tool, which writes its merged
 * output into why on failure.
 */
#pragma once
// A PostgreSQL cluster of a test's own, on loopback, which the test may stop and start (a
// database that goes away and comes back). Made with the PostgreSQL binaries when they are
// installed; as root, run as the user postgres.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A PostgreSQL cluster of the test's own, which it may stop and start.
class ThrowawayCluster {
public:
    // False when PostgreSQL's binaries are not installed, or the cluster could not be made.
    bool Start(QString* why)
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorts the version directories as numbers, so 10 comes after 9; as strings "10" would
        // sort before "9", and last() would not be the highest.
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        if (versions.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(versions.last()))) {
            *why = QStringLiteral("PostgreSQL's binaries are not installed");
            return false;
        }
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
        if (::getuid() == 0) {
            m_runAs = {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
            // initdb runs as postgres and creates the data directory inside m_dir, so that user
            // must own m_dir.
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()});
        }
        // The port is picked once, before initdb, so Url and every later Up use the same one.
        m_port = FreePort();
        if (!Tool(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("ore"), QStringLiteral("-A"), QStringLiteral("trust")}, why)
            || !Up(why))
            return false;
        m_started = true;
        return true;
    }
    ~ThrowawayCluster()
    {
        if (m_started) {
            QString ignored;
            Tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")}, &ignored);
        }
    }

    QString Url() const { return QStringLiteral("postgresql://ore@127.0.0.1:%1/postgres").arg(m_port); }
    bool Down(QString* why)
    {
        return Tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}, why);
    }
    bool Up(QString* why)
    {
        // -k puts the socket in the temporary directory instead of the system's; fsync=off only
        // speeds up a cluster that is thrown away.
        return Tool(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), data(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
                     QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_dir.path()), QStringLiteral("start")},
                    why);
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    static int FreePort()
    {
        // Binding port 0 makes the kernel pick a free loopback port, which is read back before the
        // socket closes; another process could still take it before the cluster binds it.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    bool Tool(const QString& tool, const QStringList& arguments, QString* why) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = m_runAs + QStringList{m_bin + tool} + arguments;
        p.start(command.first(), command.mid(1));
        // Waits up to two minutes; a timeout, a crash or a nonzero exit each count as failure.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).simplified();
            return false;
        }
        return true;
    }

    // The XXXXXX becomes a unique suffix; QTemporaryDir removes the directory after the destructor
    // body has stopped the server.
    QTemporaryDir m_dir{QStringLiteral("/tmp/ore-store-test-XXXXXX")};
    QString m_bin;
    QStringList m_runAs;
    int m_port = 0;
    // Set only when Start succeeds; otherwise the destructor runs no pg_ctl.
    bool m_started = false;
};
