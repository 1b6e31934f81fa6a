#include "Commands.h"
#include "Signing.h"
#include "signing/SigningKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Written whole and new: an existing key is never replaced, the secret one readable by its owner only.
void WriteKeyFile(const QString &fileName, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.setPermissions(permissions) ||
        file.write(text) != text.size() || !file.flush()) {
        const QString reason = file.errorString();
        throw Error(
            QStringLiteral("The key file %1 cannot be written: %2").arg(QDir::toNativeSeparators(fileName), reason));
    }
}

} // namespace

int KeyCommand(CliContext &c)
{
    const auto output = TakeSingleOption(c.Args, QStringLiteral("--output"));
    const auto passwordFile = TakeSingleOption(c.Args, QStringLiteral("--password-file"));
    if (c.Args != QStringList{QStringLiteral("new")})
        throw UsageError(QStringLiteral("the command is 'key new'"));
    if (!output)
        throw UsageError(QStringLiteral("--output DIR is needed"));
    const QDir dir(*output);
    if (!dir.exists())
        throw Error(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(*output)));
    const QString secretFile = dir.filePath(QStringLiteral("minisign.key"));
    const QString publicFile = dir.filePath(QStringLiteral("minisign.pub"));
    for (const QString &file : {secretFile, publicFile})
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            throw Error(QStringLiteral("The key file %1 exists already; nothing was written.")
                            .arg(QDir::toNativeSeparators(file)));

    const QByteArray password = ReadPassword(passwordFile, QStringLiteral("Password of the new secret key"), true);
    const TSecretKey key = NewSecretKey();
    WriteKeyFile(secretFile, SecretKeyFileText(key, password), QFile::ReadOwner | QFile::WriteOwner);
    WriteKeyFile(publicFile, PublicKeyFileText(key.Public()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Out(QStringLiteral("Secret key: ") + QDir::toNativeSeparators(secretFile));
    Out(QStringLiteral("Public key: ") + QDir::toNativeSeparators(publicFile));
    Out(QStringLiteral("Key ID: ") + KeyIdText(key.KeyId));
    Out(QStringLiteral("Files signed with it are checked with: minisign -Vm FILE -P ") + PublicKeyLine(key.Public()));
    return 0;
}
