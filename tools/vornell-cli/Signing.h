#pragma once
// Signing on the command line: the options that choose the key and its password, the password read
// from a file or asked on the terminal without echo.

#include <QByteArray>
#include <QString>
#include <optional>

struct CliContext;

// The password: the first line of passwordFile, else asked on the terminal (twice when confirm, which
// must agree). Raises when neither is there.
QByteArray ReadPassword(const std::optional<QString> &passwordFile, const QString &prompt, bool confirm);

// Takes --sign KEYFILE and --password-file FILE from the arguments; without --sign the settings' key
// is used. With a key, unlocks it (the password asked once) and makes this run sign every file it
// writes. inspector names the signer where a file names none.
void TakeSigningOptions(CliContext &c, const QString &inspector = {});
