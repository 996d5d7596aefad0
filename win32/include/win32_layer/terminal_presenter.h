// The login dialog on a terminal: it shows the data source, asks for the
// user ID and then the password, whose echo it turns off.
#pragma once

#include <string>
#include <string_view>

#include "layer.h"

namespace win32_layer {

class W32_EXPORT TerminalPresenter final : public DialogPresenter {
  public:
    // How a text of the dialog is written to the terminal; the data source
    // name in it is the request's, so a host passes one that keeps control
    // characters from steering the terminal.
    using ShownText = std::string (*)(std::string_view text);

    // Questions are written to output and answers read from input, which is
    // typically a descriptor of /dev/tty. The descriptors stay the caller's.
    // Each text of the dialog goes through shown when one is given.
    TerminalPresenter(int input, int output, ShownText shown = nullptr)
        : input_(input), output_(output), shown_(shown) {}

    // Enter after the password presses Connect; end of input at either
    // question presses Cancel. Answers false for a dialog without the login
    // dialog's two edits.
    bool Run(DialogSession& session) override;

  private:
    std::string Shown(const std::string& text) const;

    int input_;
    int output_;
    ShownText shown_;
};

}  // namespace win32_layer
