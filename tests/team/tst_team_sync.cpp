// Laptops and the team archive kept in step through vornell-cli, against a real PostgreSQL server: two
// laptops at once, a server stopped half-way, a reader's role, a server that is not there, and batches
// saved again byte for byte wherever they were fetched.
#include "support/ArchiveLook.h"
#include "support/CliRun.h"
#include "support/ManyBatchesFile.h"
#include "support/TeamServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

const QString Hashes = QStringLiteral("SELECT content_hash FROM batch ORDER BY content_hash");
const QString ServerHashes = QStringLiteral("SELECT content_hash FROM vornell.batch ORDER BY content_hash");
// A batch whose readings are not all there: none may ever be found.
const QString Incomplete = QStringLiteral("SELECT count(*) FROM %1batch b WHERE reading_count <> (SELECT count(*) "
                                          "FROM %1reading r WHERE r.batch = b.id)");

// Waits, a look every few milliseconds, until the server's answer is the one wanted (or a minute passed).
bool Await(const QString &address, const QString &sql, const QString &wanted)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        if (ServerQuery(address, {sql}) == QStringList{wanted})
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class tst_team_sync : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir; // the laptops' archives, new for each test
    QString FServer;
    QString FDb;

    QString Path(const QString &name) const { return FDir->filePath(name); }
    QStringList Laptop(const QString &name, const QString &server) const
    {
        return {QStringLiteral("--archive"), Path(name + QStringLiteral(".sqlite")), QStringLiteral("--server"),
                server};
    }
    Run Sync(const QString &laptop, const QString &server) const
    {
        return Cli(Laptop(laptop, server) + QStringList{QStringLiteral("archive"), QStringLiteral("sync")});
    }
    // Archives `count` batches of their own on the laptop, from a combined save.
    void Archived(const QString &laptop, int count, int firstId, int readings = 3) const
    {
        const QString file = Path(laptop + QStringLiteral(".csv"));
        QVERIFY(WriteManyBatchesFile(file, count, readings, firstId));
        const Run r = Cli({QStringLiteral("--archive"), Path(laptop + QStringLiteral(".sqlite")),
                           QStringLiteral("archive"), QStringLiteral("add"), file});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
    }
    QStringList LocalHashes(const QString &laptop) const
    {
        return ArchiveRows(Path(laptop + QStringLiteral(".sqlite")), Hashes);
    }

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        FServer = TeamServer();
        SKIP_WITHOUT_SERVER(FServer);
        FDb = FreshDatabase(FServer);
        const Run r = Cli({QStringLiteral("--server"), FDb, QStringLiteral("archive"), QStringLiteral("init-server")});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        TeamUser(FDb, QStringLiteral("inspector1"), QStringLiteral("vornell_inspector"));
        TeamUser(FDb, QStringLiteral("reader1"), QStringLiteral("vornell_reader"));
    }

    void twoLaptopsAtOnceEndWithTheUnion()
    {
        Archived(QStringLiteral("a"), 200, 1);
        Archived(QStringLiteral("b"), 200, 1001);
        const QString inspector = FDb + QStringLiteral(" user=inspector1");
        // Both syncs wait at the start for the same moment: the test holds the senders' lock until both
        // are queued behind it, so that they send at the same time.
        QSqlDatabase hold = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hold"));
        hold.setConnectOptions(FDb);
        QVERIFY(hold.open());
        QVERIFY(QSqlQuery(hold).exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(0x766f726e656c6c)));
        QProcess a, b;
        a.start(QStringLiteral(VORNELL_CLI), Laptop(QStringLiteral("a"), inspector) + QStringList{"archive", "sync"});
        b.start(QStringLiteral(VORNELL_CLI), Laptop(QStringLiteral("b"), inspector) + QStringList{"archive", "sync"});
        QVERIFY(Await(FDb, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"),
                      QStringLiteral("2")));
        QVERIFY(QSqlQuery(hold).exec(QStringLiteral("SELECT pg_advisory_unlock_all()")));
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        hold.close();
        hold = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("hold"));

        const QStringList all = ServerQuery(FDb, {ServerHashes});
        QCOMPARE(all.size(), 400);
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 400);
        QCOMPARE(LocalHashes(QStringLiteral("a")), all);
        QCOMPARE(LocalHashes(QStringLiteral("b")), all);
        QCOMPARE(ServerQuery(FDb, {Incomplete.arg(QStringLiteral("vornell."))}), QStringList{QStringLiteral("0")});
        // Run again, the same syncs change nothing.
        for (const QString &laptop : {QStringLiteral("a"), QStringLiteral("b")}) {
            const Run again = Sync(laptop, inspector);
            QCOMPARE(again.Status, 0);
            QCOMPARE(again.Out.trimmed(),
                     QStringLiteral("0 batches fetched from the team archive, 0 batches sent to it."));
            QCOMPARE(LocalHashes(laptop), all);
        }
        QCOMPARE(ServerQuery(FDb, {ServerHashes}), all);
    }

    void serverStoppedHalfWay()
    {
        const QString state = qEnvironmentVariable("VORNELL_PG_HALT_STATE");
        const QString halting = TeamServer("VORNELL_PG_HALT_STATE");
        SKIP_WITHOUT_SERVER(halting);
        const QString own = FreshDatabase(halting);
        QVERIFY(
            Cli({QStringLiteral("--server"), own, QStringLiteral("archive"), QStringLiteral("init-server")}).Status ==
            0);
        Archived(QStringLiteral("a"), 200, 1);
        const QStringList local = LocalHashes(QStringLiteral("a"));
        // The test sends the 100th batch itself and keeps its transaction open: the sync waits there,
        // with 99 batches on the server, when the server stops.
        const QString hundredth = ArchiveRows(Path(QStringLiteral("a.sqlite")),
                                              QStringLiteral("SELECT content_hash FROM batch WHERE id = 100"))
                                      .first();
        QSqlDatabase hold = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hold"));
        hold.setConnectOptions(own);
        QVERIFY(hold.open());
        QSqlQuery(hold).exec(QStringLiteral("BEGIN"));
        QVERIFY(QSqlQuery(hold).exec(
            QStringLiteral("INSERT INTO vornell.batch (uuid, content_hash, serial, serial_folded, firmware,"
                           " device_record, batch_id, name, name_folded, created, created_second, max_readings,"
                           " reading_count, check_code, check_result, origin, source_file, source_sha256, conventions,"
                           " save_conventions, section, archived_at, archived_by, archived_on) VALUES ('u', '%1', '',"
                           " '', '', '', 0, '', '', 0, 0, 0, 0, '', 0, 'file', '', '', '', '', '', '', '', '')")
                .arg(hundredth)));
        QProcess sync;
        sync.start(QStringLiteral(VORNELL_CLI), Laptop(QStringLiteral("a"), own) + QStringList{"archive", "sync"});
        QVERIFY(Await(own, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"),
                      QStringLiteral("1")));
        QCOMPARE(ServerQuery(own, {QStringLiteral("SELECT count(*) FROM vornell.batch WHERE uuid <> 'u'")}),
                 QStringList{QStringLiteral("99")});
        QCOMPARE(QProcess::execute(QStringLiteral(PG_SERVER), {QStringLiteral("halt"), state}), 0);
        QVERIFY(sync.waitForFinished(120000));
        hold.close();
        hold = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("hold"));
        const QString err = QString::fromUtf8(sync.readAllStandardError());
        QCOMPARE(sync.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("could not be used")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("99 batches sent")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("keeps every batch")), qPrintable(err));
        QCOMPARE(LocalHashes(QStringLiteral("a")), local);
        QCOMPARE(ArchiveRows(Path(QStringLiteral("a.sqlite")), QStringLiteral("PRAGMA integrity_check")),
                 QStringList{QStringLiteral("ok")});

        // Restarted, the server holds whole batches only, the cut-off one not at all (and, the test's
        // server not waiting for its disk, maybe not the last few it had taken); one sync completes it.
        QCOMPARE(QProcess::execute(QStringLiteral(PG_SERVER), {QStringLiteral("resume"), state}), 0);
        const int kept = ServerQuery(own, {QStringLiteral("SELECT count(*) FROM vornell.batch")}).first().toInt();
        QVERIFY(kept > 0 && kept <= 99);
        QCOMPARE(ServerQuery(own, {Incomplete.arg(QStringLiteral("vornell."))}), QStringList{QStringLiteral("0")});
        const Run r = Sync(QStringLiteral("a"), own);
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QCOMPARE(r.Out.trimmed(),
                 QStringLiteral("0 batches fetched from the team archive, %1 batches sent to it.").arg(200 - kept));
        QCOMPARE(ServerQuery(own, {ServerHashes}), local);
        QCOMPARE(LocalHashes(QStringLiteral("a")), local);
    }

    void readerMayNotSend()
    {
        Archived(QStringLiteral("office"), 3, 1);
        QCOMPARE(Sync(QStringLiteral("office"), FDb + QStringLiteral(" user=inspector1")).Status, 0);
        Archived(QStringLiteral("qa"), 2, 50);
        const Run r = Sync(QStringLiteral("qa"), FDb + QStringLiteral(" user=reader1"));
        QCOMPARE(r.Status, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("may only read (vornell_reader)")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("only: 2.")), qPrintable(r.Err));
        // Nothing lost: the reader keeps its own and has fetched the team's.
        QCOMPARE(LocalHashes(QStringLiteral("qa")).size(), 5);
        QCOMPARE(ServerQuery(FDb, {QStringLiteral("SELECT count(*) FROM vornell.batch")}),
                 QStringList{QStringLiteral("3")});
    }

    void noServerNoLoss_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("not there") << QStringLiteral("host=/nonexistent/vornell connect_timeout=2")
                                   << QStringLiteral("could not be reached");
        QTest::newRow("no archive on it") << QString() << QStringLiteral("holds no archive yet");
        QTest::newRow("none set") << QStringLiteral(" ") << QStringLiteral("No team archive is set");
        QTest::newRow("a password") << QStringLiteral("postgresql://ann:pw@db/qa") << QStringLiteral("~/.pgpass");
    }
    void noServerNoLoss()
    {
        QFETCH(QString, server);
        QFETCH(QString, message);
        if (server.isNull())
            server = FreshDatabase(FServer);
        Archived(QStringLiteral("a"), 2, 1);
        const QStringList local = LocalHashes(QStringLiteral("a"));
        const Run r = Sync(QStringLiteral("a"), server);
        QCOMPARE(r.Status, 2);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        QCOMPARE(LocalHashes(QStringLiteral("a")), local);
    }

    void fetchedBatchSavesByteForByte()
    {
        Archived(QStringLiteral("a"), 2, 7, 25);
        const QString inspector = FDb + QStringLiteral(" user=inspector1");
        QCOMPARE(Sync(QStringLiteral("a"), inspector).Status, 0);
        QCOMPARE(Sync(QStringLiteral("b"), inspector).Status, 0);
        for (const QString &name : {QStringLiteral("out.csv"), QStringLiteral("out.xls")}) {
            QByteArrayList saved;
            for (const QStringList &where :
                 {Laptop(QStringLiteral("a"), inspector) + QStringList{"archive", "export"},
                  Laptop(QStringLiteral("b"), inspector) + QStringList{"archive", "export"},
                  Laptop(QStringLiteral("b"), inspector) + QStringList{"archive", "export", "--team"}}) {
                const QString file = Path(QString::number(saved.size()) + name);
                const Run r = Cli(where + QStringList{QStringLiteral("--all-listed"), file});
                QVERIFY2(r.Status == 0, qPrintable(r.Err));
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadOnly));
                saved << f.readAll();
            }
            QVERIFY(!saved[0].isEmpty());
            QCOMPARE(saved[1], saved[0]);
            QCOMPARE(saved[2], saved[0]);
        }
        // The team's list is the laptop's.
        const Run team = Cli(Laptop(QStringLiteral("b"), inspector) + QStringList{"archive", "list", "--team"});
        QCOMPARE(team.Out.count(QLatin1Char('\n')), 2);
    }

private:
};

QTEST_GUILESS_MAIN(tst_team_sync)
#include "tst_team_sync.moc"
