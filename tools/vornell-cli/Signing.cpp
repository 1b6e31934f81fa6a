#include "Signing.h"

#include "Commands.h"
#include "model/Settings.h"
#include "signing/FileSigner.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray PasswordFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The password file %1 cannot be read: %2").arg(fileName, file.errorString()));
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// One line typed on the terminal, not shown.
QByteArray AskTerminal(int tty, const QString &prompt)
{
    const QByteArray shown = prompt.toLocal8Bit() + ": ";
    if (::write(tty, shown.constData(), shown.size()) < 0)
        throw Error(QStringLiteral("The password cannot be asked on the terminal."));
    termios saved{};
    const bool quiet = ::tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    QByteArray line;
    char ch = 0;
    while (::read(tty, &ch, 1) == 1 && ch != '\n')
        if (ch != '\r')
            line += ch;
    if (quiet)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The line end the hidden typing did not show; a terminal that takes no output loses nothing by it.
    [[maybe_unused]] const ssize_t echoed = ::write(tty, "\n", 1);
    return line;
}

} // namespace

QByteArray ReadPassword(const std::optional<QString> &passwordFile, const QString &prompt, bool confirm)
{
    if (passwordFile)
        return PasswordFromFile(*passwordFile);
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        throw Error(QStringLiteral("There is no terminal to ask the password on: give it with --password-file FILE."));
    try {
        const QByteArray password = AskTerminal(tty, prompt);
        if (confirm && AskTerminal(tty, prompt + QStringLiteral(" (again)")) != password)
            throw Error(QStringLiteral("The two passwords differ."));
        ::close(tty);
        return password;
    } catch (...) {
        ::close(tty);
        throw;
    }
}

void TakeSigningOptions(CliContext &c, const QString &inspector)
{
    const auto keyFile = TakeSingleOption(c.Args, QStringLiteral("--sign"));
    const auto passwordFile = TakeSingleOption(c.Args, QStringLiteral("--password-file"));
    const TSigningSettings settings = LoadSigningSettings(c.SettingsFile);
    const QString key = keyFile.value_or(settings.SecretKey);
    if (key.isEmpty()) {
        if (passwordFile)
            throw UsageError(QStringLiteral("--password-file needs a key: --sign KEYFILE"));
        return;
    }
    SetRunSigner(UnlockSigner(
        key, [&] { return ReadPassword(passwordFile, QStringLiteral("Password of the secret key"), false); },
        inspector.isEmpty() ? settings.Inspector : inspector));
}
