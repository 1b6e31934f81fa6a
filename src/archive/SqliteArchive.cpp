#include "archive/SqliteArchive.h"

#include "archive/ArchiveColumns.h"

#include "model/Errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Migration n brings the schema from version n to n + 1.
const QList<QStringList> Migrations = {
    {
        QStringLiteral("CREATE TABLE batch ("
                       " id INTEGER PRIMARY KEY,"
                       " uuid TEXT NOT NULL UNIQUE,"
                       " content_hash TEXT NOT NULL UNIQUE,"
                       " previous_id INTEGER REFERENCES batch(id),"
                       " serial TEXT NOT NULL,"
                       " serial_folded TEXT NOT NULL,"
                       " firmware TEXT NOT NULL,"
                       " device_record TEXT NOT NULL,"
                       " batch_id INTEGER NOT NULL,"
                       " name TEXT NOT NULL,"
                       " name_folded TEXT NOT NULL,"
                       " created REAL NOT NULL,"
                       " created_second INTEGER NOT NULL,"
                       " max_readings INTEGER NOT NULL,"
                       " reading_count INTEGER NOT NULL,"
                       " highest_figure INTEGER,"
                       " check_code TEXT NOT NULL,"
                       " check_result INTEGER NOT NULL,"
                       " origin TEXT NOT NULL CHECK (origin IN ('meter', 'file')),"
                       " source_file TEXT NOT NULL,"
                       " source_sha256 TEXT NOT NULL,"
                       " conventions TEXT NOT NULL,"
                       " save_conventions TEXT NOT NULL,"
                       " section BLOB NOT NULL,"
                       " archived_at TEXT NOT NULL,"
                       " archived_by TEXT NOT NULL,"
                       " archived_on TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX batch_identity ON batch (serial, batch_id, created_second)"),
        QStringLiteral("CREATE INDEX batch_created ON batch (created DESC, id DESC)"),
        QStringLiteral("CREATE TABLE reading ("
                       " batch INTEGER NOT NULL REFERENCES batch(id) ON DELETE CASCADE,"
                       " number INTEGER NOT NULL,"
                       " date_time REAL NOT NULL,"
                       " conductivity INTEGER NOT NULL,"
                       " celsius REAL NOT NULL,"
                       " fahrenheit REAL NOT NULL,"
                       " compensated TEXT NOT NULL,"
                       " surface_density TEXT NOT NULL,"
                       " bresle TEXT NOT NULL,"
                       " PRIMARY KEY (batch, number))"),
    },
};

class Statement {
public:
    Statement(QSqlDatabase &db, const QString &location, const QString &sql)
        : FQuery(db)
        , FLocation(location)
    {
        if (!FQuery.prepare(sql))
            Fail();
    }
    // A statement made for one run hands its query over; a named one is run again and again.
    Statement &Bind(const QVariant &value) &
    {
        FQuery.addBindValue(NotNullText(value));
        return *this;
    }
    Statement &&Bind(const QVariant &value) &&
    {
        FQuery.addBindValue(NotNullText(value));
        return std::move(*this);
    }
    QSqlQuery &Run() &
    {
        if (!FQuery.exec())
            Fail();
        return FQuery;
    }
    QSqlQuery Run() &&
    {
        Run();
        return std::move(FQuery);
    }

private:
    // Qt binds a null text as NULL; an empty one is meant.
    static QVariant NotNullText(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            return QString(QLatin1String(""));
        return value;
    }
    [[noreturn]] void Fail() const
    {
        throw Error(QStringLiteral("The archive %1 could not be used: %2").arg(FLocation, FQuery.lastError().text()));
    }
    QSqlQuery FQuery;
    QString FLocation;
};

} // namespace

TSqliteArchive::TSqliteArchive(const QString &fileName, int upTo)
    : FFileName(fileName)
    , FConnection(QStringLiteral("archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    if (!FDb.isValid())
        throw Error(QStringLiteral("The archive %1 could not be opened: the SQLite driver of Qt is not installed.")
                        .arg(fileName));
    FDb.setDatabaseName(fileName);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!FDb.open())
        throw Error(QStringLiteral("The archive %1 could not be opened: %2").arg(fileName, FDb.lastError().text()));
    // The version is read before anything is written: a file that is not a database fails here.
    const int version = Version();
    if (version > SchemaVersion)
        throw Error(QStringLiteral("The archive %1 was written by a newer version of Vornell (schema %2; this version "
                                   "knows %3). It is left as it is.")
                        .arg(fileName)
                        .arg(version)
                        .arg(SchemaVersion));
    Statement(FDb, FFileName, QStringLiteral("PRAGMA foreign_keys = ON")).Run();
    // A read-only file keeps its journal mode; reading it still works.
    QSqlQuery(FDb).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    Migrate(upTo);
}

TSqliteArchive::~TSqliteArchive()
{
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnection);
}

int TSqliteArchive::Version()
{
    QSqlQuery q = Statement(FDb, FFileName, QStringLiteral("PRAGMA user_version")).Run();
    return q.next() ? q.value(0).toInt() : 0;
}

namespace {

// Runs work in one transaction: all of it or, when it raises, nothing.
template <typename Work> auto InTransaction(QSqlDatabase &db, const QString &location, Work &&work)
{
    // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of failing.
    Statement(db, location, QStringLiteral("BEGIN IMMEDIATE")).Run();
    try {
        auto result = work();
        Statement(db, location, QStringLiteral("COMMIT")).Run();
        return result;
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace

void TSqliteArchive::Migrate(int upTo)
{
    for (int version = Version(); version < upTo; ++version)
        InTransaction(FDb, FFileName, [&] {
            for (const QString &sql : Migrations.at(version))
                Statement(FDb, FFileName, sql).Run();
            // PRAGMA takes no bound value; the number is the program's own.
            Statement(FDb, FFileName, QStringLiteral("PRAGMA user_version = %1").arg(version + 1)).Run();
            return 0;
        });
}

TArchiveAdded TSqliteArchive::Add(const TArchiveRecord &r)
{
    return InTransaction(FDb, FFileName, [&] {
        QSqlQuery same = Statement(FDb, FFileName, QStringLiteral("SELECT id FROM batch WHERE content_hash = ?"))
                             .Bind(r.ContentHash)
                             .Run();
        if (same.next())
            return TArchiveAdded{same.value(0).toLongLong(), false};
        QSqlQuery before = Statement(FDb, FFileName,
                                     QStringLiteral("SELECT max(id) FROM batch WHERE serial = ? AND batch_id = ? AND "
                                                    "created_second = ?"))
                               .Bind(r.SerialNumber)
                               .Bind(r.BatchId)
                               .Bind(CreatedSecond(r.Created))
                               .Run();
        const QVariant previous = before.next() ? before.value(0) : QVariant();
        QSqlQuery insert =
            Statement(
                FDb, FFileName,
                QStringLiteral("INSERT INTO batch (uuid, content_hash, previous_id, serial, serial_folded, firmware,"
                               " device_record, batch_id, name, name_folded, created, created_second, max_readings,"
                               " reading_count, highest_figure, check_code, check_result, origin, source_file,"
                               " source_sha256, conventions, save_conventions, section, archived_at, archived_by,"
                               " archived_on) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                               " ?, ?, ?, ?, ?)"))
                .Bind(r.Uuid)
                .Bind(r.ContentHash)
                .Bind(previous.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : previous)
                .Bind(r.SerialNumber)
                .Bind(r.SerialNumber.toCaseFolded())
                .Bind(r.Firmware)
                .Bind(QString::fromUtf8(r.DeviceRecord))
                .Bind(r.BatchId)
                .Bind(r.Name)
                .Bind(r.Name.toCaseFolded())
                .Bind(r.Created)
                .Bind(CreatedSecond(r.Created))
                .Bind(r.MaxReadings)
                .Bind(r.ReadingCount)
                .Bind(r.HighestFigure ? QVariant(*r.HighestFigure) : QVariant(QMetaType(QMetaType::Int)))
                .Bind(r.CheckCode)
                .Bind(r.CheckResult)
                .Bind(ArchiveOriginText(r.Origin))
                .Bind(r.SourceFile)
                .Bind(r.SourceSha256)
                .Bind(QString::fromUtf8(r.Conventions))
                .Bind(QString::fromUtf8(r.SaveConventions))
                .Bind(r.Section)
                .Bind(r.ArchivedAt)
                .Bind(r.ArchivedBy)
                .Bind(r.ArchivedOn)
                .Run();
        const qint64 id = insert.lastInsertId().toLongLong();
        Statement reading(
            FDb, FFileName,
            QStringLiteral("INSERT INTO reading (batch, number, date_time, conductivity, celsius, fahrenheit,"
                           " compensated, surface_density, bresle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const TReadingRow &row : r.Rows)
            reading.Bind(id)
                .Bind(row.Number)
                .Bind(row.DateTime)
                .Bind(row.Conductivity)
                .Bind(double(row.Celsius))
                .Bind(double(row.Fahrenheit))
                .Bind(row.Compensated.Text())
                .Bind(row.SurfaceDensity.Text())
                .Bind(row.Bresle.Text())
                .Run();
        return TArchiveAdded{id, true};
    });
}

QList<TArchiveEntry> TSqliteArchive::Find(const TArchiveQuery &query)
{
    const TSqlConditions conditions = ConditionsOf(query, QStringLiteral("instr(%1, ?) > 0"));
    Statement statement(FDb, FFileName,
                        QStringLiteral("SELECT ") + EntryColumns + QStringLiteral(" FROM batch WHERE 1") +
                            conditions.Sql + QStringLiteral(" ORDER BY created DESC, id DESC"));
    for (const QVariant &value : conditions.Values)
        statement.Bind(value);
    QSqlQuery &q = statement.Run();
    QList<TArchiveEntry> entries;
    while (q.next())
        entries.append(EntryOf(q));
    return entries;
}

std::optional<TArchiveRecord> TSqliteArchive::Load(qint64 id)
{
    QSqlQuery q =
        Statement(FDb, FFileName, QStringLiteral("SELECT ") + BatchColumns + QStringLiteral(" FROM batch WHERE id = ?"))
            .Bind(id)
            .Run();
    if (!q.next())
        return std::nullopt;
    TArchiveRecord r = BatchRecordOf(q);
    QSqlQuery rows = Statement(FDb, FFileName,
                               QStringLiteral("SELECT ") + ReadingColumns +
                                   QStringLiteral(" FROM reading WHERE batch = ? ORDER BY number"))
                         .Bind(id)
                         .Run();
    while (rows.next())
        r.Rows.append(ReadingRowOf(rows));
    return r;
}

QStringList TSqliteArchive::Serials()
{
    QSqlQuery q = Statement(FDb, FFileName, QStringLiteral("SELECT DISTINCT serial FROM batch ORDER BY serial")).Run();
    QStringList serials;
    while (q.next())
        serials << q.value(0).toString();
    return serials;
}

QList<QPair<QString, qint64>> TSqliteArchive::ContentHashes()
{
    QSqlQuery q = Statement(FDb, FFileName, QStringLiteral("SELECT content_hash, id FROM batch ORDER BY id")).Run();
    QList<QPair<QString, qint64>> hashes;
    while (q.next())
        hashes.append({q.value(0).toString(), q.value(1).toLongLong()});
    return hashes;
}
