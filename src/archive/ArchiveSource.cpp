#include "archive/ArchiveSource.h"

#include "archive/ArchivedBatch.h"

TBatch &TArchiveSource::Open(const TArchiveRecord &record)
{
    const auto opened = FOpened.find(record.Id);
    if (opened != FOpened.end())
        return *opened->second;
    TBatch &batch = RestoreBatch(record, Batches());
    FOpened[record.Id] = &batch;
    return batch;
}
