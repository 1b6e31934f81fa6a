#pragma once
// The team archive on a PostgreSQL server: the same batches as the laptops' archives, shared. Batches
// are only ever added (the roles may insert and read, never change or delete); a batch is kept once
// however often and from however many laptops it is sent, its UUID and content hash being unique.
// The schema lives in its own schema "vornell", carries its version and is brought up to date by
// InitServer, which only the server's administrator runs.

#include "archive/ArchiveStore.h"
#include "model/Errors.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;

// A text PostgreSQL cannot hold (a NUL character in a batch's name read from a damaged file): the batch
// stays in the local archive, and nothing of it is cut short on the server.
class TNotStorable : public Error {
public:
    using Error::Error;
};

class TPostgresArchive : public TArchiveStore {
public:
    // The schema version this program writes.
    static constexpr int SchemaVersion = 1;

    // Connects to the server the address names (see ServerConnectOptions). Raises an Error when it
    // cannot be reached, holds no schema yet, or one older or newer than SchemaVersion.
    explicit TPostgresArchive(const QString &address);
    ~TPostgresArchive() override;
    TPostgresArchive(const TPostgresArchive &) = delete;
    TPostgresArchive &operator=(const TPostgresArchive &) = delete;

    // Creates the schema or migrates it to SchemaVersion, and the roles vornell_inspector (insert and
    // read) and vornell_reader (read only); run again, it changes nothing. Returns the version it found.
    static int InitServer(const QString &address);

    QString Location() const override { return FLocation; }
    TArchiveAdded Add(const TArchiveRecord &record) override;
    QList<TArchiveEntry> Find(const TArchiveQuery &query) override;
    std::optional<TArchiveRecord> Load(qint64 id) override;
    QStringList Serials() override;
    QList<QPair<QString, qint64>> ContentHashes() override;

    // Whether this connection's role may add batches.
    bool MayAdd();

    // Laptops sending batches hold this advisory lock shared; one about to fetch waits until they are
    // done, so that it fetches what other laptops syncing at the same time sent. A laptop whose link
    // died keeps others waiting no longer than SendersTimeout: they fetch what is there.
    static constexpr qint64 SendingLock = 0x766f726e656c6c;
    static constexpr int SendersTimeoutSeconds = 30;
    void SetSendersTimeout(int seconds) { FSendersTimeout = seconds; }
    void BeginSending();
    void EndSending();
    void AwaitSenders();

private:
    // Connects without looking at the schema: InitServer's way in.
    enum class Schema { Checked, Unchecked };
    TPostgresArchive(const QString &address, Schema schema);
    int Version();
    // Runs the statement with each ? replaced by the next value, quoted by the driver: one round trip.
    QSqlQuery Run(const QString &sql, const QVariantList &values = {});
    [[noreturn]] void Fail(const class QSqlError &error) const;
    QString FLocation;
    QString FConnection;
    QSqlDatabase FDb;
    int FSendersTimeout = SendersTimeoutSeconds;
};
