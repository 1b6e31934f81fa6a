#pragma once
// The archive as a source of batches: each opened batch restored from its record with the figures
// the archive stored. Archived batches never change.

#include "archive/ArchiveStore.h"
#include "model/BatchSource.h"

#include <map>

class TArchiveSource : public TBatchSource {
    Q_OBJECT
public:
    using TBatchSource::TBatchSource;
    // The batch of the record, restored once; raises what RestoreBatch raises.
    TBatch &Open(const TArchiveRecord &record);

private:
    std::map<qint64, TBatch *> FOpened;
};
