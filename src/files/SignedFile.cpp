#include "files/SignedFile.h"

#include "files/FileReplacement.h"

#include <QFile>

bool CommitWithSignature(TFileReplacement &out, const QString &fileName, const TSignedSubject &subject)
{
    const TFileSigner *signer = RunSigner();
    if (!signer || !out.Aside())
        return out.Commit();
    out.File().close();
    QFile written(out.TempName());
    if (out.File().error() != QFileDevice::NoError || !written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray signature = signer->SignatureFor(written.readAll(), subject);
    if (written.error() != QFileDevice::NoError)
        return false;
    TFileReplacement signatureOut(SignatureFileOf(fileName));
    if (!signatureOut.Create() || signatureOut.File().write(signature) != signature.size())
        return false;
    signatureOut.File().close();
    if (signatureOut.File().error() != QFileDevice::NoError)
        return false;
    // Both are complete: the file first, so that a signature never stands beside content it does not sign
    // for longer than the two renames take.
    return out.Commit() && signatureOut.Commit();
}
