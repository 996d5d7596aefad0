// The login dialog on a terminal: it shows the data source, asks for the
// user ID and then the password, whose echo it turns off.
#pragma once

#include "layer.h"

namespace win32_layer {

class W32_EXPORT TerminalPresenter final : public DialogPresenter {
  public:
    // Questions are written to output and answers read from input, which is
    // typically a descriptor of /dev/tty. The descriptors stay the caller's.
    TerminalPresenter(int input, int output) : input_(input), output_(output) {}

    // Enter after the password presses Connect; end of input at either
    // question presses Cancel. Answers false for a dialog without the login
    // dialog's two edits.
    bool Run(DialogSession& session) override;

  private:
    int input_;
    int output_;
};

}  // namespace win32_layer
