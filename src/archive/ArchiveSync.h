#pragma once
// Keeping a laptop's archive and the team archive in step: each ends with the union of both. Batches
// are matched by their content hash, the same on every side however often a batch was archived, and
// carry their UUID, archiving time and user with them. Each batch goes over in a transaction of its own,
// so a sync cut off at any point leaves both archives whole, and the next sync goes on from there.

#include <QStringList>

class TArchiveStore;
class TPostgresArchive;

// What a sync did so far; kept up to date as it goes, so that a sync cut off can still tell it.
struct TArchiveSync {
    int Fetched = 0;         // batches the laptop did not have
    int Sent = 0;            // batches the server did not have
    int Unsent = 0;          // batches still only in the local archive
    QStringList NotStorable; // why batches the server cannot hold were left out
};

// Sends every batch of the local archive the server lacks, then, once laptops sending at the same
// time are done, fetches every batch the server has and the local archive lacks. Raises the store's
// Error when a side fails; after fetching, a permission Error when the server's role may only read and
// batches are left to send, and an Error naming the batches the server cannot hold.
void SyncArchives(TArchiveStore &local, TPostgresArchive &server, TArchiveSync &progress);
