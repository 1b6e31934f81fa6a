#include "app/SigningKey.h"

#include "model/Errors.h"
#include "model/Prompts.h"
#include "model/Settings.h"
#include "signing/FileSigner.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// The user closed the password dialog.
class TCancelled : public std::exception {};

// The wait cursor while the key is derived from the password, which takes some seconds.
class TDeriving {
public:
    void Start()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FStarted = true;
    }
    ~TDeriving()
    {
        if (FStarted)
            QApplication::restoreOverrideCursor();
    }

private:
    bool FStarted = false;
};

} // namespace

void UnlockSigningKey(QWidget *parent, const QString &settingsFile, Prompts &prompts)
{
    const TSigningSettings settings = LoadSigningSettings(settingsFile);
    if (settings.SecretKey.isEmpty())
        return;
    QString problem;
    for (;;) {
        TDeriving deriving;
        const auto password = [&] {
            bool ok = false;
            const QString text = QInputDialog::getText(
                parent, QStringLiteral("Signing Key"),
                problem +
                    QStringLiteral("Password of the secret key %1:").arg(QDir::toNativeSeparators(settings.SecretKey)),
                QLineEdit::Password, {}, &ok);
            if (!ok)
                throw TCancelled();
            deriving.Start();
            return text.toUtf8();
        };
        QString why;
        try {
            SetRunSigner(UnlockSigner(settings.SecretKey, password, settings.Inspector));
            return;
        } catch (const WrongPasswordError &e) {
            problem = e.message() + QStringLiteral("\n\n");
            continue;
        } catch (const TCancelled &) {
            why = QStringLiteral("No password was given.");
        } catch (const std::exception &e) {
            why = MessageOf(e);
        }
        prompts.Message(TMsgKind::Warning,
                        why + QStringLiteral("\r\nThe reports and files saved in this run are not signed."),
                        TMsgButtons::Ok);
        return;
    }
}
