#include "archive/ArchiveSync.h"

#include "archive/PostgresArchive.h"
#include "model/Errors.h"

#include <QSet>

namespace {

using THashes = QList<QPair<QString, qint64>>;

QSet<QString> HashSet(const THashes &hashes)
{
    QSet<QString> set;
    set.reserve(hashes.size());
    for (const auto &[hash, id] : hashes)
        set.insert(hash);
    return set;
}

// The store numbers of the batches `from` holds that `to` lacks, oldest first: an earlier version of a
// batch arrives before the later one, which then becomes its version there too.
QList<qint64> Missing(const THashes &from, const QSet<QString> &to)
{
    QList<qint64> ids;
    for (const auto &[hash, id] : from)
        if (!to.contains(hash))
            ids << id;
    return ids;
}

void Copy(TArchiveStore &from, TArchiveStore &to, qint64 id)
{
    // A batch gone since it was listed cannot be: both stores only ever add.
    if (const auto record = from.Load(id))
        to.Add(*record);
}

} // namespace

void SyncArchives(TArchiveStore &local, TPostgresArchive &server, TArchiveSync &progress)
{
    const bool mayAdd = server.MayAdd();
    if (mayAdd)
        server.BeginSending();
    const QList<qint64> send = Missing(local.ContentHashes(), HashSet(server.ContentHashes()));
    progress.Unsent = int(send.size());
    if (mayAdd) {
        for (qint64 id : send) {
            try {
                Copy(local, server, id);
                ++progress.Sent;
                --progress.Unsent;
            } catch (const TNotStorable &e) {
                progress.NotStorable << e.message();
            }
        }
        server.EndSending();
    }
    server.AwaitSenders();
    for (qint64 id : Missing(server.ContentHashes(), HashSet(local.ContentHashes()))) {
        Copy(server, local, id);
        ++progress.Fetched;
    }
    if (!progress.NotStorable.isEmpty())
        throw Error(progress.NotStorable.join(QStringLiteral("\r\n")) +
                    QStringLiteral("\r\nBatches kept in the local archive only: %1.").arg(progress.Unsent));
    if (progress.Unsent > 0)
        throw Error(QStringLiteral("The team archive %1 does not let this user add batches: the user's role may only "
                                   "read (vornell_reader). Batches kept in the local archive only: %2.")
                        .arg(server.Location())
                        .arg(progress.Unsent));
}
