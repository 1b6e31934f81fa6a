#pragma once
// The archive a run keeps its batches in: opened from the settings (or a file named for the run),
// it archives each batch as it arrives and never stops the work it sits beside. A failure to open
// or to write is kept and told once; after it the run goes on without an archive.

#include "archive/ArchiveStore.h"

#include <QString>
#include <memory>
#include <optional>

class TBatch;

// The settings file's [Archive] section: File names the database (the user's data folder's
// archive.sqlite when empty), Enabled=false turns archiving off, Server names the team archive's
// PostgreSQL server (a libpq connection string or URI, never with a password; empty: none).
struct TArchiveSettings {
    bool Enabled = true;
    QString File;
    QString Server;
};
TArchiveSettings LoadArchiveSettings(const QString &settingsFile);
// The database the settings name, the default one when they name none.
QString ArchiveFileOf(const TArchiveSettings &settings);
// QStandardPaths::AppDataLocation / archive.sqlite.
QString DefaultArchiveFile();

class TArchive {
public:
    // No archive: nothing is kept, nothing told.
    TArchive() = default;
    // Opens the SQLite archive in fileName, creating its folder. A failure is kept for Warning().
    explicit TArchive(const QString &fileName);
    // Takes a store that is already open (another engine, a test's).
    explicit TArchive(std::unique_ptr<TArchiveStore> store);
    ~TArchive();
    TArchive(TArchive &&) noexcept;
    TArchive &operator=(TArchive &&) noexcept;

    // The store, when it opened; null otherwise.
    TArchiveStore *Store() const { return FStore.get(); }
    // Keeps the batch (its readings loaded); fileSha256 for an imported one. Never raises: a failure
    // is kept for Warning(), and nothing more is tried in this run.
    std::optional<TArchiveAdded> Keep(TBatch &batch, const QString &fileSha256 = QString());
    // What went wrong, the first time it is asked after a failure; nothing after that.
    std::optional<QString> Warning();

private:
    void Failed(const QString &message);
    std::unique_ptr<TArchiveStore> FStore;
    QString FProblem;
    bool FTold = false;
};
