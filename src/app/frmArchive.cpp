#include "app/frmArchive.h"

#include "archive/ArchiveStore.h"
#include "model/Batches.h"
#include "model/Conversions.h"
#include "model/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmArchive::TfrmArchive(TArchiveStore &store, TAcceptanceLimit limit, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , FStore(store)
{
    setWindowTitle(QStringLiteral("Archive"));
    setObjectName(QStringLiteral("frmArchive"));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QGridLayout;
    layout->addLayout(fields);

    edtText = new QLineEdit(this);
    edtText->setPlaceholderText(QStringLiteral("Batch name or serial number"));
    edtText->setClearButtonEnabled(true);
    auto *textLabel = new QLabel(QStringLiteral("&Search:"), this);
    textLabel->setBuddy(edtText);
    fields->addWidget(textLabel, 0, 0);
    fields->addWidget(edtText, 0, 1, 1, 3);

    const QDate today = QDate::currentDate();
    chkSince = new QCheckBox(QStringLiteral("&From"), this);
    dtpSince = new QDateEdit(today.addMonths(-3), this);
    chkUntil = new QCheckBox(QStringLiteral("&To"), this);
    dtpUntil = new QDateEdit(today, this);
    for (QDateEdit *date : {dtpSince, dtpUntil}) {
        date->setCalendarPopup(true);
        date->setEnabled(false);
    }
    fields->addWidget(chkSince, 1, 0);
    fields->addWidget(dtpSince, 1, 1);
    fields->addWidget(chkUntil, 1, 2);
    fields->addWidget(dtpUntil, 1, 3);

    cboMeter = new QComboBox(this);
    cboMeter->addItem(QStringLiteral("All meters"));
    cboMeter->addItems(store.Serials());
    cboSource = new QComboBox(this);
    cboSource->addItems({QStringLiteral("All sources"), QStringLiteral("Meter"), QStringLiteral("File")});
    auto *meterLabel = new QLabel(QStringLiteral("&Meter:"), this);
    meterLabel->setBuddy(cboMeter);
    auto *sourceLabel = new QLabel(QStringLiteral("S&ource:"), this);
    sourceLabel->setBuddy(cboSource);
    fields->addWidget(meterLabel, 2, 0);
    fields->addWidget(cboMeter, 2, 1);
    fields->addWidget(sourceLabel, 2, 2);
    fields->addWidget(cboSource, 2, 3);

    chkAbove = new QCheckBox(QStringLiteral("Readings &above the limit of"), this);
    spnLimit = new QSpinBox(this);
    spnLimit->setRange(MinAcceptanceLimit, MaxAcceptanceLimit);
    spnLimit->setValue(limit.value_or(50));
    spnLimit->setSuffix(QStringLiteral(" mg/m²"));
    spnLimit->setEnabled(false);
    auto *above = new QHBoxLayout;
    above->addWidget(chkAbove);
    above->addWidget(spnLimit);
    above->addStretch(1);
    fields->addLayout(above, 3, 0, 1, 4);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    lvwBatches = new QTreeWidget(this);
    lvwBatches->setRootIsDecorated(false);
    lvwBatches->setUniformRowHeights(true);
    lvwBatches->setAlternatingRowColors(true);
    lvwBatches->setHeaderLabels({QStringLiteral("Archive ID"), QStringLiteral("Serial Number"),
                                 QStringLiteral("Batch ID"), QStringLiteral("Batch Name"), QStringLiteral("Created"),
                                 QStringLiteral("Readings"), QStringLiteral("Source"), QStringLiteral("Code Check")});
    lvwBatches->header()->setStretchLastSection(false);
    lvwBatches->header()->setSectionResizeMode(6, QHeaderView::Stretch);
    layout->addWidget(lvwBatches, 1);

    auto *bottom = new QHBoxLayout;
    lblCount = new QLabel(this);
    auto *open = new QPushButton(QStringLiteral("&Open"), this);
    open->setDefault(true);
    bottom->addWidget(lblCount, 1);
    bottom->addWidget(open);
    layout->addLayout(bottom);

    connect(edtText, &QLineEdit::textChanged, this, &TfrmArchive::Search);
    for (QCheckBox *box : {chkSince, chkUntil, chkAbove})
        connect(box, &QCheckBox::toggled, this, [this] {
            dtpSince->setEnabled(chkSince->isChecked());
            dtpUntil->setEnabled(chkUntil->isChecked());
            spnLimit->setEnabled(chkAbove->isChecked());
            Search();
        });
    for (QDateEdit *date : {dtpSince, dtpUntil})
        connect(date, &QDateEdit::dateChanged, this, &TfrmArchive::Search);
    for (QComboBox *box : {cboMeter, cboSource})
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmArchive::Search);
    connect(spnLimit, &QSpinBox::valueChanged, this, &TfrmArchive::Search);
    connect(lvwBatches, &QTreeWidget::itemActivated, this, &TfrmArchive::OpenSelected);
    connect(open, &QPushButton::clicked, this, &TfrmArchive::OpenSelected);
    resize(900, 560);
}

TArchiveQuery TfrmArchive::Query() const
{
    TArchiveQuery q;
    q.Text = edtText->text().trimmed();
    const auto day = [](const QDate &d) { return EncodeDate(d.year(), d.month(), d.day()); };
    if (chkSince->isChecked())
        q.Since = day(dtpSince->date());
    if (chkUntil->isChecked())
        q.Until = day(dtpUntil->date()) + 1;
    if (cboMeter->currentIndex() > 0)
        q.Serial = cboMeter->currentText();
    if (cboSource->currentIndex() > 0)
        q.Origin = cboSource->currentIndex() == 1 ? TArchiveOrigin::Meter : TArchiveOrigin::File;
    if (chkAbove->isChecked())
        q.Above = spnLimit->value();
    return q;
}

void TfrmArchive::Search()
{
    lvwBatches->clear();
    QList<TArchiveEntry> entries;
    try {
        entries = FStore.Find(Query());
    } catch (const std::exception &e) {
        lblCount->setText(MessageOf(e));
        return;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(entries.size());
    for (const TArchiveEntry &e : entries) {
        auto *item = new QTreeWidgetItem(
            {QString::number(e.Id), e.SerialNumber, QString::number(e.BatchId), e.Name.trimmed(),
             DateToStr(e.Created) + QLatin1Char(' ') + TimeToStr(e.Created), QString::number(e.ReadingCount),
             e.Origin == TArchiveOrigin::File ? e.SourceFile : QStringLiteral("Meter"),
             CheckResultText(e.CheckResult)});
        item->setData(0, Qt::UserRole, e.Id);
        for (int column : {0, 2, 5})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lvwBatches->addTopLevelItems(items);
    if (!items.isEmpty())
        lvwBatches->setCurrentItem(items.first());
    for (int column = 0; column < lvwBatches->columnCount(); ++column)
        if (column != 6)
            lvwBatches->resizeColumnToContents(column);
    lblCount->setText(entries.size() == 1 ? QStringLiteral("1 batch")
                                          : QStringLiteral("%1 batches").arg(entries.size()));
}

void TfrmArchive::OpenSelected()
{
    if (const QTreeWidgetItem *item = lvwBatches->currentItem(); item && OnOpen)
        OnOpen(item->data(0, Qt::UserRole).toLongLong());
}
