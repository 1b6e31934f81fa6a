#pragma once
// The signing key of a run of the application: when the settings name a secret key, its password is
// asked once, at the start, and every report and saved batch file of the run is signed.

class Prompts;
class QString;
class QWidget;

// Asks until the password opens the key or the user gives up; a key that cannot be read at all is said
// at once. Either way the user is told when this run's files go unsigned.
void UnlockSigningKey(QWidget *parent, const QString &settingsFile, Prompts &prompts);
