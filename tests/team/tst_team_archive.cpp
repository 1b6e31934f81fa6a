// The team archive's store on a real PostgreSQL server: its schema made and brought up to date by the
// administrator, batches given back exactly, each batch once whoever sends it, grown batches as
// versions, any text found as it is, and roles that may only do what they are for.
#include "archive/ArchiveSync.h"
#include "archive/ArchivedBatch.h"
#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"
#include "files/FileFixtures.h"
#include "model/BatchSource.h"
#include "model/Errors.h"
#include "model/ReadingTable.h"
#include "support/Raised.h"
#include "support/TeamServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct MeterBatch {
    explicit MeterBatch(int count, bool bresle = false)
        : Source(std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(NewerFirmware), bresle)))
        , Batch(*AddBatch(Source.Batches(), count, QStringLiteral("Deck A")))
    {
        Source.Adopt(Batch);
    }
    TMeterSource Source;
    TBatch &Batch;
};

// Everything a record holds but the store's own numbers.
void CompareRecords(const TArchiveRecord &a, const TArchiveRecord &b)
{
    QCOMPARE(a.Uuid, b.Uuid);
    QCOMPARE(a.ContentHash, b.ContentHash);
    QCOMPARE(a.SerialNumber, b.SerialNumber);
    QCOMPARE(a.Firmware, b.Firmware);
    QCOMPARE(a.DeviceRecord, b.DeviceRecord);
    QCOMPARE(a.BatchId, b.BatchId);
    QCOMPARE(a.Name, b.Name);
    QCOMPARE(a.Created, b.Created);
    QCOMPARE(a.MaxReadings, b.MaxReadings);
    QCOMPARE(a.ReadingCount, b.ReadingCount);
    QCOMPARE(a.Rows, b.Rows);
    QCOMPARE(a.HighestFigure, b.HighestFigure);
    QCOMPARE(a.CheckCode, b.CheckCode);
    QCOMPARE(a.CheckResult, b.CheckResult);
    QCOMPARE(a.Origin, b.Origin);
    QCOMPARE(a.SourceFile, b.SourceFile);
    QCOMPARE(a.SourceSha256, b.SourceSha256);
    QCOMPARE(a.Conventions, b.Conventions);
    QCOMPARE(a.SaveConventions, b.SaveConventions);
    QCOMPARE(a.Section, b.Section);
    QCOMPARE(a.ArchivedAt, b.ArchivedAt);
    QCOMPARE(a.ArchivedBy, b.ArchivedBy);
    QCOMPARE(a.ArchivedOn, b.ArchivedOn);
}

} // namespace

class tst_team_archive : public QObject {
    Q_OBJECT

    QString FServer;
    QString FDb; // this test's database, made ready by its administrator

private slots:
    void init()
    {
        FServer = TeamServer();
        SKIP_WITHOUT_SERVER(FServer);
        FDb = FreshDatabase(FServer);
        QCOMPARE(TPostgresArchive::InitServer(FDb), 0);
    }

    void schemaIsMadeOnceAndCheckedOnOpening()
    {
        const QString empty = FreshDatabase(FServer);
        QVERIFY(Raised([&] { TPostgresArchive{empty}; }).contains(QStringLiteral("holds no archive yet")));
        // Run again, init-server finds the work done and changes nothing.
        QCOMPARE(TPostgresArchive::InitServer(FDb), TPostgresArchive::SchemaVersion);
        QCOMPARE(ServerQuery(FDb, {QStringLiteral("SELECT count(*) FROM vornell.schema_version")}),
                 QStringList{QStringLiteral("1")});
        // A newer program's schema is left alone, by the store and by init-server.
        ServerQuery(FDb, {QStringLiteral("INSERT INTO vornell.schema_version VALUES (%1)")
                              .arg(TPostgresArchive::SchemaVersion + 1)});
        QVERIFY(Raised([&] { TPostgresArchive{FDb}; }).contains(QStringLiteral("newer version of Vornell")));
        QVERIFY(Raised([&] { TPostgresArchive::InitServer(FDb); }).contains(QStringLiteral("newer version")));
    }

    void recordComesBackWhole()
    {
        TPostgresArchive server(FDb);
        for (const int count : {0, 1, 100}) {
            MeterBatch m(count, count == 1);
            TArchiveRecord r = ArchiveRecordOf(m.Batch);
            // Readings beyond one statement's share (the store takes any number a record holds).
            for (int i = 0; count == 100 && i < 1100; ++i) {
                TReadingRow row = r.Rows[i % 100];
                row.Number = r.Rows.last().Number + 1;
                r.Rows.append(row);
            }
            r.Section += QByteArray("\0\x01\xff'\\x", 6); // bytes a text column would lose
            r.ArchivedBy = QStringLiteral("o'neil\\");
            const TArchiveAdded added = server.Add(r);
            QVERIFY(added.Stored);
            const auto back = server.Load(added.Id);
            QVERIFY(back);
            CompareRecords(*back, r);
        }
        QVERIFY(!server.Load(999999));
    }

    void eachBatchOnceGrownBatchAVersion()
    {
        TPostgresArchive server(FDb);
        MeterBatch first(5);
        const TArchiveRecord r = ArchiveRecordOf(first.Batch);
        const TArchiveAdded a = server.Add(r);
        QVERIFY(a.Stored);
        // Sent again, or archived on another laptop (another UUID), it is the same batch.
        QCOMPARE(server.Add(r).Stored, false);
        TArchiveRecord elsewhere = r;
        elsewhere.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const TArchiveAdded b = server.Add(elsewhere);
        QVERIFY(!b.Stored);
        QCOMPARE(b.Id, a.Id);
        MeterBatch grown(6);
        const TArchiveAdded c = server.Add(ArchiveRecordOf(grown.Batch));
        QVERIFY(c.Stored);
        QCOMPARE(server.Load(c.Id)->PreviousId, std::optional<qint64>(a.Id));
        QCOMPARE(server.Find({}).size(), 2);
        QCOMPARE(server.ContentHashes().size(), 2);
        QCOMPARE(ServerQuery(FDb, {QStringLiteral("SELECT count(*) FROM vornell.reading")}),
                 QStringList{QStringLiteral("11")});
    }

    void anyTextIsStoredAndFoundExactly()
    {
        const QStringList names = {
            QStringLiteral("it's \"quoted\""),
            QStringLiteral("100% sure"),
            QStringLiteral("under_score"),
            QStringLiteral("back\\slash ?"),
            QStringLiteral("x'); DROP TABLE vornell.batch; --"),
            QString::fromUtf8("Üml€ut ß"),
            QString(5000, QLatin1Char('L')),
        };
        TPostgresArchive server(FDb);
        for (int i = 0; i < names.size(); ++i) {
            MeterBatch m(2);
            m.Batch.FID = 10 + i;
            TArchiveRecord r = ArchiveRecordOf(m.Batch);
            r.Name = names[i];
            QCOMPARE(server.Load(server.Add(r).Id)->Name, names[i]);
        }
        const auto found = [&](const QString &text) {
            TArchiveQuery q;
            q.Text = text;
            QStringList result;
            for (const TArchiveEntry &e : server.Find(q))
                result << e.Name;
            return result;
        };
        QCOMPARE(found(QStringLiteral("%")), QStringList{QStringLiteral("100% sure")});
        QCOMPARE(found(QStringLiteral("_")), QStringList{QStringLiteral("under_score")});
        QCOMPARE(found(QStringLiteral("\\slash ?")), QStringList{QStringLiteral("back\\slash ?")});
        QCOMPARE(found(QStringLiteral("'s \"QUOTED\"")), QStringList{QStringLiteral("it's \"quoted\"")});
        QCOMPARE(found(QString::fromUtf8("üML")), QStringList{QString::fromUtf8("Üml€ut ß")});
        QCOMPARE(found(QStringLiteral("drop table")).size(), 1);
        QCOMPARE(found(QStringLiteral("tv1234")).size(), names.size());
        QCOMPARE(server.Serials(), QStringList{QStringLiteral("TV1234")});
    }

    void batchTheServerCannotHoldStaysLocal()
    {
        // A name read from a damaged file may hold a NUL character, which PostgreSQL's text cannot.
        QTemporaryDir dir;
        TSqliteArchive local(dir.filePath(QStringLiteral("a.sqlite")));
        for (const QString &name : {QString::fromUtf8("nul\0inside", 10), QStringLiteral("fine")}) {
            MeterBatch m(2);
            m.Batch.FID = name.size();
            TArchiveRecord r = ArchiveRecordOf(m.Batch);
            r.Name = name;
            local.Add(r);
        }
        TPostgresArchive server(FDb);
        TArchiveSync progress;
        const QString message = Raised([&] { SyncArchives(local, server, progress); });
        QVERIFY2(message.contains(QStringLiteral("\"nul\\0inside\": it holds a NUL character")), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("local archive only: 1.")));
        QCOMPARE(progress.Sent, 1);
        const QList<TArchiveEntry> team = server.Find({});
        QCOMPARE(team.size(), 1);
        QCOMPARE(team.first().Name, QStringLiteral("fine"));
        QCOMPARE(local.Find({}).size(), 2);
    }

    void laptopThatStopsSendingHoldsNobodyUp()
    {
        // Another laptop's link died while it sent: its lock stays until the server notices.
        QTemporaryDir dir;
        TSqliteArchive local(dir.filePath(QStringLiteral("a.sqlite")));
        MeterBatch m(2);
        local.Add(ArchiveRecordOf(m.Batch));
        TPostgresArchive stuck(FDb);
        stuck.BeginSending();
        TPostgresArchive server(FDb);
        server.SetSendersTimeout(1);
        TArchiveSync progress;
        QElapsedTimer t;
        t.start();
        SyncArchives(local, server, progress);
        QVERIFY(t.elapsed() >= 1000);
        QCOMPARE(progress.Sent, 1);
        QCOMPARE(server.Find({}).size(), 1);
    }

    void rolesMayOnlyDoWhatTheyAreFor()
    {
        TeamUser(FDb, QStringLiteral("inspector1"), QStringLiteral("vornell_inspector"));
        TeamUser(FDb, QStringLiteral("reader1"), QStringLiteral("vornell_reader"));
        TeamUser(FDb, QStringLiteral("stranger1"), QStringLiteral("pg_monitor"));
        MeterBatch m(3);
        {
            TPostgresArchive inspector(FDb + QStringLiteral(" user=inspector1"));
            QVERIFY(inspector.MayAdd());
            QVERIFY(inspector.Add(ArchiveRecordOf(m.Batch)).Stored);
        }
        // Nobody changes or removes what was archived.
        const QString denied = QStringLiteral("ERROR 42501");
        for (const QString &sql :
             {QStringLiteral("UPDATE vornell.batch SET name = 'x'"), QStringLiteral("DELETE FROM vornell.reading"),
              QStringLiteral("TRUNCATE vornell.batch CASCADE")})
            QCOMPARE(ServerQuery(FDb, {sql}, QStringLiteral("inspector1")), QStringList{denied});
        TPostgresArchive reader(FDb + QStringLiteral(" user=reader1"));
        QVERIFY(!reader.MayAdd());
        QCOMPARE(reader.Find({}).size(), 1);
        MeterBatch other(4);
        const QString refused = Raised([&] { reader.Add(ArchiveRecordOf(other.Batch)); });
        QVERIFY2(refused.contains(QStringLiteral("does not let this user")), qPrintable(refused));
        QCOMPARE(reader.Find({}).size(), 1);
        // A user in neither role is not let in at all.
        QVERIFY(Raised([&] {
                    TPostgresArchive{FDb + QStringLiteral(" user=stranger1")};
                }).contains(QStringLiteral("does not let this user")));
    }
};

QTEST_GUILESS_MAIN(tst_team_archive)
#include "tst_team_archive.moc"
