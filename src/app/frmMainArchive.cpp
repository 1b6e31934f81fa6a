// TfrmMain and the archive: the archive made with the window, its menu items, and the meter's
// batches kept once their readings came in.
#include "app/ArchiveCommands.h"
#include "app/BatchTree.h"
#include "app/BatchWindows.h"
#include "app/BusyCursor.h"
#include "app/frmMain.h"
#include "model/Batches.h"

#include <QMenu>
#include <QMenuBar>

void TfrmMain::CreateArchive()
{
    FArchive = std::make_unique<TArchiveCommands>(FSettingsFile, *FCommunication, *FMeter, *this, FPrompts,
                                                  [this](TBatch &batch) {
                                                      if (!FMdiArea->Activate(&batch))
                                                          OpenBatchWindow(batch, batch.FName.trimmed());
                                                  });
}

QMenu *TfrmMain::BuildArchiveMenus(QMenu *batches)
{
    // Beside Read All and Save All: the download after a day's work.
    QAction *archiveAll =
        AddMenuItem(batches, QStringLiteral("&Archive All"),
                    QStringLiteral("Read every batch of the Talvo with its readings into the archive."),
                    &TfrmMain::mniArchiveAllClick);
    archiveAll->setObjectName(QStringLiteral("mniArchiveAll"));
    batches->insertAction(batches->actions().value(2), archiveAll);

    QMenu *archive = menuBar()->addMenu(QStringLiteral("&Archive"));
    QAction *browse =
        AddMenuItem(archive, QStringLiteral("&Browse Archive..."),
                    QStringLiteral("Find and open the archived batches."), &TfrmMain::mniBrowseArchiveClick);
    browse->setObjectName(QStringLiteral("mniBrowseArchive"));
    return archive;
}

void TfrmMain::KeepMeterBatches()
{
    if (FFile)
        return; // imported batches were kept as they came in
    for (TBatch *batch : tvwBatches->Batches())
        FArchive->Keep(*batch);
}

void TfrmMain::mniArchiveAllClick()
{
    ClearStatus();
    TBusyCursor busy;
    if (busy.Acquired())
        FArchive->ArchiveAll();
}

void TfrmMain::mniBrowseArchiveClick()
{
    FArchive->Browse(this, FAcceptanceLimit);
}
