#include "archive/SqliteArchive.h"

#include "model/Errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <cmath>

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

const QString BatchColumns = QStringLiteral(
    "id, uuid, content_hash, previous_id, serial, firmware, device_record, batch_id, name, created, max_readings,"
    " reading_count, highest_figure, check_code, check_result, origin, source_file, source_sha256, conventions,"
    " save_conventions, section, archived_at, archived_by, archived_on");

qint64 Second(TDateTime t)
{
    return std::llround(t * 86400.0);
}

TArchiveOrigin OriginOf(const QString &text)
{
    return text == QLatin1String("file") ? TArchiveOrigin::File : TArchiveOrigin::Meter;
}

} // namespace

QString ArchiveOriginText(TArchiveOrigin origin)
{
    return origin == TArchiveOrigin::File ? QStringLiteral("file") : QStringLiteral("meter");
}

namespace {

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
                               .Bind(Second(r.Created))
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
                .Bind(Second(r.Created))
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
    // Only fixed conditions go into the text; every value is bound.
    QString sql = QStringLiteral("SELECT id, serial, batch_id, name, created, reading_count, origin, source_file,"
                                 " check_result FROM batch WHERE 1");
    QVariantList values;
    if (query.Since) {
        sql += QStringLiteral(" AND created >= ?");
        values << *query.Since;
    }
    if (query.Until) {
        sql += QStringLiteral(" AND created < ?");
        values << *query.Until;
    }
    if (!query.Serial.isEmpty()) {
        sql += QStringLiteral(" AND serial = ?");
        values << query.Serial;
    }
    if (!query.Text.isEmpty()) {
        sql += QStringLiteral(" AND (instr(name_folded, ?) > 0 OR instr(serial_folded, ?) > 0)");
        values << query.Text.toCaseFolded() << query.Text.toCaseFolded();
    }
    if (query.Origin) {
        sql += QStringLiteral(" AND origin = ?");
        values << ArchiveOriginText(*query.Origin);
    }
    if (query.Above) {
        sql += QStringLiteral(" AND highest_figure > ?");
        values << *query.Above;
    }
    sql += QStringLiteral(" ORDER BY created DESC, id DESC");
    Statement statement(FDb, FFileName, sql);
    for (const QVariant &value : values)
        statement.Bind(value);
    QSqlQuery &q = statement.Run();
    QList<TArchiveEntry> entries;
    while (q.next())
        entries.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                        q.value(4).toDouble(), q.value(5).toInt(), OriginOf(q.value(6).toString()),
                        q.value(7).toString(), static_cast<quint8>(q.value(8).toUInt())});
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
    TArchiveRecord r;
    int c = 0;
    const auto next = [&] { return q.value(c++); };
    r.Id = next().toLongLong();
    r.Uuid = next().toString();
    r.ContentHash = next().toString();
    if (const QVariant previous = next(); !previous.isNull())
        r.PreviousId = previous.toLongLong();
    r.SerialNumber = next().toString();
    r.Firmware = next().toString();
    r.DeviceRecord = next().toString().toUtf8();
    r.BatchId = next().toInt();
    r.Name = next().toString();
    r.Created = next().toDouble();
    r.MaxReadings = next().toInt();
    r.ReadingCount = next().toInt();
    if (const QVariant highest = next(); !highest.isNull())
        r.HighestFigure = highest.toInt();
    r.CheckCode = next().toString();
    r.CheckResult = static_cast<quint8>(next().toUInt());
    r.Origin = OriginOf(next().toString());
    r.SourceFile = next().toString();
    r.SourceSha256 = next().toString();
    r.Conventions = next().toString().toUtf8();
    r.SaveConventions = next().toString().toUtf8();
    r.Section = next().toByteArray();
    r.ArchivedAt = next().toString();
    r.ArchivedBy = next().toString();
    r.ArchivedOn = next().toString();

    QSqlQuery rows =
        Statement(FDb, FFileName,
                  QStringLiteral("SELECT number, date_time, conductivity, celsius, fahrenheit, compensated,"
                                 " surface_density, bresle FROM reading WHERE batch = ? ORDER BY number"))
            .Bind(id)
            .Run();
    while (rows.next()) {
        TReadingRow row;
        row.Number = rows.value(0).toInt();
        row.DateTime = rows.value(1).toDouble();
        row.Conductivity = rows.value(2).toInt();
        row.Celsius = rows.value(3).toFloat();
        row.Fahrenheit = rows.value(4).toFloat();
        row.Compensated = TFigure::FromText(rows.value(5).toString());
        row.SurfaceDensity = TFigure::FromText(rows.value(6).toString());
        row.Bresle = TFigure::FromText(rows.value(7).toString());
        r.Rows.append(row);
    }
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
