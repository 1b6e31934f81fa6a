#pragma once
// The team archive's server as the settings or the command line name it: a libpq connection string
// ("host=... dbname=... user=...") or URI ("postgresql://user@host/db?sslmode=require").

#include <QString>

// The options Qt's PostgreSQL driver connects with: a URI spelled out as key=value pairs, and time-outs
// that end a connection attempt or a dead link within a minute unless the address sets its own.
// Raises an Error when the address holds a password (it belongs in libpq's password or service file)
// or is no address at all.
QString ServerConnectOptions(const QString &address);
