#pragma once
// The archive's storage, behind one small interface so that another database engine can take the
// embedded one's place without the windows or vornell-cli knowing. Every write is one transaction;
// failures raise an Error with the store's own message.

#include "model/DateTime.h"
#include "model/ReadingTable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Where an archived batch came from.
enum class TArchiveOrigin { Meter, File };
QString ArchiveOriginText(TArchiveOrigin origin); // "meter" or "file"

// One archived batch, whole: what the archive keeps of it.
struct TArchiveRecord {
    qint64 Id = 0;                    // the store's number, given when stored
    QString Uuid;                     // the batch version's stable identity, the same in every store
    QString ContentHash;              // SHA-256 of the meter, the batch's identity and its readings
    std::optional<qint64> PreviousId; // the version before, when the readings grew since

    QString SerialNumber;
    QString Firmware;
    QByteArray DeviceRecord; // the device record as JSON

    qint32 BatchId = 0;
    QString Name;
    TDateTime Created = 0;
    qint32 MaxReadings = 0;
    qint32 ReadingCount = 0;
    QList<TReadingRow> Rows;          // typed as the batch window shows them
    std::optional<int> HighestFigure; // of the judged column, for "above the limit"

    QString CheckCode;
    quint8 CheckResult = 0; // TCheckResult
    TArchiveOrigin Origin = TArchiveOrigin::Meter;
    QString SourceFile;
    QString SourceSha256;

    QByteArray Conventions;     // the conventions of the batch's figures, as JSON
    QByteArray SaveConventions; // the user's conventions a save wrote its workbook cells with, as JSON
    QByteArray Section;         // the batch's section as a save writes it in a text file, byte for byte

    QString ArchivedAt; // ISO 8601, UTC
    QString ArchivedBy;
    QString ArchivedOn;
};

// What a search asks for; empty fields ask nothing.
struct TArchiveQuery {
    std::optional<TDateTime> Since; // created on or after
    std::optional<TDateTime> Until; // created before
    QString Serial;
    QString Text; // in the batch name or the serial number, letter case aside
    std::optional<TArchiveOrigin> Origin;
    std::optional<int> Above; // a judged figure above this limit
};

// One line of a search's result, newest first.
struct TArchiveEntry {
    qint64 Id = 0;
    QString SerialNumber;
    qint32 BatchId = 0;
    QString Name;
    TDateTime Created = 0;
    qint32 ReadingCount = 0;
    TArchiveOrigin Origin = TArchiveOrigin::Meter;
    QString SourceFile;
    quint8 CheckResult = 0;
};

// What became of a batch handed to the archive.
struct TArchiveAdded {
    qint64 Id = 0;
    bool Stored = false; // false: the same batch was already there (Id is that one)
};

class TArchiveStore {
public:
    virtual ~TArchiveStore() = default;
    // The file or server the store keeps its batches in, for messages.
    virtual QString Location() const = 0;
    // Stores the batch unless the same one (meter, batch ID, creation time and readings) is there; a
    // batch of the same identity with other readings becomes a new version of the latest one.
    virtual TArchiveAdded Add(const TArchiveRecord &record) = 0;
    virtual QList<TArchiveEntry> Find(const TArchiveQuery &query) = 0;
    virtual std::optional<TArchiveRecord> Load(qint64 id) = 0;
    // The meters' serial numbers the archive holds batches of, sorted.
    virtual QStringList Serials() = 0;
    // Every batch held: its content hash and the store's number, oldest first (for keeping in step).
    virtual QList<QPair<QString, qint64>> ContentHashes() = 0;
};
