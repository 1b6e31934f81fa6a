// The team archive's address as users write it: connection strings and URIs spelled out for libpq,
// the program's time-outs giving way to the address's own, and passwords refused.
#include "archive/ServerAddress.h"
#include "support/Raised.h"

#include <QTest>

namespace {

const QString Defaults = QStringLiteral("connect_timeout=10 keepalives_idle=10 keepalives_interval=5 "
                                        "keepalives_count=3 tcp_user_timeout=30000 ");

} // namespace

class tst_team_address : public QObject {
    Q_OBJECT

private slots:
    void addressesAreSpelledOut_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("options");
        QTest::newRow("connection string") << QStringLiteral(" host=db.example dbname=qa sslmode=require ")
                                           << QStringLiteral("host=db.example dbname=qa sslmode=require");
        QTest::newRow("own time-out comes last")
            << QStringLiteral("host=db connect_timeout=3") << QStringLiteral("host=db connect_timeout=3");
        QTest::newRow("service file") << QStringLiteral("service=team") << QStringLiteral("service=team");
        QTest::newRow("URI") << QStringLiteral("postgresql://ann@db.example:5433/qa?sslmode=verify-full")
                             << QStringLiteral("user='ann' host='db.example' port='5433' dbname='qa' "
                                               "sslmode='verify-full'");
        QTest::newRow("short scheme, no user")
            << QStringLiteral("postgres://db.example/qa") << QStringLiteral("host='db.example' dbname='qa'");
        QTest::newRow("socket folder") << QStringLiteral("postgresql://%2Fvar%2Frun%2Fpostgresql/qa")
                                       << QStringLiteral("host='/var/run/postgresql' dbname='qa'");
        QTest::newRow("host in the query") << QStringLiteral("postgresql:///qa?host=/tmp/s&user=o%27neil")
                                           << QStringLiteral("dbname='qa' host='/tmp/s' user='o\\'neil'");
        QTest::newRow("IPv6 and two hosts") << QStringLiteral("postgresql://[::1]:5432,db2/qa")
                                            << QStringLiteral("host='::1,db2' port='5432,' dbname='qa'");
    }
    void addressesAreSpelledOut()
    {
        QFETCH(QString, address);
        QFETCH(QString, options);
        QCOMPARE(ServerConnectOptions(address), Defaults + options);
    }

    void passwordsAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("keyword") << QStringLiteral("host=db password=secret");
        QTest::newRow("keyword, spaced") << QStringLiteral("host=db password = secret");
        QTest::newRow("URI user info") << QStringLiteral("postgresql://ann:secret@db/qa");
        QTest::newRow("URI query") << QStringLiteral("postgresql://db/qa?password=secret");
    }
    void passwordsAreRefused()
    {
        QFETCH(QString, address);
        QVERIFY(Raised([&] { ServerConnectOptions(address); }).contains(QStringLiteral("~/.pgpass")));
    }

    void noAddressIsNoServer()
    {
        QVERIFY(
            Raised([] { ServerConnectOptions(QStringLiteral("  ")); }).startsWith(QStringLiteral("No team archive")));
    }
};

QTEST_GUILESS_MAIN(tst_team_address)
#include "tst_team_address.moc"
