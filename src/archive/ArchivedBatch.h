#pragma once
// A batch and its archive record, both ways: what the archive keeps of a batch that arrived, the
// batch an archived record shows (its stored figures, never derived again), and the files an
// archived batch is saved to again, byte for byte as a save first wrote them.

#include "archive/ArchiveStore.h"

#include <QList>
#include <QString>

class TBatch;
class TBatches;

// The record of a batch read from the meter or imported (fileSha256: the SHA-256 of its file).
TArchiveRecord ArchiveRecordOf(TBatch &batch, const QString &fileSha256 = QString());

// Adds the archived batch to the list: its section's device record, readings as stored, check code
// and stored verdict. Raises "The archived batch could not be read." when the record is damaged.
TBatch &RestoreBatch(const TArchiveRecord &record, TBatches &into);

// Writes the batches to file as the save commands do (one batch, or several into one file),
// text or workbook by the file's name. Raises what the save raises.
void ExportArchived(const QList<TArchiveRecord> &records, const QString &fileName);

// The SHA-256 of a file's content, in hex; empty when it cannot be read.
QString FileSha256(const QString &fileName);
