#pragma once
// The command line's names for the unattended dialogs of the library: messages printed on
// one line, questions answered from the answers a command was given or refused.

#include "zyn/Dialogs.h"

namespace qs::cli {

using CliDialogPresenter = zyn::UnattendedDialogPresenter;
using zyn::DialogTextOnOneLine;
using zyn::NoPersonToAnswer;

}  // namespace qs::cli
