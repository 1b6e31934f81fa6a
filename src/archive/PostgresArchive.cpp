#include "archive/PostgresArchive.h"

#include "archive/ArchiveColumns.h"

#include "archive/ServerAddress.h"
#include "model/Errors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Migration n brings the schema from version n to n + 1.
const QList<QStringList> Migrations = {
    {
        QStringLiteral("CREATE TABLE vornell.batch ("
                       " id bigserial PRIMARY KEY,"
                       " uuid text NOT NULL UNIQUE,"
                       " content_hash text NOT NULL UNIQUE,"
                       " previous_id bigint REFERENCES vornell.batch(id),"
                       " serial text NOT NULL,"
                       " serial_folded text NOT NULL,"
                       " firmware text NOT NULL,"
                       " device_record text NOT NULL,"
                       " batch_id integer NOT NULL,"
                       " name text NOT NULL,"
                       " name_folded text NOT NULL,"
                       " created double precision NOT NULL,"
                       " created_second bigint NOT NULL,"
                       " max_readings integer NOT NULL,"
                       " reading_count integer NOT NULL,"
                       " highest_figure integer,"
                       " check_code text NOT NULL,"
                       " check_result smallint NOT NULL,"
                       " origin text NOT NULL CHECK (origin IN ('meter', 'file')),"
                       " source_file text NOT NULL,"
                       " source_sha256 text NOT NULL,"
                       " conventions text NOT NULL,"
                       " save_conventions text NOT NULL,"
                       " section bytea NOT NULL,"
                       " archived_at text NOT NULL,"
                       " archived_by text NOT NULL,"
                       " archived_on text NOT NULL,"
                       " received_at timestamptz NOT NULL DEFAULT now())"),
        QStringLiteral("CREATE INDEX batch_identity ON vornell.batch (serial, batch_id, created_second)"),
        QStringLiteral("CREATE INDEX batch_created ON vornell.batch (created DESC, id DESC)"),
        QStringLiteral("CREATE TABLE vornell.reading ("
                       " batch bigint NOT NULL REFERENCES vornell.batch(id),"
                       " number integer NOT NULL,"
                       " date_time double precision NOT NULL,"
                       " conductivity integer NOT NULL,"
                       " celsius double precision NOT NULL,"
                       " fahrenheit double precision NOT NULL,"
                       " compensated text NOT NULL,"
                       " surface_density text NOT NULL,"
                       " bresle text NOT NULL,"
                       " PRIMARY KEY (batch, number))"),
    },
};

// Who may do what; run after every migration, so that new tables are covered. Nobody is granted
// UPDATE or DELETE: the team archive only grows.
const QStringList Roles = {
    // Roles belong to the whole server: another database's archive may have made them, even just now.
    QStringLiteral("DO $$ BEGIN"
                   " BEGIN CREATE ROLE vornell_inspector NOLOGIN;"
                   " EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END;"
                   " BEGIN CREATE ROLE vornell_reader NOLOGIN;"
                   " EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END;"
                   " END $$"),
    QStringLiteral("REVOKE ALL ON SCHEMA vornell FROM PUBLIC"),
    QStringLiteral("GRANT USAGE ON SCHEMA vornell TO vornell_inspector, vornell_reader"),
    QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA vornell TO vornell_inspector, vornell_reader"),
    QStringLiteral("GRANT INSERT ON vornell.batch, vornell.reading TO vornell_inspector"),
    QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA vornell TO vornell_inspector"),
};

// Readings go in chunks of this many rows per statement.
constexpr qsizetype ReadingChunk = 500;

const QString InsufficientPrivilege = QStringLiteral("42501");
const QString UndefinedTable = QStringLiteral("42P01");
const QString UndefinedSchema = QStringLiteral("3F000");
const QString LockNotAvailable = QStringLiteral("55P03");

QVariant Null(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

// Qt quotes a null text as NULL; an empty one is meant.
QVariant NotNullText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QString(QLatin1String(""));
    return value;
}

// A server error in one line: the server's own words, without the driver's.
QString Words(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

TPostgresArchive::TPostgresArchive(const QString &address, Schema schema)
    : FLocation(address.trimmed())
    , FConnection(QStringLiteral("team-archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    const QString options = ServerConnectOptions(address);
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConnection);
    if (!FDb.isValid())
        throw Error(QStringLiteral("The team archive %1 could not be reached: the PostgreSQL driver of Qt is not "
                                   "installed (libqt6sql6-psql).")
                        .arg(FLocation));
    FDb.setConnectOptions(options);
    if (!FDb.open())
        throw Error(
            QStringLiteral("The team archive %1 could not be reached: %2").arg(FLocation, Words(FDb.lastError())));
    if (schema == Schema::Unchecked)
        return;
    const int version = Version();
    if (version == 0)
        throw Error(QStringLiteral("The team archive %1 holds no archive yet: its administrator creates it with "
                                   "vornell-cli archive init-server.")
                        .arg(FLocation));
    if (version < SchemaVersion)
        throw Error(QStringLiteral("The team archive %1 holds an older schema (%2; this version knows %3): its "
                                   "administrator brings it up to date with vornell-cli archive init-server.")
                        .arg(FLocation)
                        .arg(version)
                        .arg(SchemaVersion));
    if (version > SchemaVersion)
        throw Error(QStringLiteral("The team archive %1 was written by a newer version of Vornell (schema %2; this "
                                   "version knows %3). It is left as it is.")
                        .arg(FLocation)
                        .arg(version)
                        .arg(SchemaVersion));
}

TPostgresArchive::TPostgresArchive(const QString &address)
    : TPostgresArchive(address, Schema::Checked)
{}

TPostgresArchive::~TPostgresArchive()
{
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnection);
}

void TPostgresArchive::Fail(const QSqlError &error) const
{
    if (error.nativeErrorCode() == InsufficientPrivilege)
        throw Error(QStringLiteral("The team archive %1 does not let this user do that: %2. An inspector's role "
                                   "(vornell_inspector) may add batches; a reader's (vornell_reader) may only read.")
                        .arg(FLocation, Words(error)));
    throw Error(QStringLiteral("The team archive %1 could not be used: %2").arg(FLocation, Words(error)));
}

QSqlQuery TPostgresArchive::Run(const QString &sql, const QVariantList &values)
{
    QString text;
    text.reserve(sql.size() + values.size() * 16);
    qsizetype next = 0;
    for (const QChar c : sql) {
        if (c != QLatin1Char('?')) {
            text += c;
            continue;
        }
        const QVariant value = NotNullText(values.at(next++));
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            throw TNotStorable(QStringLiteral("The team archive %1 cannot hold the text \"%2\": it holds a NUL "
                                              "character.")
                                   .arg(FLocation, value.toString().replace(QChar(0), QStringLiteral("\\0"))));
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        text += FDb.driver()->formatValue(field);
    }
    Q_ASSERT(next == values.size());
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (!q.exec(text))
        Fail(q.lastError());
    return q;
}

int TPostgresArchive::Version()
{
    QSqlQuery q(FDb);
    if (!q.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM vornell.schema_version"))) {
        const QString code = q.lastError().nativeErrorCode();
        if (code == UndefinedTable || code == UndefinedSchema)
            return 0;
        Fail(q.lastError());
    }
    return q.next() ? q.value(0).toInt() : 0;
}

namespace {

// Runs work in one transaction: all of it or, when it raises, nothing.
template <typename Run, typename Work> auto InTransaction(Run &&run, Work &&work)
{
    run(QStringLiteral("BEGIN"));
    try {
        auto result = work();
        run(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        try {
            run(QStringLiteral("ROLLBACK"));
        } catch (...) { // the connection is gone: the server rolled back itself
        }
        throw;
    }
}

} // namespace

int TPostgresArchive::InitServer(const QString &address)
{
    TPostgresArchive server(address, Schema::Unchecked);
    const auto run = [&](const QString &sql) { server.Run(sql); };
    // What is there already is no news.
    run(QStringLiteral("SET client_min_messages = warning"));
    return InTransaction(run, [&] {
        run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS vornell"));
        run(QStringLiteral("CREATE TABLE IF NOT EXISTS vornell.schema_version (version integer NOT NULL)"));
        // Two administrators at once: the second waits and then finds the work done.
        run(QStringLiteral("LOCK TABLE vornell.schema_version IN EXCLUSIVE MODE"));
        const int found = server.Version();
        if (found > SchemaVersion)
            throw Error(QStringLiteral("The team archive %1 was written by a newer version of Vornell (schema %2; "
                                       "this version knows %3). It is left as it is.")
                            .arg(server.FLocation)
                            .arg(found)
                            .arg(SchemaVersion));
        for (int version = found; version < SchemaVersion; ++version) {
            for (const QString &sql : Migrations.at(version))
                run(sql);
            server.Run(QStringLiteral("INSERT INTO vornell.schema_version VALUES (?)"), {version + 1});
        }
        for (const QString &sql : Roles)
            run(sql);
        return found;
    });
}

bool TPostgresArchive::MayAdd()
{
    QSqlQuery q = Run(QStringLiteral("SELECT has_table_privilege('vornell.batch', 'INSERT') AND "
                                     "has_table_privilege('vornell.reading', 'INSERT')"));
    return q.next() && q.value(0).toBool();
}

void TPostgresArchive::BeginSending()
{
    Run(QStringLiteral("SELECT pg_advisory_lock_shared(?)"), {SendingLock});
}

void TPostgresArchive::EndSending()
{
    Run(QStringLiteral("SELECT pg_advisory_unlock_shared(?)"), {SendingLock});
}

void TPostgresArchive::AwaitSenders()
{
    Run(QStringLiteral("SET lock_timeout = '%1s'").arg(FSendersTimeout));
    QSqlQuery q(FDb);
    if (q.exec(QStringLiteral("SELECT pg_advisory_lock(%1), pg_advisory_unlock(%1)").arg(SendingLock)))
        q.finish();
    else if (q.lastError().nativeErrorCode() != LockNotAvailable)
        Fail(q.lastError());
    Run(QStringLiteral("RESET lock_timeout"));
}

TArchiveAdded TPostgresArchive::Add(const TArchiveRecord &r)
{
    const auto run = [&](const QString &sql) { Run(sql); };
    return InTransaction(run, [&] {
        // A batch sent from two laptops at once: the second insert waits for the first and then does nothing.
        QSqlQuery insert =
            Run(QStringLiteral(
                    "INSERT INTO vornell.batch (uuid, content_hash, previous_id, serial, serial_folded, firmware,"
                    " device_record, batch_id, name, name_folded, created, created_second, max_readings,"
                    " reading_count, highest_figure, check_code, check_result, origin, source_file, source_sha256,"
                    " conventions, save_conventions, section, archived_at, archived_by, archived_on) VALUES (?, ?,"
                    " (SELECT max(id) FROM vornell.batch WHERE serial = ? AND batch_id = ? AND created_second = ?),"
                    " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT DO NOTHING RETURNING id"),
                {r.Uuid,
                 r.ContentHash,
                 r.SerialNumber,
                 r.BatchId,
                 CreatedSecond(r.Created),
                 r.SerialNumber,
                 r.SerialNumber.toCaseFolded(),
                 r.Firmware,
                 QString::fromUtf8(r.DeviceRecord),
                 r.BatchId,
                 r.Name,
                 r.Name.toCaseFolded(),
                 r.Created,
                 CreatedSecond(r.Created),
                 r.MaxReadings,
                 r.ReadingCount,
                 r.HighestFigure ? QVariant(*r.HighestFigure) : Null(QMetaType::Int),
                 r.CheckCode,
                 r.CheckResult,
                 ArchiveOriginText(r.Origin),
                 r.SourceFile,
                 r.SourceSha256,
                 QString::fromUtf8(r.Conventions),
                 QString::fromUtf8(r.SaveConventions),
                 r.Section,
                 r.ArchivedAt,
                 r.ArchivedBy,
                 r.ArchivedOn});
        if (!insert.next()) {
            QSqlQuery same = Run(
                QStringLiteral("SELECT id FROM vornell.batch WHERE content_hash = ? OR uuid = ? ORDER BY id LIMIT 1"),
                {r.ContentHash, r.Uuid});
            return TArchiveAdded{same.next() ? same.value(0).toLongLong() : 0, false};
        }
        const qint64 id = insert.value(0).toLongLong();
        for (qsizetype first = 0; first < r.Rows.size(); first += ReadingChunk) {
            const QList<TReadingRow> chunk = r.Rows.mid(first, ReadingChunk);
            QString sql = QStringLiteral("INSERT INTO vornell.reading (batch, number, date_time, conductivity, celsius,"
                                         " fahrenheit, compensated, surface_density, bresle) VALUES ");
            QVariantList values;
            for (const TReadingRow &row : chunk) {
                sql += values.isEmpty() ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                        : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?)");
                values << id << row.Number << row.DateTime << row.Conductivity << double(row.Celsius)
                       << double(row.Fahrenheit) << row.Compensated.Text() << row.SurfaceDensity.Text()
                       << row.Bresle.Text();
            }
            Run(sql, values);
        }
        return TArchiveAdded{id, true};
    });
}

QList<TArchiveEntry> TPostgresArchive::Find(const TArchiveQuery &query)
{
    const TSqlConditions conditions = ConditionsOf(query, QStringLiteral("strpos(%1, ?) > 0"));
    QSqlQuery q = Run(QStringLiteral("SELECT ") + EntryColumns + QStringLiteral(" FROM vornell.batch WHERE true") +
                          conditions.Sql + QStringLiteral(" ORDER BY created DESC, id DESC"),
                      conditions.Values);
    QList<TArchiveEntry> entries;
    while (q.next())
        entries.append(EntryOf(q));
    return entries;
}

std::optional<TArchiveRecord> TPostgresArchive::Load(qint64 id)
{
    QSqlQuery q =
        Run(QStringLiteral("SELECT ") + BatchColumns + QStringLiteral(" FROM vornell.batch WHERE id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    TArchiveRecord r = BatchRecordOf(q);
    QSqlQuery rows = Run(QStringLiteral("SELECT ") + ReadingColumns +
                             QStringLiteral(" FROM vornell.reading WHERE batch = ? ORDER BY number"),
                         {id});
    while (rows.next())
        r.Rows.append(ReadingRowOf(rows));
    return r;
}

QStringList TPostgresArchive::Serials()
{
    QSqlQuery q = Run(QStringLiteral("SELECT DISTINCT serial FROM vornell.batch ORDER BY serial"));
    QStringList serials;
    while (q.next())
        serials << q.value(0).toString();
    return serials;
}

QList<QPair<QString, qint64>> TPostgresArchive::ContentHashes()
{
    QSqlQuery q = Run(QStringLiteral("SELECT content_hash, id FROM vornell.batch ORDER BY id"));
    QList<QPair<QString, qint64>> hashes;
    while (q.next())
        hashes.append({q.value(0).toString(), q.value(1).toLongLong()});
    return hashes;
}
