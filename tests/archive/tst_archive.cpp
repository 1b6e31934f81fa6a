// The archive's store: its schema and migrations, what it keeps of a batch and gives back, the same
// batch not kept twice, grown readings kept as a new version, searches with any text, and files it
// must not touch.
#include "archive/Archive.h"
#include "archive/ArchivedBatch.h"
#include "archive/SqliteArchive.h"
#include "files/BatchSheet.h"
#include "files/BatchVariants.h"
#include "files/FileFixtures.h"
#include "model/BatchSource.h"
#include "model/ReadingTable.h"
#include "model/Win1252.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The batch as the meter's source keeps it: with the meter's record.
struct MeterBatch {
    explicit MeterBatch(int count, const QString &name = QStringLiteral("Deck A"), bool bresle = false,
                        const char *firmware = NewerFirmware)
        : Source(std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(firmware), bresle)))
        , Batch(*AddBatch(Source.Batches(), count, name))
    {
        Source.Adopt(Batch);
    }
    TMeterSource Source;
    TBatch &Batch;
};

// A second look at a database file, beside the store's own connection.
QVariant Pragma(const QString &file, const QString &pragma)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA ") + pragma) && q.next())
                value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return value;
}

} // namespace

class tst_archive : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(FDir.isValid()); }

    void schemaIsMigratedFromTheFirstVersion()
    {
        const QString file = FDir.filePath(QStringLiteral("migrate.sqlite"));
        {
            TSqliteArchive empty(file, 0);
            QCOMPARE(empty.Version(), 0);
        }
        {
            TSqliteArchive archive(file);
            QCOMPARE(archive.Version(), TSqliteArchive::SchemaVersion);
        }
        QCOMPARE(Pragma(file, QStringLiteral("user_version")).toInt(), TSqliteArchive::SchemaVersion);
        QCOMPARE(Pragma(file, QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
        // Opening again migrates nothing and keeps what is there.
        MeterBatch m(3);
        qint64 id = 0;
        {
            TSqliteArchive archive(file);
            id = archive.Add(ArchiveRecordOf(m.Batch)).Id;
        }
        TSqliteArchive again(file);
        QVERIFY(again.Load(id));
    }

    void recordGivesTheBatchBack_data() { BatchVariants(); }
    void recordGivesTheBatchBack()
    {
        QFETCH(QString, firmware);
        QFETCH(bool, bresle);
        QFETCH(int, count);
        QFETCH(bool, comma);
        const TLocaleInForce locale(comma ? CommaLocale() : PointLocale());
        MeterBatch m(count, QStringLiteral("Deck A"), bresle, qPrintable(firmware));
        TSqliteArchive archive(FDir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".sqlite")));
        const TArchiveAdded added = archive.Add(ArchiveRecordOf(m.Batch));
        QVERIFY(added.Stored);
        const auto r = archive.Load(added.Id);
        QVERIFY(r);
        QCOMPARE(r->SerialNumber, QStringLiteral("TV1234"));
        QCOMPARE(r->ReadingCount, count);
        QCOMPARE(r->Rows, ReadingRows(m.Batch));
        QCOMPARE(r->CheckCode, BatchCheckCode(m.Batch, m.Batch.DeviceInfo()));
        QCOMPARE(r->Origin, TArchiveOrigin::Meter);
        QVERIFY(!r->Uuid.isEmpty());

        // Restored under other conventions, it shows and saves the stored figures.
        const TLocaleInForce other(comma ? PointLocale() : CommaLocale());
        TBatches restored;
        TBatch &b = RestoreBatch(*r, restored);
        QCOMPARE(b.FName, m.Batch.FName);
        QCOMPARE(b.FReadingCount, count);
        const TLocaleInForce shown(b.Conventions());
        QCOMPARE(ReadingTexts(b, ReadingRows(b)), ReadingTexts(m.Batch, ReadingRows(m.Batch)));
        QCOMPARE(b.FCheckCode, r->CheckCode);
        QCOMPARE(b.FCheckResult, quint8(crNotApplicable));
        QCOMPARE(ArchiveRecordOf(b).Section, r->Section);
    }

    void sameBatchOnceGrownBatchAVersion()
    {
        TSqliteArchive archive(FDir.filePath(QStringLiteral("versions.sqlite")));
        MeterBatch first(5);
        const TArchiveAdded a = archive.Add(ArchiveRecordOf(first.Batch));
        // Read again, with another device record: the same readings are the same batch.
        MeterBatch again(5, QStringLiteral("Deck A"), true);
        const TArchiveAdded b = archive.Add(ArchiveRecordOf(again.Batch));
        QVERIFY(a.Stored);
        QVERIFY(!b.Stored);
        QCOMPARE(b.Id, a.Id);
        // The meter went on measuring into it.
        MeterBatch grown(6);
        const TArchiveAdded c = archive.Add(ArchiveRecordOf(grown.Batch));
        QVERIFY(c.Stored);
        QCOMPARE(archive.Load(c.Id)->PreviousId, std::optional<qint64>(a.Id));
        MeterBatch grownMore(8);
        const TArchiveAdded d = archive.Add(ArchiveRecordOf(grownMore.Batch));
        QCOMPARE(archive.Load(d.Id)->PreviousId, std::optional<qint64>(c.Id));
        QCOMPARE(archive.Find({}).size(), 3);
    }

    void anyTextIsStoredAndFoundExactly()
    {
        QString every1252;
        for (int byte = 1; byte < 256; ++byte)
            every1252 += FromWin1252(QByteArray(1, char(byte)));
        const QStringList names = {
            QStringLiteral("it's \"quoted\""),
            QStringLiteral("a, b; c"),
            QStringLiteral("100% sure"),
            QStringLiteral("under_score"),
            QStringLiteral("x'); DROP TABLE batch; --"),
            QString::fromUtf8("nul\0inside", 10),
            QString(5000, QLatin1Char('L')),
            every1252,
        };
        TSqliteArchive archive(FDir.filePath(QStringLiteral("texts.sqlite")));
        // Names from files are not held to the meter's twelve characters.
        for (int i = 0; i < names.size(); ++i) {
            MeterBatch m(2);
            m.Batch.FID = 10 + i;
            TArchiveRecord r = ArchiveRecordOf(m.Batch);
            r.Name = names[i];
            const qint64 id = archive.Add(r).Id;
            QCOMPARE(archive.Load(id)->Name, names[i]);
        }
        const auto found = [&](const QString &text) {
            TArchiveQuery q;
            q.Text = text;
            QStringList result;
            for (const TArchiveEntry &e : archive.Find(q))
                result << e.Name;
            result.sort();
            return result;
        };
        // Wildcards of SQL are letters like any other; the Windows-1252 name holds both.
        QCOMPARE(found(QStringLiteral("%")), (QStringList{every1252, QStringLiteral("100% sure")}));
        QCOMPARE(found(QStringLiteral("_")), (QStringList{every1252, QStringLiteral("under_score")}));
        QCOMPARE(found(QStringLiteral("\"QUOTED\"")), QStringList{QStringLiteral("it's \"quoted\"")});
        QCOMPARE(found(QStringLiteral("DROP TABLE")).size(), 1);
        QCOMPARE(found(QStringLiteral("nul")).size(), 1);
        QCOMPARE(found(every1252.mid(100, 20)), QStringList{every1252});
        QCOMPARE(found(QStringLiteral("tv1234")).size(), names.size()); // the serial number, letter case aside
        QCOMPARE(archive.Find({}).size(), names.size());
    }

    void searchesByDateMeterSourceAndLimit()
    {
        TSqliteArchive archive(FDir.filePath(QStringLiteral("search.sqlite")));
        MeterBatch july(20); // surface densities up to several hundred mg/m²
        MeterBatch low(1);
        low.Batch.FID = 4;
        low.Batch.FCreationDateTime = EncodeDate(2013, 1, 2);
        archive.Add(ArchiveRecordOf(july.Batch));
        archive.Add(ArchiveRecordOf(low.Batch));
        const auto ids = [&](const TArchiveQuery &q) {
            QList<qint32> result;
            for (const TArchiveEntry &e : archive.Find(q))
                result << e.BatchId;
            return result;
        };
        QCOMPARE(ids({}), (QList<qint32>{4, 3})); // newest first
        TArchiveQuery since;
        since.Since = EncodeDate(2013, 1, 1);
        QCOMPARE(ids(since), QList<qint32>{4});
        TArchiveQuery until;
        until.Until = EncodeDate(2013, 1, 1);
        QCOMPARE(ids(until), QList<qint32>{3});
        TArchiveQuery serial;
        serial.Serial = QStringLiteral("TV9999");
        QVERIFY(ids(serial).isEmpty());
        TArchiveQuery file;
        file.Origin = TArchiveOrigin::File;
        QVERIFY(ids(file).isEmpty());
        const int highest = *archive.Load(1)->HighestFigure;
        TArchiveQuery above;
        above.Above = highest - 1;
        QCOMPARE(ids(above), QList<qint32>{3});
        above.Above = highest; // a reading at the limit passes
        QVERIFY(ids(above).isEmpty());
        QCOMPARE(archive.Serials(), QStringList{QStringLiteral("TV1234")});
    }

    // Files the archive cannot use are named, left byte for byte as they were, and the run goes on.
    void unusableFilesAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("told");
        QTest::newRow("not a database") << QByteArray(4096, 'x') << QStringLiteral("could not be used");
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("damaged header") << header + QByteArray(4080, '\xff') << QStringLiteral("could not be used");
    }
    void unusableFilesAreLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        const QString file = FDir.filePath(QStringLiteral("damaged.sqlite"));
        QVERIFY(WriteBytes(file, content));
        TArchive archive(file);
        QVERIFY(!archive.Store());
        const auto warning = archive.Warning();
        QVERIFY(warning);
        QVERIFY2(warning->contains(file) && warning->contains(told), qPrintable(*warning));
        QVERIFY(!archive.Warning()); // told once
        MeterBatch m(2);
        QVERIFY(!archive.Keep(m.Batch));
        QCOMPARE(ReadBytes(file), content);
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    }

    void newerSchemaIsNotTouched()
    {
        const QString file = FDir.filePath(QStringLiteral("newer.sqlite"));
        {
            TSqliteArchive archive(file);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 7")));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        const QByteArray before = ReadBytes(file);
        TArchive archive(file);
        QVERIFY(!archive.Store());
        const auto warning = archive.Warning();
        QVERIFY(warning && warning->contains(QStringLiteral("newer version")) && warning->contains(file));
        QCOMPARE(ReadBytes(file), before);
    }

    // A write that fails is told once; the batch stays as it was and the next ones are not tried.
    void failedWriteIsToldOnce()
    {
        const QString file = FDir.filePath(QStringLiteral("fails.sqlite"));
        TArchive archive(file);
        QVERIFY(archive.Store());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("break"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE reading")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("break"));
        MeterBatch m(2);
        QVERIFY(!archive.Keep(m.Batch));
        const auto warning = archive.Warning();
        QVERIFY(warning && warning->contains(QStringLiteral("Deck A")) && warning->contains(file));
        QVERIFY(!archive.Keep(m.Batch));
        QVERIFY(!archive.Warning());
        QCOMPARE(m.Batch.FReadingCount, 2);
        // Nothing of the failed batch was kept: its transaction was rolled back whole.
        TSqliteArchive look(file);
        QVERIFY(look.Find({}).isEmpty());
    }

private:
    QTemporaryDir FDir;
};

QTEST_GUILESS_MAIN(tst_archive)
#include "tst_archive.moc"
