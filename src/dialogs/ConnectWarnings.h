#pragma once
// The warnings of the dialog commands that connect to the meter on their own when none is connected,
// and the warnings of an import.

#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <functional>

class Prompts;

// "Could not make a connection to Talvo!": no meter answered on any port.
void WarnNotConnected(Prompts &prompts);
// "A problem occurred while connecting with the message:" and the failure's message.
void WarnConnectProblem(Prompts &prompts, const std::exception &e);
// The clock question of a connection: whether to set the meter's clock to the computer's.
// The answer for TdmCommunication::SetClockDecision.
std::function<bool(qint64)> AskToSetClock(Prompts &prompts);
// One warning box for each batch of an import whose check code failed.
void WarnFailedCodes(Prompts &prompts, const QStringList &warnings);
// The meter stopped answering during a read or a write; the caller disconnects.
void WarnCommunicationProblem(Prompts &prompts);
