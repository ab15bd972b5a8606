// Where ore-host finds its server without a command line: the environment, else the machine's
// /etc/ore-host.conf, else this machine's default port.
#include "ServerAddress.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(HostConfig, TheEnvironmentThenTheMachinesFileThenTheDefault)
{
    // The temporary directory starts empty, so the configured file does not exist until it is
    // written below; clearing both variables leaves only the file and the built-in default to
    // answer.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ore-host.conf"));
    SetHostConfigFile(file);
    qunsetenv("ORE_SERVER");
    qunsetenv("ORE_CA");
    EXPECT_EQ(DefaultServer(), QStringLiteral("http://127.0.0.1:8400"));   // no file
    // With no variable and no file there is no CA at all, only an empty string.
    EXPECT_EQ(DefaultCa(), QString());

    QFile conf(file);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The expected values show how lines are read: '#' lines are skipped, spaces around '=' and a
    // trailing '#' remark are dropped, a commented-out ca line does not count, and the later
    // servidorx key does not replace servidor.
    conf.write("# o servidor do escritório\n"
               "servidor = https://servidor.local:8400   # o da matriz\n"
               "#ca=/etc/ssl/velho.pem\n"
               "ca=/etc/ssl/certs/ore.pem\n"
               "servidorx=http://errado\n");
    conf.close();
    EXPECT_EQ(DefaultServer(), QStringLiteral("https://servidor.local:8400"));
    EXPECT_EQ(DefaultCa(), QStringLiteral("/etc/ssl/certs/ore.pem"));

    // The variable outranks the file, which still names another server.
    qputenv("ORE_SERVER", "http://10.0.0.5:8400");
    EXPECT_EQ(DefaultServer(), QStringLiteral("http://10.0.0.5:8400"));
    qunsetenv("ORE_SERVER");
    // Both the variable and the configured path are process-wide, so they are put back for any
    // later test in the same binary.
    SetHostConfigFile(QStringLiteral("/etc/ore-host.conf"));
}
