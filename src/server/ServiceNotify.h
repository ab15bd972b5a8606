#pragma once
// Tells the service manager how the server stands, when it runs as a systemd service of
// Type=notify: "READY=1" once it listens on a store at this program's schema, "STOPPING=1" when
// its clean stop begins. Without NOTIFY_SOCKET in the environment (a server started by hand, a
// test) it does nothing.

#include <QByteArray>

// Sends one state ("READY=1", "STOPPING=1", "STATUS=text", lines joined by '\n') to the socket
// named by NOTIFY_SOCKET; returns false when there is none or the send failed. Never throws:
// a service manager that went away does not stop the server.
bool NotifyService(const QByteArray& state);
