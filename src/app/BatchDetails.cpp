#include "app/BatchDetails.h"

#include "model/Batches.h"
#include "model/DeviceInfo.h"

#include <QHash>

namespace {

// A batch is known by its meter, its slot, its name and when it was created, however it was read.
QString BatchKey(const TBatch &batch)
{
    return QStringLiteral("%1\n%2\n%3\n%4")
        .arg(batch.DeviceInfo().SerialNumber)
        .arg(batch.FID)
        .arg(batch.FName.trimmed())
        .arg(batch.FCreationDateTime, 0, 'f', 6);
}

QHash<QString, TInspectionDetails> &Details()
{
    static QHash<QString, TInspectionDetails> details;
    return details;
}

} // namespace

TInspectionDetails BatchDetails(const TBatch &batch)
{
    return Details().value(BatchKey(batch));
}

void SetBatchDetails(const TBatch &batch, const TInspectionDetails &details)
{
    Details().insert(BatchKey(batch), details);
}
