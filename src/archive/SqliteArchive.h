#pragma once
// The archive in an embedded SQLite database file: the one place that holds the archive's SQL. The
// schema carries its version (PRAGMA user_version) and is brought up to date by one migration per
// version; a file that is not a database, or holds a newer schema, is never written to.

#include "archive/ArchiveStore.h"

#include <QSqlDatabase>
#include <QString>

class TSqliteArchive : public TArchiveStore {
public:
    // The schema version this program writes.
    static constexpr int SchemaVersion = 1;

    // Opens (creating when missing) the database file and migrates it. Raises an Error naming the
    // file when it cannot be opened, is no database, or holds a schema newer than SchemaVersion.
    // upTo stops the migrations at an earlier version, for testing them one by one.
    explicit TSqliteArchive(const QString &fileName, int upTo = SchemaVersion);
    ~TSqliteArchive() override;
    TSqliteArchive(const TSqliteArchive &) = delete;
    TSqliteArchive &operator=(const TSqliteArchive &) = delete;

    QString Location() const override { return FFileName; }
    TArchiveAdded Add(const TArchiveRecord &record) override;
    QList<TArchiveEntry> Find(const TArchiveQuery &query) override;
    std::optional<TArchiveRecord> Load(qint64 id) override;
    QStringList Serials() override;
    QList<QPair<QString, qint64>> ContentHashes() override;

    int Version();

private:
    void Migrate(int upTo);
    QString FFileName;
    QString FConnection;
    QSqlDatabase FDb;
};
