#pragma once
// The Archive window: the archived batches, newest first, found by text, dates, meter, source and
// readings above a limit; a double-click (or Open) shows a batch in a batch window.

#include "model/BatchStatistics.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class TArchiveStore;
struct TArchiveQuery;

class TfrmArchive : public QWidget {
    Q_OBJECT
public:
    TfrmArchive(TArchiveStore &store, TAcceptanceLimit limit, QWidget *parent = nullptr);
    // The list again, as the search fields ask.
    void Search();
    std::function<void(qint64)> OnOpen;

    QTreeWidget *lvwBatches = nullptr;
    QLineEdit *edtText = nullptr;
    QCheckBox *chkSince = nullptr;
    QDateEdit *dtpSince = nullptr;
    QCheckBox *chkUntil = nullptr;
    QDateEdit *dtpUntil = nullptr;
    QComboBox *cboMeter = nullptr;
    QComboBox *cboSource = nullptr;
    QCheckBox *chkAbove = nullptr;
    QSpinBox *spnLimit = nullptr;
    QLabel *lblCount = nullptr;

private:
    TArchiveQuery Query() const;
    void OpenSelected();
    TArchiveStore &FStore;
};
