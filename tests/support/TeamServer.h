#pragma once
// The throwaway PostgreSQL server CTest starts for the team archive's tests (tests/support/pg-server),
// a database of its own for each test, and a look at it beside the program's connection.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

// The connection string of the server the variable's state file names; empty when there is none.
inline QString TeamServer(const char *variable = "VORNELL_PG_STATE")
{
    QFile state(qEnvironmentVariable(variable));
    if (state.fileName().isEmpty() || !state.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(state.readAll()).trimmed();
}

#define SKIP_WITHOUT_SERVER(address)                                                                                   \
    if ((address).isEmpty())                                                                                           \
    QSKIP("PostgreSQL's server programs (initdb, pg_ctl) are not installed: the team archive is not tested")

// Runs the statements on the server as user (the server's own user when empty); each row's first column,
// or "ERROR <SQLSTATE>" for a statement that failed.
inline QStringList ServerQuery(const QString &address, const QStringList &sql, const QString &user = QString())
{
    QStringList rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(address + (user.isEmpty() ? QString() : QStringLiteral(" user=") + user));
        if (!db.open())
            rows << QStringLiteral("ERROR ") + db.lastError().text();
        for (const QString &statement : sql) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                rows << QStringLiteral("ERROR ") + q.lastError().nativeErrorCode();
            while (q.next())
                rows << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A new, empty database on the server; its connection string.
inline QString FreshDatabase(const QString &server)
{
    const QString name = QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128);
    ServerQuery(server, {QStringLiteral("CREATE DATABASE ") + name});
    return QString(server).replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=") + name);
}

// A login user in the role (vornell_inspector or vornell_reader), made once for the whole server.
inline void TeamUser(const QString &address, const QString &user, const QString &role)
{
    ServerQuery(address, {QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN IN ROLE %2; EXCEPTION WHEN "
                                         "duplicate_object OR unique_violation THEN NULL; END $$")
                              .arg(user, role)});
}
