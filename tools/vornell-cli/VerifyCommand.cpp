#include "Commands.h"
#include "model/Batches.h"
#include "signing/FileSigner.h"
#include "signing/Signature.h"

#include <QFile>
#include <algorithm>

namespace {

// The line that tells what the signature beside file says. Good is true only for a good one.
QString SignatureLine(const TPublicKey &key, const QString &file, bool &good)
{
    good = false;
    QFile signature(SignatureFileOf(file));
    if (!signature.exists())
        return QStringLiteral("Not signed");
    QFile content(file);
    if (!signature.open(QIODevice::ReadOnly) || !content.open(QIODevice::ReadOnly))
        return QStringLiteral("Signature bad (the file or its signature cannot be read)");
    // A signature is a few hundred bytes; its comment at most some thousands.
    const TSignatureCheck check = CheckSignature(key, content.readAll(), signature.read(64 * 1024));
    switch (check.State) {
    case TSignatureCheck::Good:
        good = true;
        return QStringLiteral("Signature good (key ID %1, trusted comment %2)").arg(check.KeyId, check.TrustedComment);
    case TSignatureCheck::Bad:
        return QStringLiteral("Signature bad");
    case TSignatureCheck::OtherKey:
        return QStringLiteral("Signature bad (made with another key, key ID %1)").arg(check.KeyId);
    case TSignatureCheck::Damaged:
        break;
    }
    return QStringLiteral("Signature bad (the signature file is damaged)");
}

bool IsPdf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

TPublicKey PublicKeyOption(const QString &value)
{
    // A key file, or the key's base64 line as minisign's -P takes it.
    QFile file(value);
    if (file.open(QIODevice::ReadOnly))
        return ReadPublicKey(file.read(64 * 1024));
    return ReadPublicKey(value.toLatin1());
}

} // namespace

int VerifyCommand(CliContext &c)
{
    const auto keyOption = TakeSingleOption(c.Args, QStringLiteral("--public-key"));
    const auto printChecks = [](const QString &file, TBatches &batches) { PrintCheckResults(file, batches); };
    if (!keyOption)
        return ForEachImportedFile(c, printChecks);
    const TPublicKey key = PublicKeyOption(*keyOption);
    // Each file's signature first; a report (a PDF) has no batches to check besides.
    bool allGood = true;
    QStringList batchFiles;
    for (const QString &file : std::as_const(c.Args))
        if (file.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("unknown option ") + file);
    for (const QString &file : std::as_const(c.Args)) {
        bool good = false;
        Out(file + QLatin1Char('\t') + SignatureLine(key, file, good));
        allGood = allGood && good;
        if (!IsPdf(file))
            batchFiles << file;
    }
    int result = 0;
    if (!batchFiles.isEmpty() || c.Args.isEmpty()) {
        c.Args = batchFiles;
        result = ForEachImportedFile(c, printChecks);
    }
    return std::max(result, allGood ? 0 : 1);
}
