/*
 * Finds the server address and CA setting. A non-blank environment variable wins over the
 * key=value configuration file, and the file is reread on every lookup. The file's path can be
 * replaced with SetHostConfigFile, which affects every later lookup.
 */
#include "ServerAddress.h"

#include <QFile>

namespace {

QString& ConfigFile()
{
    static QString file = QStringLiteral("/etc/ore-host.conf");
    return file;
}

// The value of `key` in the configuration file; empty when the file or the key is missing.
QString Configured(const QString& key)
{
    QFile file(ConfigFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString value;
    while (!file.atEnd()) {
        // Text after '#' is dropped. A line with no '=', or one starting with '=', names no key
        // and is skipped.
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();   // the last line naming it holds
    }
    return value;
}

QString FromEnvironmentOrFile(const char* variable, const QString& key)
{
    const QString set = qEnvironmentVariable(variable).trimmed();
    return set.isEmpty() ? Configured(key) : set;
}

} // namespace

QString DefaultServer()
{
    const QString server = FromEnvironmentOrFile("ORE_SERVER", QStringLiteral("servidor"));
    // When neither the environment nor the file names a server, a fixed local address is used.
    return server.isEmpty() ? QStringLiteral("http://127.0.0.1:8400") : server;
}

QString DefaultCa() { return FromEnvironmentOrFile("ORE_CA", QStringLiteral("ca")); }

void SetHostConfigFile(const QString& file) { ConfigFile() = file; }
