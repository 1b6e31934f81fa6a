#include "archive/ArchiveColumns.h"

#include <QSqlQuery>
#include <QVariant>
#include <cmath>

const QString BatchColumns = QStringLiteral(
    "id, uuid, content_hash, previous_id, serial, firmware, device_record, batch_id, name, created, max_readings,"
    " reading_count, highest_figure, check_code, check_result, origin, source_file, source_sha256, conventions,"
    " save_conventions, section, archived_at, archived_by, archived_on");

const QString ReadingColumns =
    QStringLiteral("number, date_time, conductivity, celsius, fahrenheit, compensated, surface_density, bresle");

const QString EntryColumns =
    QStringLiteral("id, serial, batch_id, name, created, reading_count, origin, source_file, check_result");

QString ArchiveOriginText(TArchiveOrigin origin)
{
    return origin == TArchiveOrigin::File ? QStringLiteral("file") : QStringLiteral("meter");
}

TArchiveOrigin OriginOf(const QString &text)
{
    return text == QLatin1String("file") ? TArchiveOrigin::File : TArchiveOrigin::Meter;
}

qint64 CreatedSecond(TDateTime t)
{
    return std::llround(t * 86400.0);
}

TArchiveRecord BatchRecordOf(const QSqlQuery &q)
{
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
    return r;
}

TReadingRow ReadingRowOf(const QSqlQuery &q)
{
    TReadingRow row;
    row.Number = q.value(0).toInt();
    row.DateTime = q.value(1).toDouble();
    row.Conductivity = q.value(2).toInt();
    row.Celsius = q.value(3).toFloat();
    row.Fahrenheit = q.value(4).toFloat();
    row.Compensated = TFigure::FromText(q.value(5).toString());
    row.SurfaceDensity = TFigure::FromText(q.value(6).toString());
    row.Bresle = TFigure::FromText(q.value(7).toString());
    return row;
}

TArchiveEntry EntryOf(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(),         q.value(1).toString(), q.value(2).toInt(),
            q.value(3).toString(),           q.value(4).toDouble(), q.value(5).toInt(),
            OriginOf(q.value(6).toString()), q.value(7).toString(), static_cast<quint8>(q.value(8).toUInt())};
}

TSqlConditions ConditionsOf(const TArchiveQuery &query, const QString &contains)
{
    // Only fixed conditions go into the text; every value is bound.
    TSqlConditions c;
    if (query.Since) {
        c.Sql += QStringLiteral(" AND created >= ?");
        c.Values << *query.Since;
    }
    if (query.Until) {
        c.Sql += QStringLiteral(" AND created < ?");
        c.Values << *query.Until;
    }
    if (!query.Serial.isEmpty()) {
        c.Sql += QStringLiteral(" AND serial = ?");
        c.Values << query.Serial;
    }
    if (!query.Text.isEmpty()) {
        c.Sql += QStringLiteral(" AND (%1 OR %2)")
                     .arg(contains.arg(QStringLiteral("name_folded")), contains.arg(QStringLiteral("serial_folded")));
        c.Values << query.Text.toCaseFolded() << query.Text.toCaseFolded();
    }
    if (query.Origin) {
        c.Sql += QStringLiteral(" AND origin = ?");
        c.Values << ArchiveOriginText(*query.Origin);
    }
    if (query.Above) {
        c.Sql += QStringLiteral(" AND highest_figure > ?");
        c.Values << *query.Above;
    }
    return c;
}
