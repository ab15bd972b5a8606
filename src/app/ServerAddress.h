#pragma once
// Where ore-host finds the office's ore-server when its command line does not say (--server,
// --ca): the environment (ORE_SERVER, ORE_CA), else the machine's file /etc/ore-host.conf
// (the ore-host package's: "servidor=URL" and "ca=FILE" lines, '#' starts a comment), else an
// ore-server on this machine's default port. An operator's PC is pointed at the server once,
// for every user and the desktop entry.

#include <QString>

QString DefaultServer();
QString DefaultCa();   // empty: the system's certificates

// The file read in place of /etc/ore-host.conf (tests).
void SetHostConfigFile(const QString& file);
