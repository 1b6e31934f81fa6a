#pragma once
// The archive's tables as every store holds them: the columns a batch, a reading and a search's line
// are read from, and a search's conditions. The stores differ only in their SQL dialect.

#include "archive/ArchiveStore.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

// The batch table's columns, in the order BatchRecordOf reads them.
extern const QString BatchColumns;
TArchiveRecord BatchRecordOf(const QSqlQuery &q);

// The reading table's columns but the batch's, in the order ReadingRowOf reads them.
extern const QString ReadingColumns;
TReadingRow ReadingRowOf(const QSqlQuery &q);

// A search's columns, in the order EntryOf reads them.
extern const QString EntryColumns;
TArchiveEntry EntryOf(const QSqlQuery &q);

// A search's conditions, each starting " AND ", and their values in order. contains is the dialect's
// test that the folded column %1 holds the bound text, such as "instr(%1, ?) > 0".
struct TSqlConditions {
    QString Sql;
    QVariantList Values;
};
TSqlConditions ConditionsOf(const TArchiveQuery &query, const QString &contains);

// The creation time to the second, as the batch's identity compares it.
qint64 CreatedSecond(TDateTime t);

// The origin as its column holds it.
TArchiveOrigin OriginOf(const QString &text);
