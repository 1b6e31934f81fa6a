#include "files/FileSource.h"

#include "files/BatchImport.h"

TFileSource::TFileSource(const QString &fileName, QObject *parent)
    : TBatchSource(parent)
    , FFileName(fileName)
{}

void TFileSource::Import(TStatusLine &status, const std::function<void(TBatch &)> &onBatchAdded)
{
    TBatchImport importer(Batches(), status);
    importer.OnBatchAdded = onBatchAdded;
    importer.ImportFile(FFileName);
    FFailedCodeWarnings = importer.FailedCodeWarnings();
    FConventionsNote = importer.ConventionsNote();
    FIncomplete = importer.Incomplete();
    FIncompleteWarning = importer.IncompleteWarning();
}
